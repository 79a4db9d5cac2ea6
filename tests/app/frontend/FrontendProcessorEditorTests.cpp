/*
 * Checks the front end's editor as a whole: where its parts sit, how its tile layout survives
 * closing and reopening, and which sample state it reports when it opens. An editor stores its
 * root layout in the processor when it is destroyed, and the next one restores it if it fits,
 * falling back to the default layout otherwise; the tests compare layouts as JSON text. For the
 * sample states, the fixture embeds a small sample map and fakes a missing sample before an editor
 * is opened. What remains afterwards is read from the processor or from the settings file, both of
 * which live longer than the editor.
 */
#include "app/frontend/FrontendProcessorEditor.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "tests/app/frontend/support/UiTestHelpers.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
// The helpers come in pairs: the version without an argument works on the fixture's instrument,
// the other on a processor the test made itself.
struct FrontendProcessorEditorTest  : public ::testing::Test
{
    /** Gives the instrument an embedded sample map, as a project that plays samples has. */
    void embedSampleMap()                          { embedSampleMap (instrument); }

    // Takes a sample map the way an export would: it is written to a project folder, loaded by
    // that project's pool, packed into one data block and restored into the front end's handler.
    // The map has an ID but no samples, so nothing in it can be missing unless a test says so.
    void embedSampleMap (FrontendProcessor& target)
    {
        const juce::TemporaryFile projectFolder;
        const auto root = projectFolder.getFile();
        const auto mapFile = root.getChildFile ("SampleMaps/Piano.xml");
        ASSERT_TRUE (mapFile.create().wasOk());
        ASSERT_TRUE (mapFile.replaceWithText ("<samplemap ID=\"Piano\"/>"));

        {
            // The project object ends with this scope, before its folder is deleted below.
            testing::UiProjectFolder project (&target, root);
            auto& pool = project.getPoolCollection().getSampleMapPool();
            pool.loadAllFilesFromProjectFolder();

            juce::MemoryBlock data;
            ASSERT_TRUE (pool.getDataProvider()->createPoolData (data).wasOk());
            // After this the handler has the map from the data block and the project folder is no
            // longer needed.
            ASSERT_TRUE (getFrontendHandler (target).restorePool (FileHandlerBase::SampleMaps, data).wasOk());
        }

        root.deleteRecursively();
    }

    /** Runs the file handler's check with one sample reported missing, then lets its
        overlay message through.
    */
    void checkWithMissingSample()                  { checkWithMissingSample (instrument); }

    void checkWithMissingSample (FrontendProcessor& target)
    {
        // The finder ignores its arguments and names one file, so the check fails whatever the
        // embedded map holds.
        FileHandlerBase::setMissingSampleFinder ([] (const juce::ValueTree&, const juce::File&, const juce::Array<juce::File>&)
        {
            return juce::String ("C3.wav");
        });

        getFrontendHandler (target).checkSampleReferences (true);
        // The finder is static, so it is removed right after the check; otherwise later checks and
        // other tests would miss the same sample.
        FileHandlerBase::setMissingSampleFinder (nullptr);

        testing::runMessageLoopFor (50);
        // A precondition for the callers: without it, a check that was never run would look like
        // one that found nothing.
        ASSERT_FALSE (getFrontendHandler (target).areSamplesFound());
    }

    FrontendHandler& getFrontendHandler (FrontendProcessor& target)
    {
        // A cast to a reference throws when the handler is of another type, so there is no null
        // result to test for.
        return dynamic_cast<FrontendHandler&> (target.getSampleManager().getFileHandler());
    }

    FrontendHandler& getFrontendHandler()          { return getFrontendHandler (instrument); }

    /** The overlay state the editor leaves once the message thread has run. */
    int stateAfterOpening()
    {
        // The state belongs to the processor, not the editor. It is read before the editor is
        // destroyed at the end of this function, after the loop has delivered what the editor sent
        // on opening.
        FrontendProcessorEditor editor (instrument);
        testing::runMessageLoopFor (50);
        return instrument.getCurrentOverlayState();
    }

    // The settings folder comes first, so that the processor already finds it when it is built.
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
};
} // namespace

