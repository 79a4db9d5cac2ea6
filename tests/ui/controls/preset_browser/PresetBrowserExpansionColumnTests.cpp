/*
 * Checks that a preset browser moves between the project's own presets and those of installed
 * expansions, and stays in step with the ExpansionHandler. The fixture writes real folders below a
 * unique temporary base, lets the handler scan them and then builds the browser, so Brass and
 * Strings are known when a test begins. Tests act from the browser's side with a click, or from
 * the handler's side by changing the current expansion, and compare root folder, shown presets and
 * selected name. Changes sent asynchronously or from another thread arrive through the message
 * loop, so those tests run it before they look.
 */
#include "ui/controls/preset_browser/PresetBrowser.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{

/** Records the rows the expansion column draws through the browser's look-and-feel. */
struct RowRecordingLookAndFeel  : public juce::LookAndFeel_V4,
                                  public PresetBrowserLookAndFeelMethods
{
    void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex, const juce::String& text,
                                    juce::Rectangle<int> area, bool selected, bool showCloseIcon, bool hover) override
    {
        // The other columns draw their rows through this method too, so the index keeps them out
        // of the record. A selected row gets a star: Brass, if chosen, is noted as "Brass*".
        if (columnIndex == PresetBrowserExpansionColumn::columnIndex)
            rows.add (text + (selected ? "*" : ""));

        // The qualified call runs the inherited drawing; without the class name it would call this
        // override again without end.
        PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, c, columnIndex, rowIndex, text, area, selected, showCloseIcon, hover);
    }

    juce::StringArray rows;
};

/** A browser on a temporary project folder with its own presets and an expansions folder
    holding the file-based expansions "Brass" and "Strings", each with user presets of its own.
*/
class PresetBrowserExpansions  : public ::testing::Test
{
protected:
    PresetBrowserExpansions()
    {
        writePreset (root.getChildFile ("Own/Mine.preset"));

        for (const auto* name : { "Brass", "Strings" })
        {
            auto folder = expansions.getChildFile (name);
            folder.createDirectory();
            folder.getChildFile (Expansion::fileBasedInfoFileName)
                  .replaceWithText ("<ExpansionInfo Name=\"" + juce::String (name) + "\" Version=\"1.0.0\"/>");
            // The preset lies one folder deep, in Section, so that the bank column has a folder to
            // list for each expansion.
            writePreset (folder.getChildFile ("UserPresets/Section").getChildFile (juce::String (name) + " Tutti.preset"));
        }

        // The handler is pointed at the temporary folder before the scan, and both come before the
        // browser is built.
        handler().setExpansionFolder (expansions);
        handler().createAvailableExpansions();

        browser = std::make_unique<PresetBrowser> (&processor);
        browser->setRootFolder (root);
        // 800 divides by four without remainder: the layout test expects the expansion column to
        // be 200 wide.
        browser->setSize (800, 400);
    }

    ~PresetBrowserExpansions() override
    {
        // Members would be destroyed in the right order anyway; the reset here makes the browser
        // go before its folders are deleted.
        browser = nullptr;
        base.deleteRecursively();
    }

    ExpansionHandler& handler()     { return processor.getExpansionHandler(); }

    static void writePreset (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");
    }

    // Changes a single option on a copy of the current ones, because setOptions takes the whole
    // set.
    void showColumn (bool shouldShow)
    {
        auto o = browser->getOptions();
        o.showExpansionsAsColumn = shouldShow;
        browser->setOptions (o);
    }

    /** The names of the presets the browser shows, joined with commas. */
    juce::String shownPresets() const
    {
        juce::StringArray names;

        for (const auto& f : browser->getShownPresets())
            names.add (f.getFileNameWithoutExtension());

        return names.joinIntoString (",");
    }

    juce::File userPresetsOf (const juce::String& name) const
    {
        return expansions.getChildFile (name).getChildFile ("UserPresets");
    }

    juce::File base { juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("PresetBrowserExpansions-" + juce::Uuid().toString()) };
    // Must stay below base, as expansions must: both initialisers read it, and members are built
    // in the order they are declared.
    juce::File root { base.getChildFile ("User Presets") };
    juce::File expansions { base.getChildFile ("Expansions") };
    testing::TestInstrumentProcessor processor;
    // Declared after processor, whose address it is given, so that it is destroyed first.
    std::unique_ptr<PresetBrowser> browser;
};

} // namespace

