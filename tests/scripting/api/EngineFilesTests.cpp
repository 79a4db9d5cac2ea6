#include "CoreApiScript.h"

#include "scripting/api/Engine.h"

#include "engine/foundation/compression/ZCompressor.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "tests/support/MessageLoop.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

namespace orvo
{
namespace
{

/** An instrument whose application-data folder (with its user presets) is a fresh one. */
struct EngineFiles  : public ::testing::Test
{
    juce::File getPresetFolder()
    {
        return mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    CoreApiScript script { &mc };
};

TEST_F (EngineFiles, DumpAndLoadJSONUseTheUserPresetFolderForRelativeNames)
{
    const auto presets = getPresetFolder();
    ASSERT_TRUE (presets.createDirectory());

    EXPECT_EQ (script.run ("Engine.dumpAsJSON({a: [1, 2], b: \"x\"}, \"data.json\");"
                           "var back = Engine.loadFromJSON(\"data.json\"); Console.print(back.a[1] + back.b);"), "2x");
    EXPECT_TRUE (presets.getChildFile ("data.json").existsAsFile());

    const auto absolute = folder.companyFolder.getChildFile ("elsewhere.json");
    EXPECT_EQ (script.run ("Engine.dumpAsJSON({k: 5}, \"" + absolute.getFullPathName() + "\");"
                           "Console.print(Engine.loadFromJSON(\"" + absolute.getFullPathName() + "\").k);"), "5");

    EXPECT_EQ (script.run ("Engine.dumpAsJSON([1, 2], \"array.json\"); Engine.dumpAsJSON(5, \"number.json\");"), "");
    EXPECT_FALSE (presets.getChildFile ("array.json").exists());
    EXPECT_FALSE (presets.getChildFile ("number.json").exists());

    EXPECT_EQ (script.run ("Console.print(typeof Engine.loadFromJSON(\"missing.json\"));"), "void");

    // Runaway nesting in a file is refused instead of overflowing the stack.
    presets.getChildFile ("deep.json").replaceWithText (juce::String::repeatedString ("[", 100000));
    EXPECT_EQ (script.run ("Console.print(typeof Engine.loadFromJSON(\"deep.json\"));"), "void");
}

TEST_F (EngineFiles, JsonExportsOfValuesThatHoldThemselvesGiveAScriptErrorNotACrash)
{
    const auto presets = getPresetFolder();
    ASSERT_TRUE (presets.createDirectory());

    // Each case cuts its cycle afterwards, or the reference counts keep it alive.
    struct Case { const char* code; const char* cut; };

    const Case cases[] = {
        { "var o = {}; o.me = o; Engine.dumpAsJSON(o, \"self.json\");", "o.me = 0;" },
        { "var o = {x: []}; o.x.push(o); Console.print(Engine.compressJSON(o));", "o.x = 0;" },
        { "var o = {}; for (i = 0; i < 10000; i++) o = {x: o}; Engine.dumpAsJSON(o, \"deep.json\");", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (script.run (c.code).contains ("The value ")) << c.code;
        script.run (c.cut);
    }

    EXPECT_FALSE (presets.getChildFile ("self.json").exists());
    EXPECT_FALSE (presets.getChildFile ("deep.json").exists());
}

TEST_F (EngineFiles, UserPresetListHasRelativePathsWithoutExtension)
{
    const auto presets = getPresetFolder();
    presets.getChildFile ("Bank/Lead.preset").create();
    presets.getChildFile ("Bank/Sub/Pad.preset").create();
    presets.getChildFile ("Init.preset").create();
    presets.getChildFile ("notes.txt").create();

    EXPECT_EQ (script.run ("Console.print(Engine.getUserPresetList().join(\",\"));"), "Bank/Lead,Bank/Sub/Pad,Init");
}

// A relative path loads the preset below the preset folder (nothing for one that is missing or
// leaves it); next and previous step through every preset and wrap, or stay among the current
// preset's folder, which a single preset leaves as it is; a name saves a sibling of the current
// preset 300 ms later, and a name that would leave its folder saves nothing.
TEST_F (EngineFiles, UserPresetsLoadByPathStepThroughTheListAndSaveByName)
{
    const auto presets = getPresetFolder();

    for (const auto* name : { "A", "B", "Bank/C" })
    {
        const auto file = presets.getChildFile (juce::String (name) + ".preset");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (UserPresetHelpers::saveUserPreset (mc.getMainSynthChain(), file, false).wasOk()) << name;
    }

    auto& handler = mc.getUserPresetHandler();
    const auto current = [&] { return handler.getCurrentPresetFile().getRelativePathFrom (presets).replace ("\\", "/"); };

    struct Case { const char* call; const char* current; };

    const Case cases[] = {
        { "Engine.loadUserPreset (\"Bank/C\");",        "Bank/C.preset" },
        { "Engine.loadUserPreset (\"Missing\");",       "Bank/C.preset" },
        { "Engine.loadUserPreset (\"../Outside\");",    "Bank/C.preset" },
        { "Engine.loadNextUserPreset (true);",          "Bank/C.preset" },
        { "Engine.loadPreviousUserPreset (true);",      "Bank/C.preset" },
        { "Engine.loadUserPreset (\"A\");",             "A.preset" },
        { "Engine.loadNextUserPreset (true);",          "B.preset" },
        { "Engine.loadNextUserPreset (true);",          "A.preset" },
        { "Engine.loadPreviousUserPreset (true);",      "B.preset" },
    };

    presets.getParentDirectory().getChildFile ("Outside.preset").replaceWithText ("<Preset/>");

    for (const auto& c : cases)
    {
        EXPECT_EQ (script.run (c.call), "") << c.call;
        EXPECT_EQ (current(), c.current) << c.call;
    }

    // Without staying in the folder every preset takes its turn, and the list wraps.
    juce::StringArray visited;

    for (int i = 0; i < 3; ++i)
    {
        script.run ("Engine.loadNextUserPreset (false);");
        visited.addIfNotAlreadyThere (current());
    }

    EXPECT_EQ (visited.size(), 3) << visited.joinIntoString (", ");
    EXPECT_EQ (current(), "B.preset");

    script.run ("Engine.loadPreviousUserPreset (false);");
    EXPECT_EQ (current(), visited[1]);

    script.run ("Engine.loadUserPreset (\"A\");");
    EXPECT_EQ (script.run ("Engine.saveUserPreset (\"Saved\"); Engine.saveUserPreset (\"../Escaped\");"), "");
    EXPECT_FALSE (presets.getChildFile ("Saved.preset").existsAsFile()) << "the save waits";

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return presets.getChildFile ("Saved.preset").existsAsFile(); }));
    EXPECT_FALSE (presets.getParentDirectory().getChildFile ("Escaped.preset").existsAsFile());
}

TEST_F (EngineFiles, PreloadMessageIsStoredInTheSampleManager)
{
    EXPECT_EQ (script.run ("Engine.setPreloadMessage(\"Loading strings\"); Console.print(Engine.getPreloadMessage());"), "Loading strings");
    EXPECT_EQ (mc.getSampleManager().getCurrentPreloadMessage(), "Loading strings");
}

TEST (EngineApi, DecodeBase64ValueTreeReadsPlainAndCompressedTrees)
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("Name", "Init", nullptr);
    tree.appendChild (juce::ValueTree ("Child"), nullptr);

