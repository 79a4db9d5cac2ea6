#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

// A note callback on the audio thread that defers the callbacks and then starts (or starts and
// stops) the script's timer, which is now the processor's own message-thread timer: the audio
// thread neither locks nor allocates for it, the timer queries in the callback already answer
// what was asked, and the message thread starts the timer (or leaves it stopped).
TEST (SynthDeferredTimerRealtime, ATimerStartedInADeferringNoteCallbackStartsOnTheMessageThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const struct { const char* calls; bool running; } cases[] = {
        { "Synth.startTimer (0.02);",                    true },
        { "Synth.startTimer (0.02); Synth.stopTimer();", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.calls);

        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        ASSERT_TRUE (script->parseSnippetsFromString (juce::String (R"(
            reg ticks = 0;
            reg notes = 0;
            reg runningInNoteOn = false;
            reg intervalInNoteOn = -1;

            function onNoteOn()
            {
                notes = notes + 1;

                if (notes == 1)
                {
                    Synth.deferCallbacks (true);
                    )") + c.calls + R"(
                    runningInNoteOn = Synth.isTimerRunning();
                    intervalInNoteOn = Synth.getTimerInterval();
                }
            }
            function onNoteOff()
            {
            }
            function onController()
            {
            }
            function onTimer()
            {
                ticks = ticks + 1;
            }
            function onControl(number, value)
            {
            }
        )"));

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, 512);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 2000);

        testing::RenderThread renderThread;
        testing::HostSimulation host (instrument, renderThread, midi, { 512 }, 8192);
        testing::RealtimeWatch::forgetCallSites();
        host.renderUntil();

        const auto counts = host.getCounts();
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.deallocations, 0);
        EXPECT_EQ (counts.lockWaits, 0);
        EXPECT_TRUE (testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty())
            << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        const auto evaluate = [&] (const char* expression)
        {
            const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
            return script->getScriptEngine()->evaluate (expression);
        };

        EXPECT_TRUE (script->isDeferred());
        EXPECT_EQ ((int) evaluate ("notes"), 1);
        EXPECT_EQ ((bool) evaluate ("runningInNoteOn"), c.running);
        EXPECT_DOUBLE_EQ ((double) evaluate ("intervalInNoteOn"), c.running ? 0.02 : 0.0);

        if (c.running)
        {
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) evaluate ("ticks") >= 2; }))
                << "onTimer runs from the processor's own timer";
            EXPECT_EQ (script->getTimerInterval(), 20);
        }
        else
        {
            testing::runMessageLoopFor (150);
            EXPECT_FALSE (script->isTimerRunning());
            EXPECT_EQ ((int) evaluate ("ticks"), 0);
        }
    }
}

} // namespace orvo
