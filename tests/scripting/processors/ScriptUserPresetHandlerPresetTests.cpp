#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "scripting/api/ScriptUserPresetHandler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

const juce::File presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Handler Test.preset");

/** A preset whose interface part gives the script's knob "K" the value. */
juce::ValueTree makePreset (ScriptProcessorInstrument& s, double knobValue)
{
    auto content = s.script->exportInterfaceContent().createCopy();
    content.setProperty ("Processor", s.script->getId(), nullptr);

    for (auto child : content)
        if (child.getProperty ("id").toString() == "K")
            child.setProperty ("value", knobValue, nullptr);

    juce::ValueTree preset ("Preset");
    preset.addChild (content, -1, nullptr);
    return preset;
}

juce::String waitForLog (ScriptProcessorInstrument& s, int numEntries)
{
    testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("log.length") >= numEntries; }, 5000);
    return s.evaluateLocked ("log.join ('|')").toString();
}

juce::StringArray consoleLines (MainController& mc)
{
    juce::StringArray lines;

    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        lines.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    return lines;
}

/** Runs statements in the script's engine. */
void run (ScriptProcessorInstrument& s, const juce::String& code)
{
    const auto r = s.script->getScriptEngine()->execute (code);
    EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
}

const char* interfaceScript = R"(
    Content.makeFrontInterface (600, 400);
    const var k = Content.addKnob ("K", 0, 0);
    const var uph = Engine.createUserPresetHandler();
    var log = [];
)";

} // namespace

// The pre-load function runs before the preset's values arrive, the post-load one after
// them; both get the preset file's path.
TEST (ScriptUserPresetHandlerPresets, ALoadCallsThePreFunctionBeforeAndThePostFunctionAfterTheValuesArrive)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        uph.setPreCallback (function (f) { log.push ("pre " + f + " " + k.getValue()); });
        uph.setPostCallback (function (f) { log.push ("post " + f + " " + k.getValue()); });
    )")).r.wasOk());

    s.evaluate ("k.setValue (0.25)");
    const auto preset = makePreset (s, 0.75);
    s.instrument.getUserPresetHandler().loadUserPresetFromTree (preset, {}, presetFile, false);

    const auto path = presetFile.getFullPathName();
    EXPECT_EQ (waitForLog (s, 2), "pre " + path + " 0.25|post " + path + " 0.75");
}

// A save tells the post-save function the saved file; a load does not call it, nor a save
// the load functions.
TEST (ScriptUserPresetHandlerPresets, ASaveCallsOnlyThePostSaveFunctionWithTheSavedFile)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        uph.setPreCallback (function (f) { log.push ("pre"); });
        uph.setPostCallback (function (f) { log.push ("post"); });
        uph.setPostSaveCallback (function (f) { log.push ("saved " + f); });
    )")).r.wasOk());

    auto& presets = s.instrument.getUserPresetHandler();
    presets.setCurrentPresetFile (presetFile);
    presets.sendPresetSavedMessage();

    EXPECT_EQ (waitForLog (s, 1), "saved " + presetFile.getFullPathName());
    testing::runMessageLoopFor (100);
    EXPECT_EQ ((int) s.evaluateLocked ("log.length"), 1);
}

// A recompile leaves the functions of the old engine behind: the next load reaches only the
// new script's functions.
TEST (ScriptUserPresetHandlerPresets, ARecompiledScriptsOldFunctionsHearNoMoreLoads)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        uph.setPostCallback (function (f) { log.push ("post"); });
    )");

    ASSERT_TRUE (s.compile (script).r.wasOk());
    ASSERT_TRUE (s.compile (script).r.wasOk());

    s.instrument.getUserPresetHandler().loadUserPresetFromTree (makePreset (s, 0.5), {}, presetFile, false);
    EXPECT_EQ (waitForLog (s, 1), "post");
    testing::runMessageLoopFor (150);
    EXPECT_EQ ((int) s.evaluateLocked ("log.length"), 1);
}

