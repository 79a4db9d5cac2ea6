/*
 * Runs a PresetBrowser on real files in a temporary folder and checks that saving, renaming,
 * deleting, favourites and collections keep the disk, the list and the UserPresetHandler in
 * agreement. Tests call the browser's methods directly to see the Result, or a button's onClick to
 * go through the windows as well. A provider set through MessageWithIcon answers those windows in
 * the user's place, and may first do what could happen meanwhile, such as destroying the browser.
 * The fixture installs one that agrees to everything; tests replace it where the answer matters.
 * Refused actions are judged by comparing the text of the files below the root before and after.
 */
#include "ui/controls/preset_browser/PresetBrowser.h"
#include "ui/controls/preset_browser/PresetFavorites.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** A browser on a temporary "User Presets" folder with three presets, two of them in a
    sub-folder; every question is answered with OK.
*/
class PresetBrowserTest  : public ::testing::Test
{
protected:
    PresetBrowserTest()
    {
        root.createDirectory();

        writePreset (root.getChildFile ("Lead.preset"), "lead");
        writePreset (root.getChildFile ("Pads/Warm.preset"), "warm");
        writePreset (root.getChildFile ("Pads/Cold.preset"), "cold");

        // Installed before the browser exists, so that no window it might ask for waits for a
        // user.
        MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
        {
            return juce::var (true);
        });

        browser = std::make_unique<PresetBrowser> (&processor);
        browser->setRootFolder (root);
    }

    ~PresetBrowserTest() override
    {
        // The browser goes first, while the provider and its folder are still there.
        browser = nullptr;
        MessageWithIcon::setAnswerProvider ({});
        // The parent is the uniquely named folder, so this also removes what tests put beside the
        // root, such as x.preset.
        root.getParentDirectory().deleteRecursively();
    }

    static void writePreset (const juce::File& f, const juce::String& tag)
    {
        f.getParentDirectory().createDirectory();
        // The tag gives each preset a text of its own, so a snapshot also shows one file
        // overwritten with another.
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\" Tag=\"" + tag + "\"/>\n");
    }

    /** Every file below the root with its text, to compare before and after. */
    juce::String snapshot() const
    {
        juce::StringArray s;

        for (const auto& f : root.findChildFiles (juce::File::findFiles, true))
            s.add (f.getRelativePathFrom (root) + "=" + f.loadFileAsString());

        // findChildFiles promises no order, so the lines are sorted to make two snapshots
        // comparable.
        s.sort (false);
        return s.joinIntoString ("\n");
    }

    // A folder of its own: the tests run side by side in several processes.
    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("PresetBrowserTest-" + juce::Uuid().toString())
                          .getChildFile ("User Presets") };
    testing::TestInstrumentProcessor processor;
    // Held by pointer so that a test can destroy the browser in the middle of one of its own
    // actions. Declared after processor, which it uses.
    std::unique_ptr<PresetBrowser> browser;
};

TEST_F (PresetBrowserTest, ListsThePresetsBelowTheUserPresetFolder)
{
    juce::StringArray names;

    // The separators are made equal so that the expected text holds on Windows too.
    for (const auto& f : browser->getShownPresets())
        names.add (f.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

    // The root's own preset comes first, then those in Pads by name: Cold stands before Warm
    // although it was written later.
    EXPECT_EQ (names.joinIntoString (","), "Lead.preset,Pads/Cold.preset,Pads/Warm.preset");

    browser->getSearchBar().getEditor().setText ("war", juce::sendNotification);
    // The filter may take effect only after setText has returned, so the loop runs until one
    // preset is left. The assertion below catches a wait that ran out, and guards the index 0.
    testing::runMessageLoopUntil ([&] { return browser->getShownPresets().size() == 1; });
    ASSERT_EQ (browser->getShownPresets().size(), 1);
    EXPECT_EQ (browser->getShownPresets()[0].getFileName(), "Warm.preset");
}

TEST_F (PresetBrowserTest, SavesRenamesAndDeletesPresets)
{
    ASSERT_TRUE (browser->savePreset ("Bass").wasOk());
    const auto saved = root.getChildFile ("Bass.preset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (juce::XmlDocument::parse (saved)->hasTagName ("Preset"));
    // Saving also makes the new file the current one, which a later press of the save button
    // relies on.
    EXPECT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), saved);
    EXPECT_EQ (browser->getShownPresets().size(), 4);

    ASSERT_TRUE (browser->renamePreset (saved, "Deep Bass").wasOk());
    EXPECT_FALSE (saved.exists());
    EXPECT_TRUE (root.getChildFile ("Deep Bass.preset").existsAsFile());
    // The renamed preset was the current one, so the handler has to move along; otherwise it would
    // name a file that is gone.
    EXPECT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), root.getChildFile ("Deep Bass.preset"));

    ASSERT_TRUE (browser->deletePreset (root.getChildFile ("Deep Bass.preset")).wasOk());
    EXPECT_FALSE (root.getChildFile ("Deep Bass.preset").exists());
    EXPECT_EQ (browser->getShownPresets().size(), 3);
}

