/*
 * Drives the expansion edit bar, its two popups and the audio file pool table against expansions
 * written into a temporary folder. The fixture creates the folders, lets the handler scan them and
 * answers every question box from a callback, so no window waits for a user. Tests then press
 * buttons or set the handler's current expansion and compare the selector, the popup text and the
 * files on disk. Some effects arrive only through the message loop, which those tests run until
 * the change shows. The last tests call the handler or the listeners from a second thread.
 */
#include "ui/floating_tiles/panels/ExpansionEditBar.h"
#include "ui/floating_tiles/panels/ExpansionPopups.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
// Writes the binary ValueTree form: an Expansion root with an ExpansionInfo child that holds name
// and version. The parent folder is created first, because a file cannot be written into a folder
// that does not exist.
void writeBinaryInfo (const juce::File& f, const juce::String& name)
{
    juce::ValueTree root ("Expansion");
    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", name, nullptr);
    info.setProperty ("Version", "1.0.0", nullptr);
    root.appendChild (info, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    f.getParentDirectory().createDirectory();
    f.replaceWithData (out.getData(), out.getDataSize());
}

/** An instrument with an expansions folder holding a file-based "Strings" (with an audio file
    and an image) and an intermediate "Brass" and a "Broken" one that fails to load; questions and messages are answered here.
*/
struct ExpansionBarTest  : public ::testing::Test
{
    // The files have to be in place before createAvailableExpansions scans the folder. A test that
    // adds a folder later needs another scan, or the bar's own createExpansionIn, before it is
    // listed.
    ExpansionBarTest()
    {
        auto strings = folder.getChildFile ("Strings");
        strings.getChildFile ("AudioFiles").createDirectory();
        strings.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText ("<ExpansionInfo Name=\"Strings\" Version=\"2\" Tags=\"warm\"/>");
        // The audio file and the image are just zero bytes. The tests count the files and read
        // their size, which at 2048 and 100 bytes is shown as 0.0 MB.
        strings.getChildFile ("AudioFiles").getChildFile ("a.wav").replaceWithData (juce::HeapBlock<char> (2048, true).get(), 2048);
        strings.getChildFile ("Images").createDirectory();
        strings.getChildFile ("Images").getChildFile ("i.png").replaceWithData (juce::HeapBlock<char> (100, true).get(), 100);
        writeBinaryInfo (folder.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName), "Brass");
        folder.getChildFile ("Broken").createDirectory();
        // This is plain text where a binary tree is expected, so loading fails. The folder must
        // then be absent from the selector and appear in the handler popup's error table.
        folder.getChildFile ("Broken").getChildFile (Expansion::intermediateInfoFileName).replaceWithText ("garbage");

        handler().setExpansionFolder (folder);
        handler().createAvailableExpansions();

        // Each window is recorded as "title: text" and answered with consent, which a test can
        // change between two questions. The provider is set for the whole class and captures this
        // fixture, so the destructor has to remove it.
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& text)
        {
            windows.add (title + ": " + text);
            return juce::var (consent);
        });

        tile.setSize (400, 300);
    }

    ~ExpansionBarTest() override
    {
        // Removed first: a provider left behind would point to a destroyed fixture when the next
        // test opens a window.
        MessageWithIcon::setAnswerProvider ({});
        root.deleteRecursively();
    }

    ExpansionHandler& handler()     { return processor.getExpansionHandler(); }

    // The order of the fields matters. createTempFile only picks an unused name, which serves here
    // as a directory; folder is derived from root; tile takes the address of processor, so it is
    // built after it and destroyed before it.
    juce::File root { juce::File::createTempFile ("expansion_bar") };
    juce::File folder { root.getChildFile ("Expansions") };
    SettingsTestController processor { false };
    FloatingTile tile { &processor, nullptr };
    juce::StringArray windows;
    // The answer given to every question. It starts as yes, so a test that wants a refusal has to
    // set it to false.
    bool consent = true;
};

juce::StringArray itemsOf (juce::ComboBox& box)
{
    // Joins id and text of each entry, as in "1=Brass", so one comparison covers ids, names and
    // order.
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + "=" + box.getItemText (i));

    return items;
}
} // namespace