TEST_F (PresetBrowserExpansions, TheColumnIsShownOnlyWithTheOptionAndTakesOneShareLeftOfTheFolderColumns)
{
    auto& column = browser->getExpansionColumn();
    auto& banks = browser->getColumn (PresetBrowserColumn::bankLevel);
    EXPECT_FALSE (column.isVisible());
    // Taken while the column is hidden; the same bounds have to come back when it is hidden again
    // at the end.
    const auto bankBoundsWithout = banks.getBounds();

    showColumn (true);
    EXPECT_TRUE (column.isVisible());
    EXPECT_EQ (column.getExpansionNames().joinIntoString (","), "Brass,Strings");

    // Four equal shares of the width: the expansions, then banks, categories and presets.
    EXPECT_EQ (column.getX(), bankBoundsWithout.getX());
    EXPECT_EQ (column.getY(), bankBoundsWithout.getY());
    EXPECT_EQ (column.getHeight(), bankBoundsWithout.getHeight());
    EXPECT_EQ (column.getWidth(), browser->getWidth() / 4);
    // The banks start where the new column ends and the presets still reach the right edge, so the
    // room comes out of the other columns.
    EXPECT_EQ (banks.getX(), column.getRight());
    EXPECT_EQ (browser->getColumn (PresetBrowserColumn::presetLevel).getRight(), browser->getWidth());

    // Its rows are drawn through the browser's look, as the other columns' are.
    RowRecordingLookAndFeel laf;
    browser->setLookAndFeel (&laf);
    juce::Image image (juce::Image::ARGB, browser->getWidth(), browser->getHeight(), true);
    {
        juce::Graphics g (image);
        browser->paintEntireComponent (g, true);
    }
    // No name has a star, as nothing is chosen yet, and each row was drawn exactly once.
    EXPECT_EQ (laf.rows.joinIntoString (","), "Brass,Strings");
    // The browser outlives laf, which is a local, so the look is taken off while laf still exists.
    browser->setLookAndFeel (nullptr);

    showColumn (false);
    EXPECT_FALSE (column.isVisible());
    EXPECT_EQ (banks.getBounds(), bankBoundsWithout);
}

TEST_F (PresetBrowserExpansions, ChoosingAnExpansionShowsItsPresetsAndChoosingItAgainTheProjectsOwn)
{
    showColumn (true);
    EXPECT_EQ (browser->getRootFolder(), root);
    EXPECT_EQ (shownPresets(), "Mine");

    browser->expansionClicked ("Strings");
    // The click goes through the handler, so the choice holds for the whole processor and not just
    // for this browser.
    EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName ("Strings"));
    EXPECT_EQ (browser->getRootFolder(), userPresetsOf ("Strings"));
    EXPECT_EQ (browser->getExpansionColumn().getSelectedName(), "Strings");
    EXPECT_EQ (shownPresets(), "Strings Tutti");
    EXPECT_EQ (browser->getColumn (PresetBrowserColumn::bankLevel).getFiles().getFirst(), userPresetsOf ("Strings").getChildFile ("Section"));

    // New presets go into the expansion's folder.
    browser->expansionClicked ("Brass");
    EXPECT_EQ (shownPresets(), "Brass Tutti");
    EXPECT_EQ (browser->getCurrentFolder(), userPresetsOf ("Brass"));

    // The same name a second time takes the choice back: no expansion is current and the root is
    // the project's folder again.
    browser->expansionClicked ("Brass");
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    EXPECT_EQ (browser->getRootFolder(), root);
    EXPECT_TRUE (browser->getExpansionColumn().getSelectedName().isEmpty());
    EXPECT_EQ (shownPresets(), "Mine");

    // Hiding the column goes back to the project's presets, whatever is current.
    browser->expansionClicked ("Strings");
    showColumn (false);
    EXPECT_EQ (browser->getRootFolder(), root);
    EXPECT_EQ (shownPresets(), "Mine");

    // A name that is no longer an expansion chooses nothing.
    showColumn (true);
    // Hiding the column had left Strings current, so showing it again returned there. The unknown
    // name must not disturb that.
    browser->expansionClicked ("Gone");
    EXPECT_EQ (browser->getRootFolder(), userPresetsOf ("Strings"));
}