// With the custom model the save function's object is what a preset stores, and a load hands
// the stored object to the load function instead of setting the components.
TEST (ScriptUserPresetHandlerPresets, TheCustomModelStoresTheSaveFunctionsObjectAndLoadsItThroughTheLoadFunction)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        var state = { "Cutoff": 0.5, "Mode": "Wide" };
        uph.setUseCustomUserPresetModel (function (data) { log.push (data.Cutoff + " " + data.Mode); state = data; },
                                         function (name) { return state; }, true);
    )")).r.wasOk());

    auto& presets = s.instrument.getUserPresetHandler();
    ASSERT_TRUE (presets.isUsingCustomDataModel());
    EXPECT_TRUE (presets.isUsingPersistentObject());

    auto* manager = presets.getCustomStateManager();
    ASSERT_NE (manager, nullptr);

    juce::ValueTree preset ("Preset");
    manager->saveToPreset (preset);
    const auto stored = preset.getChildWithName ("CustomJSON");
    ASSERT_TRUE (stored.isValid()) << preset.toXmlString();
    EXPECT_TRUE (stored.toXmlString().contains ("Wide")) << stored.toXmlString();

    s.evaluateLocked (R"(state = { "Cutoff": 0.9, "Mode": "Narrow" };)");
    presets.loadUserPresetFromTree (preset, {}, presetFile, false);

    EXPECT_EQ (waitForLog (s, 1), "0.5 Wide");
}

// Custom automation slots need the custom model; with it the list is installed in order,
// and a slot that cannot be built is an error that installs nothing.
TEST (ScriptUserPresetHandlerPresets, SettingCustomAutomationNeedsTheCustomModelAndRefusesABrokenSlot)
{
    struct Case { const char* name; bool customModel; const char* list; const char* error; const char* ids; };

    const Case cases[] = {
        { "no custom model", false, R"([{"ID": "Cutoff", "connections": []}])",
          "you need to enable setUseCustomDataModel() before calling this method", "" },
        { "two slots", true, R"([{"ID": "Cutoff", "connections": []}, {"ID": "Drive", "min": 0, "max": 10, "connections": []}])",
          nullptr, "Cutoff,Drive" },
        { "slot without connections", true, R"([{"ID": "Cutoff", "connections": []}, {"ID": "Drive"}])",
          "Drive: No connections", "" },
        { "meta connection to a later slot", true,
          R"([{"ID": "Cutoff", "connections": [{"automationId": "Drive"}]}, {"ID": "Drive", "connections": []}])",
          "Cutoff: Can't find automation ID for meta automation: Drive", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptProcessorInstrument s;
        s.instrument.getUserPresetHandler().setUseCustomUserPresetModel (c.customModel, false);

        const auto r = s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript)
                                                                         + "uph.setCustomAutomation (" + c.list + ");")).r;

        if (c.error != nullptr)
        {
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains (c.error)) << r.getErrorMessage();
        }
        else
        {
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        EXPECT_EQ (s.instrument.getUserPresetHandler().getCustomAutomationIds().joinIntoString (","), juce::String (c.ids));
    }
}