TEST_F (ExpansionBarTest, TheLayoutTypeGivesTheBarWithItsButtonsAndExpansionList)
{
    tile.setContent (objectWith ("{\"Type\": \"ExpansionEditBar\"}"));
    auto* bar = dynamic_cast<ExpansionEditBar*> (tile.getContent());
    ASSERT_NE (bar, nullptr);

    EXPECT_EQ (bar->getFixedHeight(), 28);
    // The expansions count from 1 in the order of their names, while "No expansion" has an id far
    // above them and still comes first. Broken is missing because it did not load.
    EXPECT_EQ (itemsOf (bar->getExpansionSelector()), juce::StringArray ({ "4096=No expansion", "1=Brass", "2=Strings" }));
    EXPECT_EQ (bar->getExpansionSelector().getTextWhenNothingSelected(), "Select Expansion");
    EXPECT_EQ (bar->getExpansionSelector().getTextWhenNoChoicesAvailable(), "No Expansions available");

    // Only the first entry spells out its type; the loop needs it to deduce the type of the whole
    // list, and the other entries convert to it.
    for (auto [name, tip] : { std::pair<const char*, const char*> { "New", "Create a new expansion pack folder" },
                              { "Edit", "Edit the current expansion" },
                              { "Rebuild", "Refresh the expansion pack data" },
                              { "Encode", "Encode this expansion pack" } })
    {
        auto* b = bar->getButton (name);
        ASSERT_NE (b, nullptr) << name;
        EXPECT_EQ (b->getTooltip(), tip);
    }

    // With no handler at all the selector holds only "No expansion".
    FloatingTile bare (nullptr, nullptr);
    ExpansionEditBar lonely (&bare);
    EXPECT_EQ (itemsOf (lonely.getExpansionSelector()), juce::StringArray ({ "4096=No expansion" }));
}

TEST_F (ExpansionBarTest, TheButtonsSitAtTheEndsAndTheSelectorBetweenThem)
{
    ExpansionEditBar bar (&tile);
    // The bar is made directly instead of through the tile, so no tile layout changes the size set
    // here.
    bar.setBounds (0, 0, 400, 28);

    // A margin of 3 pixels leaves 22 of the 28 pixels of height. From the right edge at 397 the
    // three buttons follow without gaps: Encode starts at 369, Edit at 341 and Rebuild at 313.
    EXPECT_EQ (bar.getButton ("New")->getBounds(), juce::Rectangle<int> (3, 3, 28, 22));
    EXPECT_EQ (bar.getButton ("Encode")->getBounds(), juce::Rectangle<int> (369, 3, 28, 22));
    EXPECT_EQ (bar.getButton ("Edit")->getBounds(), juce::Rectangle<int> (341, 3, 28, 22));
    EXPECT_EQ (bar.getButton ("Rebuild")->getBounds(), juce::Rectangle<int> (313, 3, 28, 22));
    // This gives x = 45 and a width of 254, so the selector ends at 299. New ends at 31 and
    // Rebuild starts at 313, which leaves 14 pixels free on both sides.
    EXPECT_EQ (bar.getExpansionSelector().getBounds(), juce::Rectangle<int> (3 + 28 + 15 - 1, 2, 313 - 15 - 46 + 2, 24));

    // Row 1 lies above the selector, which starts at y = 2, so this pixel shows the bar's
    // background.
    EXPECT_EQ (paintToImage (bar).getPixelAt (200, 1), juce::Colour (0xff333333));

    // Too narrow for all of it: nothing gets a negative size.
    bar.setBounds (0, 0, 40, 28);

    // Four buttons of 28 pixels need 112, far more than the 40 available, so a plain subtraction
    // would go below zero.
    for (auto* name : { "New", "Edit", "Rebuild", "Encode" })
        EXPECT_GE (bar.getButton (name)->getWidth(), 0) << name;

    EXPECT_GE (bar.getExpansionSelector().getWidth(), 0);
}

TEST_F (ExpansionBarTest, TheSelectorChoosesTheCurrentExpansionAndFollowsLoadsElsewhere)
{
    ExpansionEditBar bar (&tile);
    auto& selector = bar.getExpansionSelector();

    // Id 2 is Strings. The synchronous notification runs the bar's handler within this call, so
    // the current expansion can be checked straight away.
    selector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName ("Strings"));

    selector.setSelectedId (ExpansionEditBar::noExpansionId, juce::sendNotificationSync);
    // Going back to no expansion is awaited through the message loop, because the change need not
    // be complete when the selection returns.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return handler().getCurrentExpansion() == nullptr; }));

    // A load elsewhere shows the name without choosing again.
    handler().setCurrentExpansion (handler().getExpansionFromName ("Brass"), juce::sendNotificationSync);
    EXPECT_EQ (selector.getText(), "Brass");
    // The current expansion is still Brass, so updating the selector's text did not come back as a
    // choice made by the user.
    EXPECT_EQ (handler().getCurrentExpansion(), handler().getExpansionFromName ("Brass"));

    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    EXPECT_EQ (selector.getText(), "No expansion");
}