TEST_F (PresetBrowserExpansions, WhileShownTheColumnFollowsTheCurrentExpansionAndTheInstalledOnes)
{
    // Hidden, the browser stays in the project's folder whatever is current.
    ASSERT_TRUE (handler().setCurrentExpansion ("Brass", juce::sendNotificationSync));
    EXPECT_EQ (browser->getRootFolder(), root);

    // Turning the option on has to pick up Brass, which became current earlier; no new change is
    // sent to announce it.
    showColumn (true);
    EXPECT_EQ (browser->getExpansionColumn().getSelectedName(), "Brass");
    EXPECT_EQ (shownPresets(), "Brass Tutti");

    ASSERT_TRUE (handler().setCurrentExpansion ("Strings", juce::sendNotificationSync));
    EXPECT_EQ (browser->getExpansionColumn().getSelectedName(), "Strings");
    EXPECT_EQ (shownPresets(), "Strings Tutti");

    // An empty name means no current expansion. This change is sent asynchronously, so the browser
    // can follow only once the loop below runs.
    ASSERT_TRUE (handler().setCurrentExpansion (juce::String(), juce::sendNotificationAsync));
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return browser->getRootFolder() == root; }));
    EXPECT_TRUE (browser->getExpansionColumn().getSelectedName().isEmpty());

    // An expansion added on another thread (as an installation does) shows up in the column.
    auto woodwinds = expansions.getChildFile ("Woodwinds");
    woodwinds.createDirectory();
    woodwinds.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Woodwinds\" Version=\"1.0.0\"/>");

    std::thread scanning ([this] { handler().createAvailableExpansions(); });
    // The scan is over before the loop runs, so the column must learn of Woodwinds from what that
    // scan left for this thread to handle.
    scanning.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        return browser->getExpansionColumn().getExpansionNames().contains ("Woodwinds");
    }));
}

/** Answers the browser's windows; while one is open, the given step runs first (as the
    message loop of a modal window would run whatever else happens meanwhile).
*/
struct ScopedAnswerAfter
{
    ScopedAnswerAfter (std::function<void()> duringWindow, juce::var answer)
    {
        // The provider keeps a pointer to this object, which must therefore stay in place and
        // outlive the windows it answers.
        MessageWithIcon::setAnswerProvider ([this, duringWindow, answer] (MessageWithIcon::WindowKind kind, const juce::String&,
                                                                          const juce::String& message) -> juce::var
        {
            // Plain messages are only noted. The step is kept for windows that ask something, so
            // an error shown afterwards does not run it again.
            if (kind == MessageWithIcon::WindowKind::message)
            {
                messages.add (message);
                return {};
            }

            // Runs before the answer is returned: the browser gets its reply when the current
            // expansion has already changed.
            duringWindow();
            return answer;
        });
    }