TEST_F (FrontendProcessorEditorTest, ShowsTheStatusStripOnTopAndTheKeyboardTileAtTheBottom)
{
    FrontendProcessorEditor editor (instrument);
    const auto bounds = editor.getLocalBounds();

    EXPECT_EQ (editor.getStatusStrip().getBounds(), bounds.withHeight (FrontendProcessorEditor::statusStripHeight));
    EXPECT_TRUE (editor.getStatusStrip().isVisible());

    // The keyboard is the root tile's last tile, the keyboard's height at its bottom; the
    // editor's own keyboard stays hidden.
    ASSERT_TRUE (editor.showsKeyboardInRootTile());
    EXPECT_FALSE (editor.getKeyboard().isVisible());
    auto& root = editor.getRootTile();
    // Child 0 is the tile above it, so the keyboard has index 1 in this layout.
    auto* keyboardTile = root.getChildTile (1);
    ASSERT_NE (keyboardTile, nullptr);
    EXPECT_EQ (keyboardTile->getHeight(), FrontendProcessorEditor::keyboardHeight);
    EXPECT_EQ (keyboardTile->getBottom(), root.getHeight());

    ASSERT_NE (editor.getOverlay(), nullptr);
    // The overlay covers the complete editor, strip and keyboard included, even while it is
    // hidden.
    EXPECT_EQ (editor.getOverlay()->getBounds(), bounds);
    EXPECT_FALSE (editor.getOverlay()->isVisible());
    // JUCE draws children in order, the last on top. Any component added after the overlay would
    // show through in front of it.
    EXPECT_EQ (editor.getIndexOfChildComponent (editor.getOverlay()), editor.getNumChildComponents() - 1);

    EXPECT_EQ (editor.getMainController(), &instrument);
}

TEST_F (FrontendProcessorEditorTest, TheContentSitsInARootTileBelowTheStatusStripWithTheKeyboardAtItsBottom)
{
    FrontendProcessorEditor editor (instrument);
    auto& root = editor.getRootTile();

    EXPECT_EQ (root.getParentComponent(), &editor);
    EXPECT_EQ (root.getParentType(), FloatingTile::Root);
    EXPECT_EQ (root.getMainController(), &instrument);
    EXPECT_EQ (root.getY(), editor.getStatusStrip().getBottom());
    // The root tile fills the space between the strip and the logger bar, so its bottom has to
    // meet the bar's top even while the bar is hidden.
    EXPECT_EQ (root.getBottom(), editor.getDebugLoggerComponent().getY());
    EXPECT_EQ (root.getWidth(), editor.getWidth());

    // The root tile holds the preset browser above the keyboard, with no titles or buttons.
    ASSERT_TRUE (editor.showsKeyboardInRootTile());
    auto* container = dynamic_cast<FloatingTileContainer*> (root.getContent());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumComponents(), 2);
    EXPECT_EQ (root.getChildTile (0)->getY(), 0);
    // Less or equal, because the tiles may have a gap between them but must not overlap.
    EXPECT_LE (root.getChildTile (0)->getBottom(), root.getChildTile (1)->getY());
    EXPECT_FALSE (root.showTitle());

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (root.getChildTile (i)->showTitle()) << i;
        EXPECT_FALSE (root.getChildTile (i)->shouldShowCloseButton()) << i;
        EXPECT_FALSE (root.getChildTile (i)->shouldShowFoldButton()) << i;
    }
}

TEST_F (FrontendProcessorEditorTest, TheRootLayoutWithAnInterfaceRowRestoresToTheSameJson)
{
    for (const bool withKeyboard : { false, true })
    {
        // A keyboard or none, an interface in the row, and 350 as the interface's width.
        const auto layout = FrontendProcessorEditor::createRootLayout (withKeyboard, true, 350);
        FloatingTile tile (&instrument, nullptr, layout);
        const auto stored = juce::JSON::toString (tile.getContent()->storeToObject());

        // A full round trip: the first tile's stored text is parsed into a second tile, which must
        // store the same text again. A property lost or changed on the way shows up as a
        // difference.
        FloatingTile again (&instrument, nullptr, juce::JSON::parse (stored));
        EXPECT_EQ (juce::JSON::toString (again.getContent()->storeToObject()), stored) << (int) withKeyboard;

        // The row: the interface its width wide from the left, the browser up to the right.
        EXPECT_EQ (layout["Content"][0]["Content"][0]["Type"].toString(), "InterfacePanel");
        EXPECT_EQ (layout["Content"][0]["Content"][1]["Type"].toString(), "PresetBrowser");

        tile.setSize (600, 400);
        // The tiles get their places from this call, so it must come after setSize() and before
        // the positions are read.
        tile.refreshRootLayout();
        auto* row = tile.getChildTile (0);
        ASSERT_NE (row, nullptr);
        ASSERT_NE (row->getChildTile (1), nullptr);
        EXPECT_EQ (row->getChildTile (0)->getX(), 0);
        // With a total width of 600, the interface keeps its 350 from the left edge and the
        // browser gets what remains, ending at 600.
        EXPECT_EQ (row->getChildTile (0)->getWidth(), 350);
        EXPECT_GE (row->getChildTile (1)->getX(), 350);
        EXPECT_EQ (row->getChildTile (1)->getRight(), 600);
        // With a keyboard the row ends above it and the keyboard reaches the bottom at 400;
        // without one the row itself reaches 400.
        if (withKeyboard)
        {
            ASSERT_NE (tile.getChildTile (1), nullptr);
            EXPECT_LE (row->getBottom(), tile.getChildTile (1)->getY());
            EXPECT_EQ (tile.getChildTile (1)->getBottom(), 400);
        }
        else
        {
            EXPECT_EQ (row->getBottom(), 400);
        }
    }
}