TEST_F (ExpansionBarTest, NewWithExpansionsDisabledShowsTheMessageAndANewFolderIsListed)
{
    auto& data = processor.createData();

    // The setting sits in one of several groups under the root, so every group is searched by
    // name. The assertion after the loop makes sure that the value took effect before the bar is
    // tested.
    for (auto group : data.getSettingsRoot())
    {
        auto child = group.getChildWithName (OrvoSettings::KeyIds::ExpansionType);

        if (child.isValid())
            child.setProperty ("value", "Disabled", nullptr);
    }

    ASSERT_EQ (data.getSetting (OrvoSettings::KeyIds::ExpansionType).toString(), "Disabled");

    ExpansionEditBar bar (&tile);
    bar.buttonClicked (bar.getButton ("New"));
    // Comparing the complete list also shows that exactly one window was opened.
    EXPECT_EQ (windows, juce::StringArray ({ juce::String (ExpansionEditBar::disabledTitle) + ": " + ExpansionEditBar::disabledMessage }));

    // The folder a user chose becomes an expansion in the list.
    bar.createExpansionIn (folder.getChildFile ("Woodwinds"));
    // The new folder sorts after Brass and Strings and therefore gets id 3. This works while the
    // setting is still Disabled: only the New button is turned away by it.
    EXPECT_TRUE (itemsOf (bar.getExpansionSelector()).contains ("3=Woodwinds")) << itemsOf (bar.getExpansionSelector()).joinIntoString ("|");
}

TEST_F (ExpansionBarTest, EditAndRebuildShowTheirPopupsBelowTheButton)
{
    tile.setContent (objectWith ("{\"Type\": \"ExpansionEditBar\"}"));
    auto* bar = dynamic_cast<ExpansionEditBar*> (tile.getContent());
    ASSERT_NE (bar, nullptr);
    bar->setBounds (0, 0, 400, 28);

    handler().setCurrentExpansion (handler().getExpansionFromName ("Strings"), juce::sendNotificationSync);

    // Both buttons are pressed in turn without closing the first popup, so the second press has to
    // replace it.
    for (auto* name : { "Edit", "Rebuild" })
    {
        bar->buttonClicked (bar->getButton (name));
        auto* popup = tile.getCurrentPopup();
        ASSERT_NE (popup, nullptr) << name;
        // The popup is attached to the bar, not to the button that was pressed.
        EXPECT_EQ (popup->getAttachedComponent(), bar) << name;

        auto* content = dynamic_cast<ExpansionPopupBase*> (popup->getComponent());
        ASSERT_NE (content, nullptr) << name;
        EXPECT_TRUE (content->getMarkdownText().isNotEmpty()) << name;
    }

    // Rebuild was pressed last, so the open popup has to be the handler's and not the edit popup.
    EXPECT_NE (dynamic_cast<ExpansionHandlerPopup*> (tile.getCurrentPopup()->getComponent()), nullptr);

    // Switching the current expansion closes the open popup.
    juce::Component::SafePointer<juce::Component> shown (tile.getCurrentPopup());
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    // The SafePointer turns null only when the popup is really deleted, which is stricter than
    // asking the tile whether it still shows one. Deletion may come later than the notification,
    // hence the wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shown == nullptr; }));
}