    // Clears the provider instead of restoring an earlier one, so two of these must not be nested.
    ~ScopedAnswerAfter()        { MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray messages;
};

TEST_F (PresetBrowserExpansions, APresetNamedWhileTheBrowserMovesToAnotherExpansionIsNotSavedThere)
{
    showColumn (true);
    browser->expansionClicked ("Strings");
    ASSERT_EQ (browser->getRootFolder(), userPresetsOf ("Strings"));

    // The script (or another window) makes Brass current while the name window is open.
    ScopedAnswerAfter answers ([this] { handler().setCurrentExpansion ("Brass", juce::sendNotificationSync); }, "Fresh");
    // The window is asked for in Strings, Brass becomes current while it is open, and only then
    // does "Fresh" come back. The save must compare the folder it started in with the present one.
    browser->getAddButton().onClick();

    ASSERT_EQ (browser->getRootFolder(), userPresetsOf ("Brass"));
    EXPECT_FALSE (userPresetsOf ("Brass").getChildFile ("Fresh.preset").exists());
    EXPECT_FALSE (root.getChildFile ("Fresh.preset").exists());
    // Exactly one message is expected; a second would show up behind a "|".
    EXPECT_EQ (answers.messages.joinIntoString ("|"), PresetBrowser::folderChangedText);
}

TEST_F (PresetBrowserExpansions, APresetConfirmedForDeletionWhileTheBrowserMovesIsKept)
{
    showColumn (true);
    auto& presets = browser->getColumn (PresetBrowserColumn::presetLevel);
    const auto mine = root.getChildFile ("Own/Mine.preset");
    ASSERT_TRUE (presets.getFiles().contains (mine));
    // The delete button works on the column's selection, so the preset is selected before the
    // click.
    presets.setSelectedFile (mine);
    ASSERT_EQ (presets.getSelectedFile(), mine);

    ScopedAnswerAfter answers ([this] { handler().setCurrentExpansion ("Brass", juce::sendNotificationSync); }, true);
    browser->getDeleteButton().onClick();

    // The true arrives when the browser already stands in Brass, so the agreed deletion is dropped
    // although the file still exists in the project's folder.
    EXPECT_TRUE (mine.existsAsFile());
}

TEST_F (PresetBrowserExpansions, AnExpansionUnloadedWhileChosenGivesBackTheProjectsPresets)
{
    showColumn (true);
    browser->expansionClicked ("Brass");
    ASSERT_EQ (shownPresets(), "Brass Tutti");

    handler().unloadExpansion (handler().getExpansionFromName ("Brass"));
    // The browser lets go of the unloaded expansion when the loop runs, not necessarily inside the
    // unload call.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return browser->getRootFolder() == root; }));
    EXPECT_EQ (shownPresets(), "Mine");
    EXPECT_EQ (browser->getExpansionColumn().getExpansionNames().joinIntoString (","), "Strings");
    EXPECT_TRUE (browser->getExpansionColumn().getSelectedName().isEmpty());

    // Painted after the expansion went: nothing of it is drawn or touched.
    testing::runMessageLoopFor (50);
    juce::Image image (juce::Image::ARGB, browser->getWidth(), browser->getHeight(), true);
    juce::Graphics g (image);
    browser->paintEntireComponent (g, true);
    // Unloading takes the expansion out of the handler, not off the disk.
    EXPECT_TRUE (userPresetsOf ("Brass").getChildFile ("Section/Brass Tutti.preset").existsAsFile());
}

TEST_F (PresetBrowserExpansions, AnExpansionWithoutUserPresetsGetsTheFirstOneSavedInItsOwnFolder)
{
    auto keys = expansions.getChildFile ("Keys");
    keys.createDirectory();
    keys.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Keys\" Version=\"1.0.0\"/>");
    // The fixture's scan ran before Keys existed, so a second one is needed to make it known.
    ASSERT_TRUE (handler().createAvailableExpansions());

    showColumn (true);
    browser->expansionClicked ("Keys");
    // The root moves to the UserPresets folder of Keys although this test has written nothing
    // there.
    EXPECT_EQ (browser->getRootFolder(), userPresetsOf ("Keys"));
    EXPECT_EQ (shownPresets(), "");

    ASSERT_TRUE (browser->savePreset ("First").wasOk());
    EXPECT_TRUE (userPresetsOf ("Keys").getChildFile ("First.preset").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("First.preset").exists());
    EXPECT_EQ (shownPresets(), "First");
}

TEST_F (PresetBrowserExpansions, BrowsersComeAndGoWhileAnotherThreadChangesTheCurrentExpansion)
{
    showColumn (true);
    std::atomic<bool> done { false };

    // Each change is told on this thread; the browsers follow on the message thread.
    std::thread changing ([&]
    {
        // The last round has i = 199, which is odd, so Strings is the expansion that stays
        // current.
        for (int i = 0; i < 200; ++i)
        {
            handler().setCurrentExpansion (i % 2 == 0 ? "Brass" : "Strings", juce::sendNotificationSync);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        done = true;
    });

    while (! done.load())
    {
        // Each of these browsers lives for one round, so it may be destroyed while news of a
        // change is still on its way to it.
        auto b = std::make_unique<PresetBrowser> (&processor);
        auto o = b->getOptions();
        o.showExpansionsAsColumn = true;
        b->setOptions (o);
        testing::runMessageLoopFor (1);
    }

    // Joined before the current expansion is read, so that it can no longer change during the
    // checks.
    changing.join();
    testing::runMessageLoopFor (20);

    // The browser kept through it follows the last one set.
    const auto* current = handler().getCurrentExpansion();
    // An assertion that ends the test, because current is dereferenced in the next check.
    ASSERT_NE (current, nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return browser->getRootFolder() == userPresetsOf (current->getName()); }));
}

} // namespace orvo