namespace
{
/** A host parameter of a kind and source index, as the plug-in builds them. */
struct KindParameter  : public juce::AudioParameterFloat,
                        public OrvoPluginParameterBase
{
    KindParameter (MainController* mc, int index, int kindToUse, int sourceIndex)
        : juce::AudioParameterFloat (juce::ParameterID ("p" + juce::String (index), 1), "p", 0.0f, 1.0f, 0.0f),
          OrvoPluginParameterBase (mc, *this, index),
          kind (kindToUse), source (sourceIndex)
    {
    }

    int getParameterKind() const override                               { return kind; }
    juce::NormalisableRange<float> getRange() const override            { return {}; }
    int getSourceIndex() const override                                 { return source; }
    ValueToTextConverter getValueToTextConverter() const override       { return {}; }
    juce::String getFullName() const override                           { return "p"; }
    juce::String getGroupName() const override                          { return {}; }
    float getNormalisedValue() const override                           { return 0.0f; }

    const int kind, source;
};

/** Writes down the host's gesture messages as "+index" and "-index". */
struct GestureLog  : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override  { entries.add ("+" + juce::String (i)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override    { entries.add ("-" + juce::String (i)); }

    juce::StringArray entries;
};
} // namespace

// A gesture reaches the host parameter of the kind (1 custom automation, 2 interface
// component) with that index, or the index of the named slot or component; without such a
// parameter the answer is false and the host hears nothing.
TEST (ScriptUserPresetHandlerPresets, AParameterGestureReachesTheHostParameterOfThatKindAndIndex)
{
    struct Case { const char* call; bool expected; const char* heard; };

    const Case cases[] = {
        { "uph.sendParameterGesture (1, 1, true)", true, "+0" },
        { "uph.sendParameterGesture (1, \"Drive\", false)", true, "-0" },
        { "uph.sendParameterGesture (1, 0, true)", true, "+2" },
        { "uph.sendParameterGesture (2, \"K\", true)", true, "+1" },
        { "uph.sendParameterGesture (2, 0, false)", true, "-1" },
        { "uph.sendParameterGesture (1, 5, true)", false, "" },
        { "uph.sendParameterGesture (2, \"Missing\", true)", false, "" },
        { "uph.sendParameterGesture (3, 0, true)", false, "" },
    };

    ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        uph.setCustomAutomation ([{"ID": "Cutoff", "connections": []}, {"ID": "Drive", "connections": []}]);
    )")).r.wasOk());

    // Host parameter 0 is the slot "Drive", 1 the knob, 2 the slot "Cutoff".
    s.instrument.addParameter (new KindParameter (&s.instrument, 0, OrvoPluginParameterBase::customAutomationKind, 1));
    s.instrument.addParameter (new KindParameter (&s.instrument, 1, OrvoPluginParameterBase::scriptedControlKind, 0));
    s.instrument.addParameter (new KindParameter (&s.instrument, 2, OrvoPluginParameterBase::customAutomationKind, 0));

    GestureLog log;
    s.instrument.addListener (&log);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        log.entries.clear();
        EXPECT_EQ ((bool) s.evaluate (c.call), c.expected);
        EXPECT_EQ (log.entries.joinIntoString (","), juce::String (c.heard));
    }

    s.instrument.removeListener (&log);

    // The parameters go while the controller they listen to still exists.
    s.instrument.setParameterTree ({});
}

// An automation id names its slot's index exactly; with the custom model off no slot counts.
TEST (ScriptUserPresetHandlerPresets, TheAutomationIndexIsTheSlotWithExactlyThatIdWhileTheCustomModelIsOn)
{
    ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (interfaceScript)).r.wasOk());
    EXPECT_EQ ((int) s.evaluate ("uph.getAutomationIndex (\"Drive\")"), -1);

    presets.setUseCustomUserPresetModel (true, false);
    run (s, R"(uph.setCustomAutomation ([{"ID": "Cutoff", "connections": []}, {"ID": "Drive", "connections": []}]);)");

    struct Case { const char* id; int index; };
    const Case cases[] = { { "Cutoff", 0 }, { "Drive", 1 }, { "drive", -1 }, { "Driv", -1 }, { "Drive ", -1 }, { "", -1 } };

    for (const auto& c : cases)
        EXPECT_EQ ((int) s.evaluate (juce::String ("uph.getAutomationIndex (\"") + c.id + "\")"), c.index) << c.id;

    // The slots stay while the model is switched off, but no longer count.
    presets.setUseCustomUserPresetModel (false, false);
    ASSERT_EQ (presets.getCustomAutomationIndex ("Drive"), 1);
    EXPECT_EQ ((int) s.evaluate ("uph.getAutomationIndex (\"Drive\")"), -1);
}