TEST_F (PresetBrowserTest, LoadsAPresetThroughTheUserPresetHandler)
{
    const auto target = root.getChildFile ("Lead.preset");
    ASSERT_TRUE (browser->loadPreset (target).wasOk());

    // The handler may name the new file only some time after loadPreset has returned, so the loop
    // runs until it does.
    testing::runMessageLoopUntil ([&] { return processor.getUserPresetHandler().getCurrentPresetFile() == target; }, 3000);
    EXPECT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), target);

    EXPECT_TRUE (browser->loadPreset (root.getChildFile ("Missing.preset")).failed());
}

TEST_F (PresetBrowserTest, AFailedOperationNeverRemovesAPreset)
{
    const auto before = snapshot();
    const auto lead = root.getChildFile ("Lead.preset");
    const auto warm = root.getChildFile ("Pads/Warm.preset");

    // A short description for the failure text, and the call whose Result must be a failure.
    struct Case { const char* what; std::function<juce::Result()> run; };

    // The cases run in turn on the same folder, so each must leave it as it was found. "save over
    // a folder" creates a directory called Odd.preset that stays, but a snapshot lists only files
    // and does not change.
    const Case cases[] =
    {
        { "rename onto another preset", [&] { return browser->renamePreset (root.getChildFile ("Pads/Cold.preset"), "Warm"); } },
        { "rename out of the folder",   [&] { return browser->renamePreset (lead, "../Lead"); } },
        { "rename to an empty name",    [&] { return browser->renamePreset (warm, "  "); } },
        { "rename a missing preset",    [&] { return browser->renamePreset (root.getChildFile ("None.preset"), "X"); } },
        { "delete the root folder",     [&] { return browser->deletePreset (root); } },
        { "delete a sub-folder",        [&] { return browser->deletePreset (root.getChildFile ("Pads")); } },
        { "delete outside the folder",  [&]
          {
              const auto outside = root.getParentDirectory().getChildFile ("x.preset");
              outside.replaceWithText ("<Preset/>");
              const auto r = browser->deletePreset (outside);
              // This file lies beside the root, where the snapshot does not reach, so the case
              // checks for itself that it survived.
              EXPECT_TRUE (outside.existsAsFile());
              return r;
          } },
        { "delete a missing preset",    [&] { return browser->deletePreset (root.getChildFile ("None.preset")); } },
        { "save with a path",           [&] { return browser->savePreset ("../Outside"); } },
        { "save over a folder",         [&] { root.getChildFile ("Odd.preset").createDirectory(); return browser->savePreset ("Odd"); } },
        { "save with an empty name",    [&] { return browser->savePreset (""); } },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.run().failed()) << c.what;
        EXPECT_EQ (snapshot(), before) << c.what;
    }

    // "../Outside" would have landed in the parent folder, which the snapshots above cannot show.
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("Outside.preset").exists());
}