    juce::MemoryOutputStream plain;
    tree.writeToStream (plain);
    const auto plainBlock = plain.getMemoryBlock();

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock compressed;
    ASSERT_TRUE (compressor.compress (plainBlock, compressed).wasOk());

    for (const auto& block : { plainBlock, compressed })
    {
        const auto xml = ScriptingApi::Engine::decodeBase64ValueTree (block.toBase64Encoding());
        const auto back = juce::ValueTree::fromXml (xml);
        EXPECT_TRUE (back.isEquivalentTo (tree)) << xml;
    }

    EXPECT_EQ (ScriptingApi::Engine::decodeBase64ValueTree ("garbage"), "");
    EXPECT_EQ (ScriptingApi::Engine::decodeBase64ValueTree (juce::MemoryBlock ("abc", 3).toBase64Encoding()), "");

    CoreApiScript script;
    EXPECT_EQ (script.run ("Console.print(Engine.decodeBase64ValueTree(\"" + plainBlock.toBase64Encoding() + "\").indexOf(\"Preset\") > 0);"), "1");
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST_F (EngineFiles, ErrorMessagesSetTheOverlayAndACriticalOneStays)
{
    EXPECT_EQ (script.run ("Engine.showMessage(\"Hello\");"), "");
    EXPECT_EQ (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomInformation);
    EXPECT_EQ (script.run ("Engine.showErrorMessage(\"Soft\", false);"), "");
    EXPECT_EQ (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_EQ (script.run ("Engine.showErrorMessage(\"Hard\", true); Engine.showMessage(\"Later\");"), "");
    EXPECT_EQ (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    EXPECT_EQ (mc.getCurrentOverlayMessage(), "Hard");
}

TEST_F (EngineFiles, FrontendMacrosAreNamedFromTheListAndDisabledByAnythingElse)
{
    EXPECT_EQ (script.run ("Engine.setFrontendMacros([\"Cutoff\", \"Drive\"]);"
                           "Console.print(Engine.getMacroName(1) + \",\" + Engine.getMacroName(2) + \",\" + Engine.getMacroName(3) + \".\");"),
               "Cutoff,Drive,.");
    EXPECT_TRUE (mc.getMacroManager().areMacrosEnabled());

    EXPECT_EQ (script.run ("Engine.setFrontendMacros(5);"), "");
    EXPECT_FALSE (mc.getMacroManager().areMacrosEnabled());
    EXPECT_EQ (script.run ("Engine.setFrontendMacros([]);"), "");
    EXPECT_FALSE (mc.getMacroManager().areMacrosEnabled());
}

TEST_F (EngineFiles, ModuleStatesAreAddedByIdReplacedAndCleared)
{
    auto& states = mc.getModuleStateManager();

    EXPECT_EQ (script.run ("Engine.addModuleStateToUserPreset(\"Master Chain\");"), "");
    EXPECT_EQ (states.getNumModuleStates(), 1);
    EXPECT_TRUE (states.containsModule ("Master Chain"));

    EXPECT_EQ (script.run ("Engine.addModuleStateToUserPreset({ID: \"Master Chain\"});"
                           "Engine.addModuleStateToUserPreset(\"No Such Module\"); Engine.addModuleStateToUserPreset({});"), "");
    EXPECT_EQ (states.getNumModuleStates(), 1);
    EXPECT_EQ (script.errors, juce::StringArray ({ "Can't find processor No Such Module", "Invalid ID" }));

    EXPECT_EQ (script.run ("Engine.addModuleStateToUserPreset(\"\");"), "");
    EXPECT_EQ (states.getNumModuleStates(), 0);
}

TEST_F (EngineFiles, ControllerUsedByAutomationGivesThePositionOfTheLearnedEntry)
{
    auto* handler = mc.getMacroManager().getMidiControlAutomationHandler();
    handler->prepareMidiLearn (mc.getMainSynthChain(), ModulatorSynth::Balance, { 0.0, 1.0 }, {}, -1);
    handler->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 1 }, juce::dontSendNotification);

    EXPECT_EQ (script.run ("Console.print(Engine.isControllerUsedByAutomation(1));"), "0");
    EXPECT_EQ (script.run ("Console.print(Engine.isControllerUsedByAutomation(2));"), "-1");
    EXPECT_EQ (script.run ("Console.print(Engine.isControllerUsedByAutomation([1, 1]));"), "0");
}

TEST_F (EngineFiles, ClearingMidiLearnDropsEveryLearnedController)
{
    auto* handler = mc.getMacroManager().getMidiControlAutomationHandler();

    for (int cc : { 1, 7 })
    {
        handler->prepareMidiLearn (mc.getMainSynthChain(), ModulatorSynth::Balance, { 0.0, 1.0 }, {}, -1);
        handler->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, cc }, juce::dontSendNotification);
    }

    ASSERT_EQ (handler->getNumAssignments(), 2);

    EXPECT_EQ (script.run ("Settings.clearMidiLearn(); Console.print(Engine.isControllerUsedByAutomation(7));"), "-1");
    EXPECT_EQ (handler->getNumAssignments(), 0);
}

} // namespace
} // namespace orvo