TEST_F (ExpansionBarTest, TheEditPopupShowsAFileBasedExpansionsPropertiesAndCountsItsFiles)
{
    handler().setCurrentExpansion (handler().getExpansionFromName ("Strings"), juce::sendNotificationSync);

    ExpansionEditPopup popup (&processor);
    // The popup takes its name, type and text from the expansion that is current when rebuild
    // runs, so the expansion is set first and rebuild called before any check.
    popup.rebuild();

    EXPECT_EQ (popup.getName(), "Edit Strings");
    EXPECT_EQ (popup.getExpansionType(), (int) Expansion::FileBased);
    EXPECT_FALSE (popup.getUnlockButton().isVisible());
    EXPECT_TRUE (popup.getPropertyPanel().isVisible());

    // One editable text row per property of the description; an edit lands in the data and
    // can be undone.
    auto* e = handler().getExpansionFromName ("Strings");
    // For a file-based expansion the upper part is as high as the property rows need; an
    // intermediate one has a strip of fixed height instead.
    EXPECT_EQ (popup.getPropertyPanel().getTotalContentHeight(), popup.getTopHeight());
    EXPECT_GT (popup.getTopHeight(), 0);

    juce::Array<juce::TextPropertyComponent*> rows;
    // The text rows are nested inside the sections of the property panel, so direct children alone
    // would miss them. A std::function is used because the lambda has to call itself.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* t = dynamic_cast<juce::TextPropertyComponent*> (child))
                rows.add (t);

            collect (*child);
        }
    };
    collect (popup.getPropertyPanel());

    // An assertion, not an expectation, since rows[2] is read further down.
    ASSERT_EQ (rows.size(), e->getData().getNumProperties());
    juce::StringArray names;

    for (auto* r : rows)
        names.add (r->getName());

    EXPECT_EQ (names, juce::StringArray ({ "Name", "Version", "Tags" }));

    // Row 2 is Tags, as the rows follow the order of the attributes in the XML the fixture wrote.
    // The edit has to go through the control undo manager, or the undo below would not bring
    // "warm" back.
    rows[2]->setText ("cold");
    EXPECT_EQ (e->getProperty ("Tags"), "cold");
    processor.getControlUndoManager()->undo();
    EXPECT_EQ (e->getProperty ("Tags"), "warm");

    const auto text = popup.getMarkdownText();
    EXPECT_TRUE (text.startsWith ("### Expansion Content\n| Type | Items | Size |\n| ===== | == | == |\n"));

    const juce::StringArray expectedRows {
        "| **AdditionalSourceCode** | 0 | `0.0 MB` |",
        "| **AudioFiles** | 1 | `0.0 MB` |",
        "| **SampleMaps** | 0 | `0.0 MB` |",
        "| **Images** | 1 | `0.0 MB` |",
        "| **MidiFiles** | 0 | `0.0 MB` |",
    };

    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    // With the empty lines gone, the first three are the heading, the column titles and the
    // separator, so only the rows of the five folders remain. The comparison fixes their order as
    // well.
    lines.removeRange (0, 3);
    EXPECT_EQ (lines, expectedRows);
    EXPECT_EQ (popup.getWidth(), 350);

    // The unlock step deletes nothing of a file-based expansion.
    popup.unlock();
    EXPECT_TRUE (e->getRootFolder().getChildFile (Expansion::fileBasedInfoFileName).existsAsFile());

    // Only has to finish: it paints the popup with property rows, and no pixel is checked.
    paintToImage (popup);
}

TEST_F (ExpansionBarTest, AnIntermediateExpansionUnlocksOnlyWhenTheUserAgrees)
{
    handler().setCurrentExpansion (handler().getExpansionFromName ("Brass"), juce::sendNotificationSync);
    // This is the file the unlock step deletes, so its presence tells whether the expansion was
    // unlocked.
    const auto info = folder.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName);

    ExpansionEditPopup popup (&processor);
    popup.rebuild();

    EXPECT_EQ (popup.getExpansionType(), (int) Expansion::Intermediate);
    EXPECT_TRUE (popup.getUnlockButton().isVisible());
    EXPECT_EQ (popup.getTopHeight(), 80);
    EXPECT_TRUE (popup.getMarkdownText().contains ("| **AudioFiles** | 0 | `0.0 MB` |"));

    popup.resized();
    // The right margin is 10 pixels, which puts x at 260. A height of 30 at y = 25 leaves 25
    // pixels above and below in the strip of 80.
    EXPECT_EQ (popup.getUnlockButton().getBounds(), juce::Rectangle<int> (350 - 10 - 80, 25, 80, 30));

    // The strip shows the type's icon and label.
    const auto image = paintToImage (popup);
    bool ink = false;

    // The scanned area, x from 150 to 199 over the whole strip, stays left of the unlock button at
    // 260, so the button cannot supply the ink.
    for (int y = 0; y < 80; ++y)
        for (int x = 150; x < 200; ++x)
            ink = ink || image.getPixelAt (x, y).getAlpha() > 0;

    EXPECT_TRUE (ink);

    // The refusal is tested first, since agreeing removes the file. The single recorded window
    // shows that the question was asked once and that the answer, not a missing question, kept the
    // file.
    consent = false;
    popup.unlock();
    EXPECT_TRUE (info.existsAsFile());
    ASSERT_EQ (windows.size(), 1);
    EXPECT_TRUE (windows[0].startsWith ("Unlock this expansion: Do you want to delete the intermediate / encrypted file"));

    consent = true;
    popup.unlock();
    EXPECT_FALSE (info.existsAsFile());
}

