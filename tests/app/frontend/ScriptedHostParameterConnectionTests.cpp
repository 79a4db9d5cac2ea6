/*
 * Builds a whole instrument with a sound generator and an interface script, lets it create its
 * host parameters, and checks that the knob behind a parameter points to that same parameter
 * object. The steps depend on each other: the script has to be compiled before
 * createHostParameters is called, because the knobs come from its onInit code.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"

#include <gtest/gtest.h>

namespace orvo
{

// The host parameters made from the interface's knobs are kept by those knobs, so that a
// reconnection reaches the very parameter the host holds.
TEST (ScriptedHostParameterConnection, AKnobMadeAHostParameterIsConnectedToIt)
{
    // Declared before the instrument, so the settings folder is in place when the instrument is
    // built and is removed only after the instrument is gone.
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };

    auto* sine = new SineSynth (&instrument, "Sine", FrontendProcessor::numMainChainVoices);
    sine->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
    script->setOwnerSynth (instrument.getMainSynthChain());
    instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        Synth.addToFront(true);
        const var Volume = Content.addKnob("Volume", 0, 0);
        Volume.set("isPluginParameter", true);
        const var Other = Content.addKnob("Other", 0, 50);
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    // Runs the message loop for 50 ms, so that messages posted by the compilation are handled
    // before its result is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    instrument.createHostParameters (instrument);

    ScriptedControlAudioParameter* volume = nullptr;

    // Parameters of other types are skipped by the cast. Volume is the only knob with
    // isPluginParameter set, so the match is the parameter made for it.
    for (auto* p : instrument.getParameters())
        if (auto* scripted = dynamic_cast<ScriptedControlAudioParameter*> (p))
            volume = scripted;

    ASSERT_NE (volume, nullptr);

    auto* content = script->getScriptingContent();
    auto* knob = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (content->getComponentById ("Volume"));
    auto* other = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (content->getComponentById ("Other"));
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (other, nullptr);

    // Compares addresses: an equal parameter in another object would not do.
    EXPECT_EQ (knob->getConnectedParameter(), volume);
    EXPECT_FALSE (other->isConnected());
}

} // namespace orvo