// The sort function installed by the script orders the plug-in parameters.
TEST (ScriptUserPresetHandlerPresets, TheScriptsSortFunctionOrdersThePluginParameters)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        uph.setPluginParameterSortFunction (function (a, b) { return b.parameterIndex - a.parameterIndex; });
    )")).r.wasOk());

    KindParameter first (&s.instrument, 0, OrvoPluginParameterBase::customAutomationKind, 0);
    KindParameter second (&s.instrument, 1, OrvoPluginParameterBase::customAutomationKind, 1);

    const auto compare = s.instrument.getUserPresetHandler().getPluginParameterSortFunction();
    ASSERT_TRUE (compare != nullptr);
    EXPECT_GT (compare (&first, &second), 0);
    EXPECT_LT (compare (&second, &first), 0);
}

// Values in the form createObjectForSaveInPresetComponents gives (an object for one saved
// component, a list for more), changed and handed back, restore the components as a preset
// load does; components a preset does not save stay as they are.
TEST (ScriptUserPresetHandlerPresets, UpdatingSaveInPresetComponentsRestoresTheirValuesAsALoadDoes)
{
    struct Case { const char* name; bool secondSaved; const char* wrap; };

    const Case cases[] = {
        { "one saved component", false, "v" },
        { "two saved components", true, "v" },
        { "held as the Content of an object", true, "{ \"Content\": v }" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
            const var n = Content.addKnob ("N", 0, 50);
            n.set ("saveInPreset", )" + juce::String (c.secondSaved ? "true" : "false") + R"();
            var v = [];
        )")).r.wasOk());

        run (s, "k.setValue (0.25); n.setValue (0.5);");
        const auto saved = juce::JSON::toString (s.evaluate ("uph.createObjectForSaveInPresetComponents()"), true);
        ASSERT_TRUE (saved.contains ("0.25")) << saved;
        run (s, "v = " + saved.replace ("0.25", "0.75").replace ("0.5", "0.125") + ";");

        run (s, "k.setValue (0.1); n.setValue (0.6);");
        run (s, juce::String ("uph.updateSaveInPresetComponents (") + c.wrap + ");");

        EXPECT_NEAR ((double) s.evaluate ("k.getValue()"), 0.75, 1.0e-6);
        EXPECT_NEAR ((double) s.evaluate ("n.getValue()"), c.secondSaved ? 0.125 : 0.6, 1.0e-6);
    }
}

// Values that hold themselves, directly or further down, are restored as far as they go:
// the loop is cut instead of being followed until the stack runs out, and the saved
// component still takes its value.
TEST (ScriptUserPresetHandlerPresets, UpdatingSaveInPresetComponentsWithValuesThatHoldThemselvesEndsTheLoop)
{
    // Each case also says how to undo its loop, so that the script's values can be freed.
    struct Case { const char* name; const char* build; const char* unbuild; };

    const Case cases[] = {
        { "an object holding itself", "v.self = v;", "v.self = 0;" },
        { "a component holding itself", "v.Control.self = v.Control;", "v.Control.self = 0;" },
        { "a list in a component holding the outer object", "v.Control.inner = [v];", "v.Control.inner = 0;" },
        { "a list holding itself", "v.Control.list = []; v.Control.list.push (v.Control.list);", "v.Control.list[0] = 0;" },
        { "the Content of an object that a component holds", "w = { \"Content\": v }; v.Control.up = w; v = w;", "v.Content.Control.up = 0;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
            var v = [];
            var w = {};
        )")).r.wasOk());

        run (s, "k.setValue (0.25);");
        const auto saved = juce::JSON::toString (s.evaluate ("uph.createObjectForSaveInPresetComponents()"), true);
        run (s, "v = " + saved.replace ("0.25", "0.75") + ";");
        run (s, c.build);
        run (s, "k.setValue (0.1);");

        const auto r = s.script->getScriptEngine()->execute ("uph.updateSaveInPresetComponents (v);");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_NEAR ((double) s.evaluate ("k.getValue()"), 0.75, 1.0e-6);
        run (s, c.unbuild);
    }
}