TEST_F (FrontendProcessorEditorTest, TheRootLayoutRestoresToTheSameJson)
{
    for (const bool withKeyboard : { false, true })
    {
        const auto layout = FrontendProcessorEditor::createRootLayout (withKeyboard);
        FloatingTile tile (&instrument, nullptr, layout);
        const auto stored = juce::JSON::toString (tile.getContent()->storeToObject());

        FloatingTile again (&instrument, nullptr, juce::JSON::parse (stored));
        EXPECT_EQ (juce::JSON::toString (again.getContent()->storeToObject()), stored) << (int) withKeyboard;

        // The keyboard tile, once its panel exists, is the keyboard's height at the bottom.
        tile.setSize (600, 400);
        tile.refreshRootLayout();
        // Picks the bottom tile: index 1 when a keyboard follows the browser, index 0 when the
        // browser is alone.
        auto* last = tile.getChildTile (withKeyboard ? 1 : 0);
        ASSERT_NE (last, nullptr);
        EXPECT_EQ (last->getBottom(), 400);

        if (withKeyboard)
        {
            EXPECT_EQ (last->getHeight(), FrontendProcessorEditor::keyboardHeight);
            EXPECT_EQ (layout["Content"][1]["Type"].toString(), "Keyboard");
        }
    }
}

namespace
{
// The layout as text, in the same form the processor stores, so that an editor's present layout
// can be compared with the stored one directly.
juce::String rootJson (FrontendProcessorEditor& editor)
{
    return juce::JSON::toString (editor.getRootTile().getContent()->storeToObject());
}
} // namespace

TEST_F (FrontendProcessorEditorTest, TheNextEditorRestoresTheLayoutTheLastOneClosedWith)
{
    // Nothing is stored until a first editor has closed, so that editor starts from the default
    // layout.
    EXPECT_TRUE (instrument.getStoredEditorLayout().isEmpty());
    juce::String closedWith;

    {
        FrontendProcessorEditor editor (instrument);
        ASSERT_NE (editor.getRootTile().getChildTile (0), nullptr);

        // A change the default layout does not have: a different size for the upper tile.
        editor.getRootTile().getChildTile (0)->getLayoutData().setCurrentSize (123.0);
        closedWith = rootJson (editor);
    }

    // The scope above has ended, and destroying the editor is what wrote this text.
    EXPECT_EQ (instrument.getStoredEditorLayout(), closedWith);

    FrontendProcessorEditor again (instrument);
    EXPECT_EQ (rootJson (again), closedWith);
    ASSERT_NE (again.getRootTile().getChildTile (0), nullptr);
    EXPECT_EQ (again.getRootTile().getChildTile (0)->getLayoutData().getCurrentSize(), 123.0);
}