TEST_F (PresetBrowserTest, ANameThatTheListWouldHideIsRefused)
{
    // A preset whose file name starts with a dot is never listed: saved or renamed so it would
    // vanish from the browser, and with it the only way to load or delete it.
    const auto before = snapshot();
    const auto lead = root.getChildFile ("Lead.preset");

    // The second name begins with a space, so a test of the first character alone would miss its
    // dot. The third begins with two dots but holds no path separator.
    for (const auto* name : { ".Hidden", " .Hidden", "..Hidden" })
    {
        EXPECT_TRUE (browser->savePreset (name).failed()) << name;
        EXPECT_TRUE (browser->renamePreset (lead, name).failed()) << name;
        EXPECT_EQ (snapshot(), before) << name;
    }

    EXPECT_EQ (browser->getShownPresets().size(), 3);
}

TEST_F (PresetBrowserTest, OptionsLimitTheColumnsAndHideTheButtons)
{
    PresetBrowser::Options o;
    o.numColumns = 0;
    o.showEditButtons = false;
    o.showSearchBar = false;
    o.backgroundColour = juce::Colours::black;
    o.highlightColour = juce::Colour (0xff112233);
    browser->setOptions (o);

    // The stored options hold the corrected count: 0 is raised to 1, and the 7 further down is
    // lowered to 3.
    EXPECT_EQ (browser->getOptions().numColumns, 1);
    EXPECT_FALSE (browser->getRenameButton().isVisible());
    EXPECT_FALSE (browser->getDeleteButton().isVisible());
    // The save button does not count as an edit button and stays when those are hidden.
    EXPECT_TRUE (browser->getSaveButton().isVisible());
    EXPECT_FALSE (browser->getSearchBar().isVisible());
    // Black has full alpha, so the browser covers all that is behind it and can say so.
    EXPECT_TRUE (browser->isOpaque());
    // The colour must also reach the object that does the drawing, not just the stored options.
    EXPECT_EQ (browser->getMethods().highlightColour, juce::Colour (0xff112233));

    o.numColumns = 7;
    browser->setOptions (o);
    EXPECT_EQ (browser->getOptions().numColumns, 3);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST_F (PresetBrowserTest, TheMoreMenuNamesTheScopeOfTheSelectedPreset)
{
    // With nothing selected the action covers all presets; once a preset in Pads is selected it
    // covers that folder.
    EXPECT_EQ (browser->getCollectionActionText (PresetBrowser::exportToFile), "Export all presets as Collection");

    // Row 1 is Pads/Cold.preset: row 0 is Lead, and the presets in Pads follow by name.
    browser->getList().selectRow (1);
    EXPECT_EQ (browser->getSelectedCategory(), root.getChildFile ("Pads"));
    EXPECT_EQ (browser->getCollectionActionText (PresetBrowser::importFromClipboard), "Import presets in Pads from Clipboard");
}

TEST_F (PresetBrowserTest, ACollectionFileBringsDeletedPresetsBack)
{
    // A name not yet taken, outside the root: the archive can exist later only if the export wrote
    // it, and it does not appear in the preset list.
    const auto archive = root.getParentDirectory().getNonexistentChildFile ("presets", ".vpa");
    // The same answer serves the export and the import. It refers to the local archive, so it has
    // to be cleared before the test ends.
    PresetCollection::setFileChooserAnswer ([&] (bool, const juce::String&, const juce::String&) { return archive; });

    browser->runCollectionAction (PresetBrowser::exportToFile);
    ASSERT_TRUE (archive.existsAsFile());

    ASSERT_TRUE (browser->deletePreset (root.getChildFile ("Pads/Warm.preset")).wasOk());
    browser->runCollectionAction (PresetBrowser::importFromFile);

    PresetCollection::setFileChooserAnswer ({});
    archive.deleteFile();

    EXPECT_TRUE (root.getChildFile ("Pads/Warm.preset").existsAsFile());
    // Three and not five: Lead and Cold were still there when the archive was imported and must
    // not appear twice.
    EXPECT_EQ (browser->getShownPresets().size(), 3);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST_F (PresetBrowserTest, TheFocusAWindowHandsDownStopsAtTheBrowserNotAtItsSearchBar)
{
    // A focused search bar blinks its caret, which keeps an interface at rest busy.
    juce::Component window;
    // The window does not own the browser. When it goes out of scope it only lets go of its child,
    // and the fixture still destroys it.
    window.addAndMakeVisible (*browser);
    auto* focusTarget = window.createKeyboardFocusTraverser()->getDefaultComponent (&window);

    EXPECT_EQ (focusTarget, browser.get());
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST_F (PresetBrowserTest, NoTextEditorLivesInTheBrowserUntilTheUserTypes)
{
    // Every live text editor makes the desktop poll the mouse ten times a second.
    std::function<bool (juce::Component&)> holdsEditor = [&] (juce::Component& c)
    {
        // Looks at the component itself, then at its children, depth first. The function calls
        // itself through the std::function it captures by reference.
        if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
            return true;

        for (auto* child : c.getChildren())
            if (holdsEditor (*child))
                return true;

        return false;
    };

    EXPECT_FALSE (holdsEditor (*browser));

    browser->getSearchBar().getEditor().showEditor();
    EXPECT_TRUE (holdsEditor (*browser));

    // The editor has to be removed, not just made invisible, because the walk also finds hidden
    // children.
    browser->getSearchBar().getEditor().hideEditor (false);
    EXPECT_FALSE (holdsEditor (*browser));
}

TEST_F (PresetBrowserTest, ABrowserClosedWhileAWindowAsksTouchesNothingAfterwards)
{
    // A host may close the editor while one of the browser's windows waits for the user;
    // whatever the window then answers must not reach the files through the gone browser.
    struct Case
    {
        const char* name;
        // What the window returns in this case: true agrees, a text is the name typed in.
        juce::var answer;
        std::function<void (PresetBrowser&)> run;
    };

    const Case cases[] =
    {
        { "Delete", true,            [] (PresetBrowser& b) { b.getDeleteButton().onClick(); } },
        { "Rename", "Renamed",       [] (PresetBrowser& b) { b.getRenameButton().onClick(); } },
        { "Add", "Fresh",            [] (PresetBrowser& b) { b.getAddButton().onClick(); } },
        { "Save", "Fresh",           [] (PresetBrowser& b) { b.getSaveButton().onClick(); } },
        { "Export", false,           [] (PresetBrowser& b) { b.runCollectionAction (PresetBrowser::exportToClipboard); } },
    };

    const auto before = snapshot();

    for (const auto& c : cases)
    {
        // The provider of the round before destroyed its browser, so each case needs a new one.
        browser = std::make_unique<PresetBrowser> (&processor);
        browser->setRootFolder (root);
        // Delete and Rename work on the selected preset, and without one they would have nothing
        // to ask about.
        browser->getColumn (PresetBrowserColumn::presetLevel).setSelectedFile (root.getChildFile ("Lead.preset"));
        ASSERT_EQ (browser->getList().getSelectedRow(), 0) << c.name;

        auto answer = c.answer;
        MessageWithIcon::setAnswerProvider ([this, answer] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
        {
            // The browser is destroyed while its own click handler is still running. Once the
            // answer is back, that handler must not touch a member without first finding out
            // whether the browser still exists.
            browser = nullptr;
            return answer;
        });

        // Good only for starting the action: after the run it points to a destroyed browser.
        auto* b = browser.get();
        c.run (*b);

        // Also shows that the window was really asked for, since only the provider resets the
        // pointer.
        EXPECT_EQ (browser, nullptr) << c.name;
        EXPECT_EQ (snapshot(), before) << c.name;
    }
}


TEST_F (PresetBrowserTest, ACollectionActionAgreedToJustBeforeTheBrowserClosedFinishesOnItsOwnCopyOfTheFolders)
{
    // The host closes the editor while the first question waits; the user's OK still counts,
    // and the operation must not read the folders from the gone browser.
    const auto archive = root.getParentDirectory().getNonexistentChildFile ("closed", ".vpa");
    PresetCollection::setFileChooserAnswer ([&] (bool, const juce::String&, const juce::String&) { return archive; });

    MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
    {
        browser = nullptr;
        return juce::var (true);
    });

    // The call begins on a browser that no longer exists when it returns, so the folders it needs
    // must have been copied before the question.
    browser->runCollectionAction (PresetBrowser::exportToFile);
    EXPECT_EQ (browser, nullptr);

    PresetCollection::setFileChooserAnswer ({});
    // Here the answer was OK, so the export has to be completed; losing the browser does not count
    // as a cancel.
    EXPECT_TRUE (archive.existsAsFile());
    archive.deleteFile();
}


TEST_F (PresetBrowserTest, ABrowserClosedWhileTheOverwriteQuestionWaitsIsNotListedAgain)
{
    // Saving over a preset asks first; a host may close the editor meanwhile.
    struct Case
    {
        const char* name;
        std::function<void (PresetBrowser&)> run;
    };

    const Case cases[] =
    {
        { "Save over the current preset", [] (PresetBrowser& b) { b.getSaveButton().onClick(); } },
        { "Add under a taken name",       [] (PresetBrowser& b) { b.getAddButton().onClick(); } },
    };

    const auto lead = root.getChildFile ("Lead.preset");

    for (const auto& c : cases)
    {
        browser = std::make_unique<PresetBrowser> (&processor);
        browser->setRootFolder (root);
        // Makes Lead the current preset, so that Save asks about overwriting it. Add reaches the
        // same question by being given the name "Lead", which is taken.
        processor.getUserPresetHandler().setCurrentPresetFile (lead);

        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind kind, const juce::String&, const juce::String&)
        {
            // The name window is answered with the browser still alive; it is closed only in the
            // overwrite question that follows.
            if (kind == MessageWithIcon::WindowKind::customName)
                return juce::var ("Lead");

            browser = nullptr;
            return juce::var (true);
        });

        auto* b = browser.get();
        c.run (*b);

        EXPECT_EQ (browser, nullptr) << c.name;
        // The save itself may go ahead or not; the test asks only that the preset is still there
        // and the closed browser is not used to list it.
        EXPECT_TRUE (lead.existsAsFile()) << c.name;
    }

    // Leaves the handler without a current preset before the folder is deleted.
    processor.getUserPresetHandler().setCurrentPresetFile ({});
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** Answers every window and notes what it was: "name", "question" or the message text. */
struct RecordingAnswers
{
    // The provider stores a pointer to this object and adds to asked in the order the windows
    // come, so "question,name" also tells which came first.
    RecordingAnswers (juce::var questionAnswer, juce::String nameAnswer)
    {
        MessageWithIcon::setAnswerProvider ([this, questionAnswer, nameAnswer] (MessageWithIcon::WindowKind kind, const juce::String&,
                                                                                const juce::String& message) -> juce::var
        {
            switch (kind)
            {
                // An empty name answer counts as giving no name.
                case MessageWithIcon::WindowKind::customName:  asked.add ("name"); return nameAnswer;
                case MessageWithIcon::WindowKind::yesNo:       asked.add ("question"); return questionAnswer;
                // A plain message is noted with its own text, so an unexpected error is readable
                // in the failure output.
                default:                                        asked.add (message); return {};
            }
        });
    }

    // The fixture's agreeing provider is not put back: a test that presses another button later
    // needs a new object.
    ~RecordingAnswers()     { MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray asked;
};
} // namespace

TEST_F (PresetBrowserTest, SaveAfterDeletingTheLoadedPresetAsksForANameInsteadOfWritingItBack)
{
    const auto lead = root.getChildFile ("Lead.preset");
    // Only marks Lead as current; nothing is loaded, which is enough for the save button to take
    // it as its target.
    processor.getUserPresetHandler().setCurrentPresetFile (lead);
    ASSERT_TRUE (browser->deletePreset (lead).wasOk());

    RecordingAnswers answers (true, {});
    browser->getSaveButton().onClick();

    EXPECT_FALSE (lead.exists());
    // Just the name window: no overwrite question for the deleted file, and no error after the
    // empty answer.
    EXPECT_EQ (answers.asked.joinIntoString (","), "name");
}

// The whole path a user takes: the preset saved, loaded and deleted again is not brought back
// by the save button, which asks for a name; only the name given is written.
TEST_F (PresetBrowserTest, SavingAfterSavingLoadingAndDeletingAPresetDoesNotWriteItBack)
{
    const auto a = root.getChildFile ("A.preset");

    ASSERT_TRUE (browser->savePreset ("A").wasOk());
    ASSERT_TRUE (a.existsAsFile());

    const auto loaded = browser->loadPreset (a);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    // Waits until the load has arrived, so that the deletion really concerns the current preset.
    testing::runMessageLoopUntil ([&] { return processor.getUserPresetHandler().getCurrentPresetFile() == a; }, 3000);
    ASSERT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), a);

    const auto deleted = browser->deletePreset (a);
    ASSERT_TRUE (deleted.wasOk()) << deleted.getErrorMessage();
    ASSERT_FALSE (a.exists());

    {
        // Kept in a block of its own so that it is destroyed before the next one is made. The
        // other way round, its destructor would clear the provider of its successor.
        RecordingAnswers declined (true, {});
        browser->getSaveButton().onClick();

        EXPECT_FALSE (a.exists()) << "written back without a name";
        EXPECT_EQ (declined.asked.joinIntoString (","), "name");
    }

    RecordingAnswers named (true, "B");
    browser->getSaveButton().onClick();

    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (root.getChildFile ("B.preset").existsAsFile());
    EXPECT_EQ (named.asked.joinIntoString (","), "name");
}