// A value nested far deeper than any saved component is restored down to a depth that no
// stored state reaches: the conversion stops there instead of running out of stack or time.
TEST (ScriptUserPresetHandlerPresets, UpdatingSaveInPresetComponentsWithAVeryDeepValueKeepsTheStack)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        var v = [];
        var deep = [];
        var i = 0;
    )")).r.wasOk());

    run (s, "k.setValue (0.25);");
    const auto saved = juce::JSON::toString (s.evaluate ("uph.createObjectForSaveInPresetComponents()"), true);
    run (s, "v = " + saved.replace ("0.25", "0.75") + ";");
    // Deep enough to pass the cut many times over, shallow enough for the value's own release
    // (a chain of nested lists is freed recursively) to fit the stack of a sanitizer build.
    run (s, "for (i = 0; i < 5000; i++) deep = [deep]; v.Control.deep = deep;");
    run (s, "k.setValue (0.1);");

    // Followed all the way down, the restore took minutes: a bound far above the cut one's
    // fraction of a second.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto r = s.script->getScriptEngine()->execute ("uph.updateSaveInPresetComponents (v);");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 30000.0);

    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_NEAR ((double) s.evaluate ("k.getValue()"), 0.75, 1.0e-6);
}

// The test writes both parts of its report; a custom model whose save does not give back
// what its load received is reported as a failure.
TEST (ScriptUserPresetHandlerPresets, RunTestReportsTheCustomDataAndTheComponentsPersistency)
{
    struct Case { const char* name; const char* load; bool consistent; };

    const Case cases[] = {
        { "a model that keeps its data", "function (data) { state = data; }", true },
        { "a model that loses its data", "function (data) { state = { \"Cutoff\": 0 }; }", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
            var state = { "Cutoff": 0.5 };
            uph.setUseCustomUserPresetModel ()" + c.load + R"(, function (name) { return state; }, false);
        )")).r.wasOk());

        consoleLines (s.instrument);     // drains what the compile wrote
        run (s, "k.setValue (0.3); uph.runTest();");

        const auto lines = consoleLines (s.instrument);
        const auto text = lines.joinIntoString ("\n");
        EXPECT_TRUE (lines.contains ("Test custom data consistency...")) << text;
        EXPECT_TRUE (lines.contains ("Testing persistency of connected components...")) << text;
        EXPECT_EQ (text.contains ("FAIL"), ! c.consistent) << text;
        EXPECT_NEAR ((double) s.evaluate ("k.getValue()"), 0.3, 1.0e-6);
    }
}

// The report ends with its four counts: all components, the ones stored in presets (a knob is
// by default, a button told not to is not), the custom automation slots and the module states.
TEST (ScriptUserPresetHandlerPresets, RunTestEndsWithTheComponentPresetAutomationAndModuleCounts)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (interfaceScript) + R"(
        const var k2 = Content.addKnob ("K2", 0, 50);
        const var b = Content.addButton ("B", 0, 100);
        b.set ("saveInPreset", false);
        Engine.addModuleStateToUserPreset ("Sine");
    )")).r.wasOk());

    consoleLines (s.instrument);     // drains what the compile wrote
    run (s, "uph.runTest();");

    const auto text = consoleLines (s.instrument).joinIntoString ("\n");

    for (const auto* line : { "allComponents: 3", "saveInPreset: 2", "automationID: 0", "moduleStates: 1" })
        EXPECT_TRUE (text.contains (line)) << line << "\n" << text;

    auto* handler = dynamic_cast<ScriptUserPresetHandler*> (s.evaluate ("uph").getObject());
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTestCount ("allComponents"), "3");
    EXPECT_EQ (handler->getTestCount ("other"), "unknown");
}

} // namespace orvo
