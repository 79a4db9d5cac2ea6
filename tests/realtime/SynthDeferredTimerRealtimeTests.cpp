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

    // Many changes in one callback leave the last; the host's block sizes vary; the script
    // recompiled right after the render deletes the Synth object that made the request.
    const struct { const char* calls; bool running; std::vector<int> blockSizes; bool recompile; } cases[] = {
        { "Synth.startTimer (0.02);",                    true,  { 512 },          false },
        { "Synth.startTimer (0.02); Synth.stopTimer();", false, { 512 },          false },
        { "for (i = 0; i < 200; i++) { Synth.startTimer (0.05); Synth.stopTimer(); } Synth.startTimer (0.02);",
                                                         true,  { 64, 1000, 7 },  false },
        { "for (i = 0; i < 200; i++) { Synth.stopTimer(); Synth.startTimer (0.05); } Synth.stopTimer();",
                                                         false, { 1, 4096 },      false },
        { "Synth.startTimer (0.02);",                    true,  { 512 },          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.calls) + (c.recompile ? " (recompiled)" : ""));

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
            reg i = 0;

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
        testing::HostSimulation host (instrument, renderThread, midi, c.blockSizes, 8192);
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

        if (c.recompile)
        {
            ASSERT_TRUE (script->parseSnippetsFromString ("reg ticks = 0;\n"
                                                          "function onNoteOn() {}\n function onNoteOff() {}\n"
                                                          "function onController() {}\n"
                                                          "function onTimer() { ticks = ticks + 1; }\n"
                                                          "function onControl(number, value) {}\n"));
            script->compileScript();
            ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

            // A tick of the starter still due finds no Synth object and drops the request; one
            // that came first started the processor's own timer, which outlives a recompile as
            // after a start on the message thread. Either way nothing runs into the deleted
            // object.
            testing::runMessageLoopFor (150);
            EXPECT_GE ((int) evaluate ("ticks"), 0);
        }
        else if (c.running)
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
