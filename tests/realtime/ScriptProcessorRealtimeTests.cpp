#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;

/** The blocking locks besides the one JUCE's message manager takes when asked whether it runs
    on the message thread, with their places.
*/
juce::String describeScriptProcessorProblems()
{
    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    return places;
}

} // namespace

// The guard row's script does run its callbacks on the audio thread (the row alone would not
// tell a script that silently failed to compile from one that works), and after the first
// block of each size nothing on that thread allocates or waits.
TEST (ScriptProcessorRealtime, TheGuardScriptRunsItsMidiCallbacksOnTheAudioThreadWithoutAllocatingOrWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : { 64, 256, 512 })
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, blockSize);

        juce::MidiBuffer midi;

        for (int i = 0; i < 16; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 300 * i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i * 8), 17 + 300 * i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 2000 + 300 * i);
        }

        testing::RenderThread renderThread;
        testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 16384);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        // The only blocking lock allowed is the message manager's, which JUCE takes when asked
        // whether the calling thread is the message thread.
        const auto counts = host.getCounts();
        EXPECT_EQ (counts.allocations, 0) << blockSize;
        EXPECT_EQ (counts.deallocations, 0) << blockSize;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize;
        EXPECT_TRUE (describeScriptProcessorProblems().isEmpty()) << blockSize << ": " << describeScriptProcessorProblems();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("count"), 16) << blockSize;
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
        EXPECT_GT (host.getOutput().getMagnitude (0, 0, 16384), 0.01f);
    }
}

} // namespace orvo