TEST_F (FrontendProcessorEditorTest, AnUnknownOrBrokenStoredLayoutGivesTheDefaultLayout)
{
    juce::String defaultJson;

    {
        FrontendProcessorEditor editor (instrument);
        defaultJson = rootJson (editor);
    }

    // A layout of the right shape, to build broken variants from.
    const auto good = instrument.getStoredEditorLayout();
    // The replacements below depend on this exact spelling and would return the text unchanged
    // without it.
    ASSERT_TRUE (good.contains ("\"PresetBrowser\""));

    juce::String deep ("{\"Type\": \"Spacer\"}");

    // Wraps the spacer in 200 nested tiles. The result is valid JSON with known types, so it is
    // the depth alone that has to be turned down.
    for (int i = 0; i < 200; ++i)
        deep = "{\"Type\": \"HorizontalTile\", \"Content\": [" + deep + "]}";

    // Covers text that is empty or not JSON, a root that is no object, unknown or swapped panel
    // types, a type that is a number, content that is no array or holds a number, and nesting that
    // is too deep.
    const juce::String stored[] =
    {
        "",
        "{ not json",
        "[1, 2, 3]",
        "\"HorizontalTile\"",
        "{\"Type\": \"NoSuchPanel\"}",
        good.replace ("\"PresetBrowser\"", "\"NoSuchPanel\""),
        good.replace ("\"PresetBrowser\"", "\"Keyboard\""),
        good.replace ("\"Type\": \"PresetBrowser\"", "\"Type\": 12"),
        good.replace ("\"Content\": [", "\"Content\": [17, "),
        "{\"Type\": \"HorizontalTile\", \"Content\": {}}",
        good.replace ("\"Content\": [", "\"Content\": [123456789012345678901234567890, "),
        deep
    };

    for (const auto& s : stored)
    {
        // A replacement that matched nothing would leave a valid layout, and the row would then
        // test nothing.
        ASSERT_NE (s, good);
        // Set again in every pass, because the editor of the pass before stored its own layout
        // when it closed.
        instrument.setStoredEditorLayout (s);
        FrontendProcessorEditor editor (instrument);
        // Just the start of the text goes into the message, since the nested layout is over 8000
        // characters long.
        EXPECT_EQ (rootJson (editor), defaultJson) << s.substring (0, 80);
    }
}

TEST_F (FrontendProcessorEditorTest, OpeningAndClosingEditorsKeepsTheStoredLayoutStable)
{
    {
        FrontendProcessorEditor editor (instrument);
        ASSERT_NE (editor.getRootTile().getChildTile (0), nullptr);
        // A size the default layout does not have, so a fall back to the default would show up as
        // different text.
        editor.getRootTile().getChildTile (0)->getLayoutData().setCurrentSize (77.0);
    }

    const auto first = instrument.getStoredEditorLayout();

    // Two editors at once, then many in turn: the last one closed leaves the same text.
    {
        // Both editors read the same stored text. They close in reverse order, b before a, and
        // each one writes its layout on the way out.
        FrontendProcessorEditor a (instrument);
        FrontendProcessorEditor b (instrument);
        EXPECT_EQ (rootJson (a), first);
        EXPECT_EQ (rootJson (b), first);
    }

    // The editor is built and destroyed in each pass, so a value that drifted a little per round
    // trip would have added up after 20 of them.
    for (int i = 0; i < 20; ++i)
        FrontendProcessorEditor editor (instrument);

    EXPECT_EQ (instrument.getStoredEditorLayout(), first);
    // The count must be back at 0, or an editor that closed has not signed off from the processor.
    EXPECT_EQ (instrument.getNumActiveEditors(), 0);
}

TEST_F (FrontendProcessorEditorTest, AStoredLayoutIsKeptOnlyWhileTheInterfaceKeepsItsWidth)
{
    const auto stored = juce::JSON::toString (FrontendProcessorEditor::createRootLayout (true, true, 350));

    // chooseRootLayout() gets the stored text and the layout the editor would build by default.
    // Both have an interface 350 wide here, so the stored one is kept.
    const auto same = FrontendProcessorEditor::chooseRootLayout (stored, FrontendProcessorEditor::createRootLayout (true, true, 350));
    EXPECT_EQ (juce::JSON::toString (same), stored);

    // The stored 350 does not match 400, so the default is taken; keeping the stored layout would
    // give the interface the wrong width.
    const auto wider = FrontendProcessorEditor::createRootLayout (true, true, 400);
    EXPECT_EQ (juce::JSON::toString (FrontendProcessorEditor::chooseRootLayout (stored, wider)), juce::JSON::toString (wider));

    const auto withoutInterface = FrontendProcessorEditor::createRootLayout (true);
    EXPECT_EQ (juce::JSON::toString (FrontendProcessorEditor::chooseRootLayout (stored, withoutInterface)),
               juce::JSON::toString (withoutInterface));
}

TEST_F (FrontendProcessorEditorTest, AScriptThatShowsTheStatesItselfLeavesTheEditorWithoutOverlay)
{
    // Has to be set before the editor is built, because the editor decides on its overlay then.
    instrument.setUseDefaultOverlay (false);
    FrontendProcessorEditor editor (instrument);

    EXPECT_EQ (editor.getOverlay(), nullptr);
}