TEST_F (ExpansionBarTest, TheHandlerPopupListsTheExpansionsAndNeverTheKey)
{
    handler().setCurrentExpansion (handler().getExpansionFromName ("Strings"), juce::sendNotificationSync);

    ExpansionHandlerPopup popup (&processor);
    popup.rebuild();
    const auto text = popup.getMarkdownText();

    // The count is 2 because Broken did not initialise.
    EXPECT_TRUE (text.startsWith ("### Global Expansion Properties\nThere are 2 expansions that have been initialised successfully.  \n"
                                  "The current expansion is: Strings\n#### Allowed expansion types\n"
                                  "- **FileBased**\n- **Intermediate**\n- **Encrypted**\n"));
    // The current expansion is the one in bold, and the table uses the same order as the selector.
    EXPECT_TRUE (text.contains ("| Expansion | Type |\n| ==== | === |\n| Brass | Intermediate |\n| **Strings** | File-Based |\n\n"));

    // Whether a key exists depends on the controller's settings, so both outcomes are covered: a
    // placeholder with a hint when there is none, and otherwise a text in which the key does not
    // occur.
    if (handler().getEncryptionKey().isEmpty())
    {
        EXPECT_TRUE (text.endsWith ("##### EncryptionKey\n`undefined`  \n> Use `EncryptionHandler.setEncryptionKey()` in order to set a key that will be used to encrypt the expansion.\n"));
    }
    else
    {
        EXPECT_FALSE (text.contains (handler().getEncryptionKey()));
    }

    EXPECT_EQ (popup.getWidth(), 500);
    popup.resized();
    EXPECT_EQ (popup.getResetButton().getBounds(), juce::Rectangle<int> (10, 10, 160, 30));
    // The refresh button mirrors the reset button at the other edge: 500 - 10 - 160 = 330.
    EXPECT_EQ (popup.getRefreshButton().getBounds(), juce::Rectangle<int> (330, 10, 160, 30));

    // Without a current expansion; the broken folder's error is listed.
    handler().setCurrentExpansion (nullptr, juce::sendNotificationSync);
    popup.rebuild();

    EXPECT_TRUE (popup.getMarkdownText().contains ("The current expansion has not been set\n"));
    // Only the start of the row is compared, which leaves the wording of the error open.
    EXPECT_TRUE (popup.getMarkdownText().contains ("##### Initialisation error details\n| Expansion | Error |\n| === | ======== |\n| Broken | ")) << popup.getMarkdownText();
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (ExpansionBarTest, APopupClosedWhileItsUnlockQuestionIsOpenDeletesNothing)
{
    handler().setCurrentExpansion (handler().getExpansionFromName ("Brass"), juce::sendNotificationSync);
    const auto info = folder.getChildFile ("Brass").getChildFile (Expansion::intermediateInfoFileName);

    tile.setContent (objectWith ("{\"Type\": \"ExpansionEditBar\"}"));
    auto* bar = dynamic_cast<ExpansionEditBar*> (tile.getContent());
    ASSERT_NE (bar, nullptr);
    bar->setBounds (0, 0, 400, 28);
    bar->buttonClicked (bar->getButton ("Edit"));

    ASSERT_NE (tile.getCurrentPopup(), nullptr);
    // The popup belongs to the tile's popup window, so this plain pointer is valid only until that
    // window closes.
    auto* popup = dynamic_cast<ExpansionEditPopup*> (tile.getCurrentPopup()->getComponent());
    ASSERT_NE (popup, nullptr);

    // While the question is open the message loop runs: a change of the current expansion
    // closes the popup then, and the answer comes back to a popup that is gone.
    MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
    {
        // Closes the popup from inside its own unlock call. When the answer arrives, unlock is
        // still running although its object is gone, so it must not touch members until it has
        // checked for that.
        tile.showComponentInPopup (nullptr, nullptr, {});
        // The answer is yes on purpose: the file can then survive only because the popup noticed
        // that it was closed.
        return juce::var (true);
    });

    popup->unlock();
    EXPECT_EQ (tile.getCurrentPopup(), nullptr);
    // The popup pointer dangles by now, so the outcome is read from the file alone.
    EXPECT_TRUE (info.existsAsFile());
}
} // namespace orvo::testing

#include "ui/floating_tiles/panels/ExternalFileTableBase.h"

#include <thread>

