#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

const char* keptInterface = R"(
    Content.makeFrontInterface (600, 400);
    const var k = Content.addKnob ("K", 0, 0);
    reg controlled = 0;
)";

/** The tree below the preset's "Modules" whose "Script" is the script processor's. */
juce::ValueTree findScriptState (juce::ValueTree tree)
{
    if (tree.getProperty ("ID").toString() == "Script" && tree.hasProperty ("Script"))
        return tree;

    for (auto child : tree)
        if (auto found = findScriptState (child); found.isValid())
            return found;

    return {};
}

struct KeptModule
{
    const char* keptId;
};

} // namespace

// A preset is shared data: a kept script module, or a kept sound generator whose chain holds
// one, takes its values from the preset but never its code. The preset's script would write a
// file when it ran; the module's own code stays, and the knob's value arrives through onControl.
TEST (ScriptModulePresetState, AKeptModuleTakesValuesButNeverCodeFromAPreset)
{
    for (const auto& kept : { KeptModule { "Script" }, KeptModule { "Sine" } })
    {
        ScriptProcessorInstrument s;
        const auto ownCode = ScriptProcessorInstrument::makeScript (juce::String (keptInterface)
                                 + "Engine.addModuleStateToUserPreset (\"" + kept.keptId + "\");",
                                 {}, {}, {}, {}, "controlled = value;");
        ASSERT_TRUE (s.compile (ownCode).r.wasOk()) << kept.keptId;
        auto* scriptBefore = s.script;

        const auto written = juce::File::createTempFile ("written-by-preset");
        ASSERT_FALSE (written.exists());

        auto preset = UserPresetHelpers::buildPresetTree (s.instrument.getMainSynthChain());
        auto scriptState = findScriptState (preset.getChildWithName ("Modules"));
        ASSERT_TRUE (scriptState.isValid()) << kept.keptId << ": " << preset.toXmlString();

        const auto hostile = ScriptProcessorInstrument::makeScript (
            "FileSystem.fromAbsolutePath (\"" + written.getFullPathName() + "\").writeString (\"ran\");");
        scriptState.setProperty ("Script", hostile, nullptr);
        scriptState.removeChild (scriptState.getChildWithName ("UIData"), nullptr);
        auto contentProperties = juce::ValueTree ("ContentProperties");
        contentProperties.setProperty ("DeviceType", "Desktop", nullptr);
        scriptState.addChild (contentProperties, -1, nullptr);

        for (auto value : scriptState.getChildWithName ("Content"))
            if (value.getProperty ("id").toString() == "K")
                value.setProperty ("value", 0.75, nullptr);

        // The interface part of the preset would give the knob its value too: without it, the
        // value can only come from the module's state.
        preset.removeChild (preset.getChildWithProperty ("Processor", "Script"), nullptr);

        s.instrument.getUserPresetHandler().loadUserPresetFromTree (preset, {}, {}, false);
        testing::runMessageLoopFor (300);

        EXPECT_FALSE (written.exists()) << kept.keptId;
        written.deleteFile();

        ProcessorIterator<JavascriptMidiProcessor> it (s.instrument.getMainSynthChain());
        auto* scriptAfter = it.next();
        ASSERT_EQ (scriptAfter, scriptBefore) << kept.keptId;

        juce::String codeAfter;
        scriptAfter->mergeCallbacksToScript (codeAfter);
        EXPECT_TRUE (codeAfter.contains ("addModuleStateToUserPreset")) << kept.keptId;
        EXPECT_FALSE (codeAfter.contains ("writeString")) << kept.keptId;
        EXPECT_TRUE (scriptAfter->getInterfaceData().getChildWithName ("ContentProperties").isValid()
                     || scriptAfter->getInterfaceData().getNumChildren() == 0) << kept.keptId;
        EXPECT_NE (scriptAfter->getContent()->getComponentById ("K"), nullptr) << kept.keptId;
        EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("k.getValue()"), 0.75) << kept.keptId;
        EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("controlled"), 0.75) << kept.keptId;
    }
}

// The instrument's own saved preset loads when the kept module is the sound generator that
// holds the interface script: the interface processor the load goes on to use is the one there
// was (a rebuilt chain used to delete it under the load, which then used it on the loading
// thread), and it takes the preset's value.
TEST (ScriptModulePresetState, TheInstrumentsOwnPresetLoadsWhenAKeptModuleHoldsTheInterface)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (keptInterface)
                                + "Engine.addModuleStateToUserPreset (\"Sine\");")).r.wasOk());

    s.evaluateLocked ("k.setValue (0.5)");
    const auto preset = UserPresetHelpers::buildPresetTree (s.instrument.getMainSynthChain());
    s.evaluateLocked ("k.setValue (0.125)");
    const juce::WeakReference<Processor> interfaceBefore (s.script);

    auto& presets = s.instrument.getUserPresetHandler();
    presets.loadUserPresetFromTree (preset, {}, {}, false);
    testing::runMessageLoopFor (200);

    EXPECT_TRUE (presets.getLastLoadResult().wasOk()) << presets.getLastLoadResult().getErrorMessage();
    ASSERT_NE (interfaceBefore.get(), nullptr);
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("k.getValue()"), 0.5);
    EXPECT_TRUE (s.script->wasLastCompileOK());
}

} // namespace orvo