TEST_F (PresetBrowserTest, CancelInTheOverwriteQuestionCreatesANewPresetAsItSays)
{
    const auto lead = root.getChildFile ("Lead.preset");
    const auto before = lead.loadFileAsString();
    processor.getUserPresetHandler().setCurrentPresetFile (lead);

    // False refuses to overwrite Lead; the browser then goes on to ask for a name and gets "Lead
    // Copy".
    RecordingAnswers answers (false, "Lead Copy");
    browser->getSaveButton().onClick();

    EXPECT_EQ (lead.loadFileAsString(), before);
    EXPECT_TRUE (root.getChildFile ("Lead Copy.preset").existsAsFile());
    EXPECT_EQ (answers.asked.joinIntoString (","), "question,name") << "no error after the cancel";
}

TEST_F (PresetBrowserTest, TheLoadedPresetStaysHighlightedAfterAddRenameAndAStarClick)
{
    auto options = browser->getOptions();
    options.showFavoriteIcon = true;
    browser->setOptions (options);
    browser->setSize (600, 400);

    const auto lead = root.getChildFile ("Lead.preset");
    auto& column = browser->getColumn (PresetBrowserColumn::presetLevel);
    processor.getUserPresetHandler().setCurrentPresetFile (lead);
    // The handler's current preset and the column's selection are separate, so both are set to
    // start from a state in which they agree.
    column.setSelectedFile (lead);

    {
        RecordingAnswers answers (true, "Fresh");
        browser->getAddButton().onClick();
    }

    const auto fresh = root.getChildFile ("Fresh.preset");
    // Add makes the new file current, and the highlight has to move to it from Lead.
    ASSERT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), fresh);
    EXPECT_EQ (column.getSelectedFile(), fresh) << "after Add";

    {
        RecordingAnswers answers (true, "Solo");
        // Rename works on the selection, which is now Fresh, so Solo takes its place as file, as
        // current preset and as highlighted row.
        browser->getRenameButton().onClick();
    }

    const auto solo = root.getChildFile ("Solo.preset");
    ASSERT_TRUE (solo.existsAsFile());
    EXPECT_EQ (column.getSelectedFile(), solo) << "after Rename";

    // The list box selects the clicked row before it hands the click on.
    const auto warm = root.getChildFile ("Pads/Warm.preset");
    // Looked up rather than written as a number, because the presets added and renamed above have
    // shifted the rows.
    const auto row = column.getFiles().indexOf (warm);
    ASSERT_GE (row, 0);
    column.setSelectedFile (warm);

    auto& list = browser->getList();
    const auto now = juce::Time::getCurrentTime();
    // A single click without a drag, built by hand at x = 15, which falls on the star when the
    // favourite icon is shown.
    const juce::MouseEvent onStar (juce::Desktop::getInstance().getMainMouseSource(), { 15.0f, 10.0f }, {},
                                   juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                   &list, &list, now, { 15.0f, 10.0f }, now, 1, false);
    column.getModel().listBoxItemClicked (row, onStar);

    EXPECT_TRUE (browser->isFavorite (warm));
    // The click selected Warm on its way in. As it only changed the star, the selection has to go
    // back to the loaded preset.
    EXPECT_EQ (column.getSelectedFile(), solo) << "after a star click";
}
} // namespace orvo