TEST_F (FrontendProcessorEditorTest, TheDebugLoggerBarShowsWhileLogging)
{
    double clock = 0.0;
    const juce::TemporaryFile logFolder;
    auto& logger = instrument.getDebugLogger();
    // The test's own environment keeps the log in the temporary folder and takes its time from
    // clock.
    logger.setEnvironment (std::make_unique<testing::LoggerTestEnvironment> (logFolder.getFile(), clock));

    FrontendProcessorEditor editor (instrument);
    auto& bar = editor.getDebugLoggerComponent();

    EXPECT_EQ (bar.getParentComponent(), &editor);
    EXPECT_FALSE (bar.isVisible());

    logger.startLogging();
    // The bar appears as soon as logging starts, without the message loop. It takes the bottom of
    // the editor, and the root tile shrinks to end where the bar begins.
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getBottom(), editor.getHeight());
    EXPECT_EQ (bar.getY(), editor.getRootTile().getBottom());

    logger.stopLogging();
    EXPECT_FALSE (bar.isVisible());

    logFolder.getFile().deleteRecursively();
}

TEST_F (FrontendProcessorEditorTest, APresetLoadMovesTheKeyboardToTheStatesLowestKey)
{
    FrontendProcessorEditor editor (instrument);

    // Keys so wide that the keyboard can start anywhere and still fill its width.
    editor.getKeyboard().setKeyWidth (100.0f);
    // If the keyboard started at 60 already, the check at the end would pass without anything
    // having moved.
    ASSERT_NE (editor.getKeyboard().getLowestVisibleKey(), 60);

    // This changes just the keyboard state; the preset message after it makes the editor's
    // keyboard take the value over, within the call itself.
    instrument.getKeyboardState().setLowestKeyToDisplay (60);
    instrument.getLockFreeDispatcher().sendPresetLoadedMessage();

    EXPECT_EQ (editor.getKeyboard().getLowestVisibleKey(), 60);
}

TEST_F (FrontendProcessorEditorTest, MissingSamplesWithoutTheirFolderAreReportedAsNotInstalled)
{
    embedSampleMap();
    checkWithMissingSample();
    // This is what makes the difference to the test below: a missing sample without a sample
    // folder counts as not installed.
    ASSERT_FALSE (FrontendHandler::getSampleLocation().isDirectory());

    EXPECT_EQ (stateAfterOpening(), OverlayMessageBroadcaster::SamplesNotInstalled);
}

TEST_F (FrontendProcessorEditorTest, MissingSamplesInTheirFolderAreReportedAsNotFound)
{
    embedSampleMap();
    // The folder exists but lacks the sample, so the samples were installed and one of them can't
    // be found.
    ASSERT_TRUE (FrontendHandler::getSampleLocation().createDirectory());
    checkWithMissingSample();

    // Replaced, so that only the editor's check can report it.
    instrument.setOverlayMessage (OverlayMessageBroadcaster::CustomInformation);

    EXPECT_EQ (stateAfterOpening(), OverlayMessageBroadcaster::SamplesNotFound);
}

TEST_F (FrontendProcessorEditorTest, SamplesFoundMissingDuringTheSessionAreCheckedAgainAtTheNextStart)
{
    {
        // A processor of its own, so that the session has ended before the settings file is read.
        FrontendProcessor session { juce::ValueTree() };

        // The last start skipped the check: the stored flag said the samples were there.
        session.setAllSamplesFound (true);

        embedSampleMap (session);
        checkWithMissingSample (session);
    }

    const auto stored = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
    ASSERT_NE (stored, nullptr);
    // The fallback is true, so an attribute that was never written fails the test just like a
    // wrong one.
    EXPECT_FALSE (stored->getBoolAttribute (GlobalSettingManager::samplesFoundAttribute, true));
}

TEST_F (FrontendProcessorEditorTest, NoSampleStateWhenNothingIsMissingOrTheSamplesWereInstalled)
{
    // Sample maps whose samples are all there need no sample folder.
    embedSampleMap();
    // No finder is set here, so the real check runs, and the embedded map has no samples that
    // could be missing.
    getFrontendHandler().checkSampleReferences (true);
    ASSERT_FALSE (FrontendHandler::getSampleLocation().isDirectory());
    // 0 means that no state was sent: the absent sample folder alone is no reason to report
    // anything.
    EXPECT_EQ (stateAfterOpening(), 0);

    checkWithMissingSample();
    // Replaces the state the check has just sent, so a sample state seen at the end would have to
    // come from the editor.
    instrument.setOverlayMessage (OverlayMessageBroadcaster::CustomInformation);
    // Marks the samples as installed after the failed check; the editor must then leave the
    // message alone.
    instrument.setAllSamplesFound (true);
    EXPECT_EQ (stateAfterOpening(), OverlayMessageBroadcaster::CustomInformation);
}

} // namespace orvo