namespace orvo::testing
{
using ExpansionPanelsConcurrency = ExpansionBarTest;

TEST_F (ExpansionPanelsConcurrency, AnExpansionInstalledOnTheLoadingThreadReachesThePanelsOnTheMessageThread)
{
    // An installation runs on the sample loading thread and tells the listeners there that an
    // expansion was created; the bar's selector and the pool table are the message thread's.
    ExpansionEditBar bar (&tile);
    // The bar is not part of the tile's content and has to be given a size before it can be
    // painted.
    bar.setSize (400, 28);

    FloatingTile tableTile (&processor, nullptr);
    tableTile.setSize (300, 200);
    tableTile.setContent (objectWith ("{\"Type\": \"AudioFilePool\"}"));
    auto* table = dynamic_cast<AudioFilePoolTable*> (tableTile.getContent());
    ASSERT_NE (table, nullptr);
    // Remembered for the end of the test. No expansion is current, so the table shows the
    // project's own pool.
    auto* projectPool = table->getPool();

    // Three entries at this point: "No expansion", Brass and Strings.
    const auto numItems = bar.getExpansionSelector().getNumItems();
    // Has to exist before the thread starts, since the scan on that thread is what finds it.
    folder.getChildFile ("Woodwinds").getChildFile ("AudioFiles").createDirectory();

    std::thread loading ([this] { handler().createAvailableExpansions(); });

    // Meanwhile the message thread paints both, as it would on screen.
    for (int i = 0; i < 20; ++i)
    {
        paintToImage (bar);
        paintToImage (tableTile);
    }

    loading.join();

    // The scan is finished, but the message loop has not been run since it started. An unchanged
    // count shows that the loading thread left the selector alone and only queued the update.
    EXPECT_EQ (bar.getExpansionSelector().getNumItems(), numItems);

    // Now the queued update is allowed to run. The new entry is the last one, so its index equals
    // the old count, 3.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.getExpansionSelector().getNumItems() == numItems + 1; }));
    EXPECT_EQ (bar.getExpansionSelector().getItemText (numItems), "Woodwinds");

    // The table attached again, to the pool of the current expansion: still the project's.
    runMessageLoopFor (20);
    // The news makes the table attach again. It must end at the same pool address, because
    // installing an expansion does not make it the current one.
    EXPECT_EQ (table->getPool(), projectPool);
}

TEST_F (ExpansionPanelsConcurrency, TheLoadingThreadsNewsMeetsTheMessageThreadsFirstSafePointer)
{
    // The mouse and every modal loop take safe pointers to a panel on the message thread; news
    // from the loading thread must not make the panel's first one there at the same time.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> create;
        // Passes a null expansion to the listener method, so that method has to cope with null on
        // any thread.
        std::function<void (juce::Component&)> tell;
    };

    // The casts are to references: a panel of the wrong type would throw instead of giving a null
    // pointer.
    const Case cases[] = {
        { "edit bar", [this] { return std::make_unique<ExpansionEditBar> (&tile); },
          [] (juce::Component& c) { dynamic_cast<ExpansionEditBar&> (c).expansionCreated (nullptr); } },
        { "edit popup", [this] { return std::make_unique<ExpansionEditPopup> (&processor); },
          [] (juce::Component& c) { dynamic_cast<ExpansionEditPopup&> (c).expansionLoaded (nullptr); } },
        { "pool table", [this] { return std::make_unique<AudioFilePoolTable> (&tile); },
          [] (juce::Component& c) { dynamic_cast<AudioFilePoolTable&> (c).expansionLoaded (nullptr); } },
    };

    for (const auto& c : cases)
    {
        // Every case needs a fresh panel. JUCE creates the shared part behind a component's weak
        // references on first use and without a lock, so the overlap can only be tested on a panel
        // that has none yet.
        auto panel = c.create();
        std::atomic<bool> started { false };

        std::thread loading ([&]
        {
            started = true;

            for (int i = 0; i < 200; ++i)
                c.tell (*panel);
        });

        // Waits until the thread is really running, so that the SafePointer below is taken while
        // the 200 calls are likely to be under way.
        while (! started)
            std::this_thread::yield();

        juce::Component::SafePointer<juce::Component> first (panel.get());
        loading.join();

        EXPECT_EQ (first.getComponent(), panel.get()) << c.name;
        // Lets the updates queued by the thread run while the panel still exists; it is destroyed
        // at the end of this pass.
        runMessageLoopFor (20);
    }
}
} // namespace orvo::testing
