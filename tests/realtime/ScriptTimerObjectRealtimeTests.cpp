#include "scripting/objects/TimerObject.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

} // namespace

// A MIDI script starts, queries, resets and stops a timer object in its note callbacks: on the
// audio thread none of it takes JUCE's timer lock or allocates, and the message thread carries
// out the last start or stop afterwards.
TEST (ScriptTimerObjectRealtime, StartingAndStoppingATimerInMidiCallbacksNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // Seen by the script as "Timer"; the engine holds it.
    auto* timer = new ScriptingObjects::TimerObject (s.script, &s.script->getEngine());
    s.script->getEngine().registerApiClass (timer);

    const auto r = s.compile (R"(
        reg sum = 0;
        Timer.setTimerCallback (function() {});

        function onNoteOn()
        {
            Timer.startTimer (20);
            sum = (sum + Timer.isTimerRunning() + Timer.getMilliSecondsSinceCounterReset()) % 1000;
            Timer.resetCounter();
        }

        function onNoteOff()
        {
            Timer.stopTimer();
        }

        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    // The last block starts the timer.
    blocks.back().addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 8);

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ (s.script->firstError, "");

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return timer->isTimerRunning(); }, 5000));
    timer->stopTimer();
}

// Other objects filled the interface updater's message queue before a note callback starts the
// timer on the audio thread: the start neither allocates nor blocks there, and it is not lost.
TEST (ScriptTimerObjectRealtime, AStartOnTheAudioThreadWithTheUpdatersMessageQueueFullStillStarts)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;
    auto* timer = new ScriptingObjects::TimerObject (s.script, &s.script->getEngine());
    s.script->getEngine().registerApiClass (timer);

    const auto r = s.compile (R"(
        reg ticks = 0;
        Timer.setTimerCallback (function() { ticks = ticks + 1; });

        function onNoteOn()     { Timer.startTimer (20); }
        function onNoteOff()    {}
        function onController() {}
        function onTimer()      {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    juce::MidiBuffer empty, note;
    empty.ensureSize (1024);
    note.ensureSize (1024);
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    testing::RenderThread renderThread;
    renderThread.run ([&] { for (int i = 0; i < 4; ++i) s.instrument.processBlock (audio, empty); });

    // No tick runs from here until the message loop below.
    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> filling;

    for (int i = 0; i < PooledUIUpdater::queueCapacity; ++i)
    {
        filling.push_back (std::make_unique<PooledUIUpdater::Broadcaster>());
        filling.back()->setHandler (s.instrument.getGlobalUIUpdater());
        filling.back()->sendPooledChangeMessage();
    }

    testing::RealtimeCounts counts;

    renderThread.run ([&]
    {
        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;
        s.instrument.processBlock (audio, note);
        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ (s.script->firstError, "");

    // The running state counts a waiting start as well: the calls show the timer runs.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) s.evaluate ("ticks") >= 2;
    }, 3000)) << "the start asked on the audio thread was lost";
    timer->stopTimer();
}

} // namespace orvo
