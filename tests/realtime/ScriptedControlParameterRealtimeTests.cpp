/*
 * Drives interface knobs through their host parameters between rendered blocks and checks that
 * setValue neither allocates nor waits on the render thread. A script declares the knobs, so it
 * must be compiled before createHostParameters can turn one into a ScriptedControlAudioParameter,
 * which the test then looks up and moves. The first test reads the bound module and a linked knob
 * straight after the render; the second runs the message loop until a deferred control callback
 * has reported the last value.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

// A host automating an interface knob on its audio thread, between the blocks it renders:
// the parameter sets the script processor's attribute, which moves the knob and the module
// attribute the knob drives, without allocating or waiting.
TEST (ScriptedControlParameterRealtime, AHostMovingAKnobBoundToAModuleNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };

    // Added to the chain before the script compiles, so that a module called "Sine" exists when
    // the knob asks for it by processorId.
    auto* sine = new SineSynth (&instrument, "Sine", FrontendProcessor::numMainChainVoices);
    sine->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
    script->setOwnerSynth (instrument.getMainSynthChain());
    instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // One change has two targets: Volume drives the module's Gain, and Mirror follows Volume
    // through linkedTo. Only Volume asks to be a plugin parameter, so Mirror can move only through
    // the link.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        Synth.addToFront(true);
        const var Volume = Content.addKnob("Volume", 0, 0);
        Volume.set("isPluginParameter", true);
        Volume.set("processorId", "Sine");
        Volume.set("parameterId", "Gain");
        const var Mirror = Content.addKnob("Mirror", 0, 50);
        Mirror.set("linkedTo", "Volume");
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    // Has to come after the compile, because the knob and its isPluginParameter setting exist only
    // once the script has run.
    instrument.createHostParameters (instrument);

    ScriptedControlAudioParameter* volume = nullptr;

    // Keeps the last match, which is unambiguous as long as the script marks a single knob as a
    // plugin parameter. A second one would need to be told apart here.
    for (auto* p : instrument.getParameters())
        if (auto* scripted = dynamic_cast<ScriptedControlAudioParameter*> (p))
            volume = scripted;

    ASSERT_NE (volume, nullptr);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    juce::MidiBuffer midi;
    // Starts a note at sample 10 of the 256 in a block, so that the module has something to play
    // while its gain is moved.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 32 * blockSize);

    testing::RealtimeCounts automationCounts;
    int step = 0;

    host.setBetweenBlocks ([&]
    {
        // Computed from step before it is raised: call 0 sends 0, call 1 sends 0.05, call 19 sends
        // 0.95 and call 20 starts again at 0.
        const auto v = (float) (step % 20) / 20.0f;

        // The first change settles the paths in, as the first block does.
        if (step++ == 0)
        {
            volume->setValue (v);
            return;
        }

        // Covers only setValue, including what it sets off on this thread: the script processor's
        // attribute, the knob, its mirror and the module.
        const testing::RealtimeWatch watch;
        volume->setValue (v);
        automationCounts += watch.getCounts();
    });

    // Clears the call sites from compiling and preparing, where allocating is normal, so that the
    // list below speaks of the render only.
    testing::RealtimeWatch::forgetCallSites();
    host.renderUntil();

    // The only blocking lock allowed is the message manager's, which JUCE takes when the
    // engine asks whether it runs on the message thread.
    juce::String problems;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            problems << site.describe ("setValue");

    EXPECT_TRUE (automationCounts.isClean()) << automationCounts.toString();
    // The host keeps counts of its own apart from automationCounts, so both are checked.
    EXPECT_EQ (host.getCounts().allocations, 0);
    EXPECT_EQ (host.getCounts().deallocations, 0);
    EXPECT_EQ (host.getCounts().lockWaits, 0);
    EXPECT_TRUE (problems.isEmpty()) << problems;

    // The last change reached the knob, its mirror and the module.
    const auto last = (float) ((step - 1) % 20) / 20.0f;
    // No message loop has run since the render, so the value must have arrived without one. The
    // comparison also relies on the knob passing 0 to 1 on unscaled: after 32 calls, Gain must
    // read 0.55.
    EXPECT_FLOAT_EQ (sine->getAttribute (sine->getParameterIndex ("Gain")), last);
    EXPECT_FLOAT_EQ ((float) script->getScriptingContent()->getComponentById ("Mirror")->getValue(), last);
}

// A host automating a knob whose control callback is deferred: on its audio thread, from the
// very first change on, the change is recorded into fixed slots for the script thread without
// allocating or waiting, and the callback later hears the last value there.
TEST (ScriptedControlParameterRealtime, AHostMovingAKnobWithADeferredCallbackNeitherAllocatesNorWaitsFromTheFirstChange)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };

    auto* sine = new SineSynth (&instrument, "Sine", FrontendProcessor::numMainChainVoices);
    sine->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
    script->setOwnerSynth (instrument.getMainSynthChain());
    instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // The callback stores what it hears in last, which starts at -1. The host sends 0.1 to 1.0, so
    // the starting value cannot be taken for a delivered one.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        Synth.addToFront(true);
        reg calls = 0;
        reg last = -1;
        const var Knob = Content.addKnob("Knob", 0, 0);
        Knob.set("isPluginParameter", true);
        Knob.set("deferControlCallback", true);
        inline function onKnob(component, value) { calls = calls + 1; last = value; }
        Knob.setControlCallback(onKnob);
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    instrument.createHostParameters (instrument);

    ScriptedControlAudioParameter* knob = nullptr;

    for (auto* p : instrument.getParameters())
        if (auto* scripted = dynamic_cast<ScriptedControlAudioParameter*> (p))
            knob = scripted;

    ASSERT_NE (knob, nullptr);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, juce::MidiBuffer(), { blockSize }, 16 * blockSize);

    testing::RealtimeCounts automationCounts;
    int step = 0;

    host.setBetweenBlocks ([&]
    {
        // The remainder is taken before 1 is added, so the values run from 0.1 to 1.0 and then
        // repeat: step 9 gives 1.0 and step 10 gives 0.1. Zero is never sent.
        const auto v = (float) (1 + step++ % 10) / 10.0f;
        // Stands before the very first setValue with no early return above it, so anything the
        // recording set up lazily would be counted.
        const testing::RealtimeWatch watch;
        knob->setValue (v);
        automationCounts += watch.getCounts();
    });

    testing::RealtimeWatch::forgetCallSites();
    host.renderUntil();

    juce::String problems;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            problems << site.describe ("setValue");

    EXPECT_TRUE (automationCounts.isClean()) << automationCounts.toString();
    EXPECT_TRUE (problems.isEmpty()) << problems;
    // Ends the test if the host hardly called back: with step at 0 the value expected below would
    // be 0, which was never sent.
    ASSERT_GT (step, 1);

    // Mirrors the formula in the callback for the last step used: after 16 calls, 15 % 10 = 5
    // gives 0.6.
    const auto lastSet = (float) (1 + (step - 1) % 10) / 10.0f;

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // Held for both reads, so calls and last belong to the same state, and released between
        // polls so that the deferred callback can run.
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        // At least one call is required, not one for each change, since only the last value has to
        // arrive. The script's number is narrowed to float first, to match the precision of the
        // value that was sent.
        return (int) script->getScriptEngine()->evaluate ("calls") > 0
               && juce::approximatelyEqual ((float) (double) script->getScriptEngine()->evaluate ("last"), lastSet);
    }, 3000));
}

} // namespace orvo