namespace orvo
{
TEST_F (PresetBrowserTest, RenamingAFavouriteKeepsItsStar)
{
    const auto warm = root.getChildFile ("Pads/Warm.preset");
    ASSERT_TRUE (browser->setFavorite (warm, true).wasOk());

    ASSERT_TRUE (browser->renamePreset (warm, "Warmer").wasOk());
    const auto warmer = root.getChildFile ("Pads/Warmer.preset");
    // Favourites are kept by name, so the rename has to replace the old name in them as well as
    // move the file.
    EXPECT_TRUE (browser->isFavorite (warmer));

    // A later preset of the old name was never starred.
    writePreset (warm, "new warm");
    // Setting the same folder again makes the browser read the presets and the favourites anew, so
    // the checks below do not rest on what it remembered.
    browser->setRootFolder (root);
    EXPECT_FALSE (browser->isFavorite (warm));
    EXPECT_TRUE (browser->isFavorite (warmer)) << "read back from the favourites file";
}

TEST_F (PresetBrowserTest, ADeletedFavouriteLeavesTheFavourites)
{
    const auto warm = root.getChildFile ("Pads/Warm.preset");
    const auto cold = root.getChildFile ("Pads/Cold.preset");
    ASSERT_TRUE (browser->setFavorite (warm, true).wasOk());
    ASSERT_TRUE (browser->setFavorite (cold, true).wasOk());

    ASSERT_TRUE (browser->deletePreset (warm).wasOk());
    // Read directly from what is stored, where a preset stands under its name without the
    // extension.
    EXPECT_FALSE (PresetFavorites::read (root).contains ("Warm"));
    EXPECT_TRUE (browser->isFavorite (cold));

    writePreset (warm, "new warm");
    // A new file under the old name must not inherit the star; it would if deleting had left
    // "Warm" behind.
    browser->setRootFolder (root);
    EXPECT_FALSE (browser->isFavorite (warm));
}

// Favourites kept by name: another folder's preset of that name still has the star.
TEST_F (PresetBrowserTest, RenamingAFavouriteLeavesTheStarOfItsNamesakeInAnotherFolder)
{
    const auto leadHere = root.getChildFile ("Lead.preset");
    const auto leadThere = root.getChildFile ("Pads/Lead.preset");
    writePreset (leadThere, "lead in pads");
    browser->setRootFolder (root);
    ASSERT_TRUE (browser->setFavorite (leadHere, true).wasOk());
    // Only the preset in the root was starred, but both share the name "Lead", so both show the
    // star.
    ASSERT_TRUE (browser->isFavorite (leadThere));

    ASSERT_TRUE (browser->renamePreset (leadHere, "Lead Two").wasOk());
    EXPECT_TRUE (browser->isFavorite (root.getChildFile ("Lead Two.preset")));
    // The rename adds "Lead Two" and must keep "Lead", because Pads still holds a preset of that
    // name. Without such a namesake the old name goes, as the test with Warmer shows.
    EXPECT_TRUE (browser->isFavorite (leadThere));
}

TEST_F (PresetBrowserTest, ADamagedPresetIsReportedAndTheSelectionStaysOnTheLoadedOne)
{
    const auto lead = root.getChildFile ("Lead.preset");
    const auto broken = root.getChildFile ("Broken.preset");
    // Neither element is closed, so the text cannot be parsed as XML.
    ASSERT_TRUE (broken.replaceWithText ("<Preset Version=\"1.0.0\"><Modules>"));
    // Lists the folder again, since Broken was written after the browser had read it.
    browser->setRootFolder (root);

    processor.getUserPresetHandler().setCurrentPresetFile (lead);
    auto& column = browser->getColumn (PresetBrowserColumn::presetLevel);

    // Called directly, the failure comes back as a Result. The click further down has to show the
    // same text in a window.
    const auto r = browser->loadPreset (broken);
    EXPECT_TRUE (r.failed());
    EXPECT_EQ (r.getErrorMessage(), "The preset Broken could not be read: the file is no preset, or is damaged");

    // Clicked: the list box selects the row first, then hands the click on.
    RecordingAnswers answers (true, {});
    column.setSelectedFile (broken);
    browser->presetClicked (broken);

    // The highlight returns to Lead within the click, before the message loop has run.
    EXPECT_EQ (column.getSelectedFile(), lead);
    // The message is awaited because it may come up only after the click has returned. The count
    // of one is reached at the first window.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return answers.asked.size() == 1; }, 2000));
    EXPECT_EQ (answers.asked.joinIntoString (","), r.getErrorMessage());
    EXPECT_EQ (processor.getUserPresetHandler().getCurrentPresetFile(), lead);
}

TEST_F (PresetBrowserTest, AnOverLongNameIsRefusedAsTooLong)
{
    const auto before = snapshot();
    const auto lead = root.getChildFile ("Lead.preset");

    struct Case { const char* what; juce::String name; };

    // The first two are too long by their number of letters. The third has only 100, fewer than
    // the 128 allowed, but takes 400 bytes in UTF-8, so counting letters alone would let it
    // through.
    const Case cases[] = {
        { "260 letters", juce::String::repeatedString ("a", 260) },
        { "129 letters", juce::String::repeatedString ("a", PresetBrowser::maxNameLength + 1) },
        { "100 letters of four bytes each", juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 100) },
    };

    for (const auto& c : cases)
    {
        // The text is compared, not just the failure, so that a name refused for some other reason
        // does not pass.
        EXPECT_EQ (browser->savePreset (c.name).getErrorMessage(), PresetBrowser::nameTooLongText) << c.what;
        EXPECT_EQ (browser->renamePreset (lead, c.name).getErrorMessage(), PresetBrowser::nameTooLongText) << c.what;
        EXPECT_EQ (snapshot(), before) << c.what;
    }

    // The limit itself is still allowed: 128 letters, which with the extension make a file name of
    // 135.
    const auto longest = juce::String::repeatedString ("a", PresetBrowser::maxNameLength);
    EXPECT_TRUE (browser->savePreset (longest).wasOk());
    EXPECT_TRUE (root.getChildFile (longest + ".preset").existsAsFile());
}
} // namespace orvo

namespace orvo
{
// The favourites file holds one name a line: a name with a line break would become two
// favourites and lose its own star, and a control character makes a file name nobody can type.
TEST_F (PresetBrowserTest, ANameWithAControlCharacterIsRefused)
{
    const auto warm = root.getChildFile ("Pads/Warm.preset");
    // Starred first, so that a rename that slipped through would also have to rewrite the
    // favourites.
    ASSERT_TRUE (browser->setFavorite (warm, true).wasOk());
    const auto before = snapshot();

    // A line feed, a carriage return, a tab and a bell: the rule covers control characters in
    // general, not just those that break a line.
    for (const auto* name : { "A\nB", "A\rB", "Tab\tX", "Bell\x07" })
    {
        EXPECT_EQ (browser->renamePreset (warm, name).getErrorMessage(), PresetBrowser::invalidNameText) << name;
        EXPECT_EQ (browser->savePreset (name).getErrorMessage(), PresetBrowser::invalidNameText) << name;
        EXPECT_EQ (snapshot(), before) << name;
    }

    EXPECT_TRUE (browser->isFavorite (warm));
    // The whole list is compared, so a stray entry such as "A" or "B" would be noticed as well as
    // a lost "Warm".
    EXPECT_EQ (PresetFavorites::read (root), juce::StringArray ("Warm"));
}
} // namespace orvo
