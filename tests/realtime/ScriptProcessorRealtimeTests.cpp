#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;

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
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << blockSize << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("count"), 16) << blockSize;
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
        EXPECT_GT (host.getOutput().getMagnitude (0, 0, 16384), 0.01f);
    }
}

// Every call a MIDI callback makes on the audio thread, made by a real script processor in an
// instrument: the event getters and setters, note, controller, fade and holder injection,
// the synth timer, the front-interface switch and the key and voice queries. After the first
// block of each size none of them allocates or waits.
TEST (ScriptProcessorRealtime, EveryMidiCallbackCallOfTheScriptProcessorStaysFreeOfAllocationAndWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : { 64, 512 })
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        ASSERT_TRUE (script->parseSnippetsFromString (R"(
            reg id = 0;
            reg sum = 0;
            reg ticks = 0;
            reg notes = 0;
            reg controllers = 0;
            const var holder = Engine.createMessageHolder();

            Synth.setFixNoteOnAfterNoteOff (true);
            Synth.startTimer (0.01);

            function onNoteOn()
            {
                if (Message.isArtificial())
                    return;

                notes += 1;
                sum = (sum + Message.getNoteNumber() + Message.getVelocity() + Message.getChannel()
                           + Message.getEventId() + Message.getTimestamp() + Message.getGain()
                           + Message.getCoarseDetune() + Message.getFineDetune() + Message.getTransposeAmount()
                           + Message.getStartOffset()) % 100000;

                Message.setVelocity (Message.getVelocity());
                Message.setChannel (Message.getChannel());
                Message.setTransposeAmount (0);
                Message.setGain (0);
                Message.setCoarseDetune (0);
                Message.setFineDetune (0);
                Message.setStartOffset (0);
                Message.setNoteNumber (Message.getNoteNumber());
                Message.store (holder);
                Message.ignoreEvent (true);
                Synth.addToFront (true);

                id = Synth.addNoteOn (1, Message.getNoteNumber(), 100, 0);
                Synth.attachNote (Message.getEventId(), id);
                Synth.addNoteOn (2, (Message.getNoteNumber() + 24) % 128, 90, 16);
                Synth.playNote ((Message.getNoteNumber() + 12) % 128, 80);
                Synth.playNoteWithStartOffset (3, (Message.getNoteNumber() + 5) % 128, 70, 100);
                Synth.addController (1, 1, 64, 0);
                Synth.sendController (2, 32);
                Synth.sendController (128, 8192);
                Synth.addVolumeFade (id, 10, -6);
                Synth.addPitchFade (id, 10, 1, 0);

                holder.setNoteNumber ((Message.getNoteNumber() + 7) % 128);
                holder.setChannel (4);
                Synth.addMessageFromHolder (holder);

                sum += Synth.getNumPressedKeys() + Synth.isKeyDown (60) + Synth.isLegatoInterval()
                     + Synth.isArtificialEventActive (id) + Synth.isSustainPedalDown();
            }

            function onNoteOff()
            {
                if (Message.isArtificial())
                    return;

                sum += Message.getNoteNumber() + Message.getEventId() + Message.getTimestamp();
                sum += Engine.getUptime() > 0 ? 1 : 0;
                Message.ignoreEvent (true);
                Synth.noteOffDelayedByEventId (id, 4);
                Synth.addNoteOff (2, (Message.getNoteNumber() + 24) % 128, 8);
                Synth.noteOff ((Message.getNoteNumber() + 12) % 128);
                Synth.addNoteOff (3, (Message.getNoteNumber() + 5) % 128, 0);
                Synth.addNoteOff (4, (Message.getNoteNumber() + 7) % 128, 0);
            }

            function onController()
            {
                controllers += 1;
                sum += Message.getControllerNumber() + Message.getControllerValue()
                     + Message.isMonophonicAfterTouch() + Message.getMonophonicAftertouchPressure()
                     + Message.isPolyAftertouch() + Message.isProgramChange() + Message.getProgramChangeNumber();

                if (Message.getControllerNumber() == 1)
                {
                    Message.setControllerValue (Message.getControllerValue());
                    Message.setControllerNumber (2);
                }
            }

            function onTimer()
            {
                ticks += 1;
                sum += Synth.isTimerRunning() + Synth.getTimerInterval();
                Synth.stopTimer();
                Synth.startTimer (0.01);
            }

            function onControl(number, value)
            {
            }
        )"));

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, blockSize);

        juce::MidiBuffer midi;

        for (int i = 0; i < 12; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 1200 * i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i * 8), 17 + 1200 * i);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 4096 + i * 100), 300 + 1200 * i);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, i * 4), 400 + 1200 * i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, i % 2 == 0 ? 127 : 0), 500 + 1200 * i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 900 + 1200 * i);
        }

        testing::RenderThread renderThread;
        testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 16384);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        const auto counts = host.getCounts();
        EXPECT_EQ (counts.allocations, 0) << blockSize;
        EXPECT_EQ (counts.deallocations, 0) << blockSize;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << blockSize << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();

        auto* engine = script->getScriptEngine();
        EXPECT_EQ ((int) engine->evaluate ("notes"), 12) << blockSize;
        EXPECT_GE ((int) engine->evaluate ("controllers"), 36) << blockSize;
        EXPECT_GT ((int) engine->evaluate ("ticks"), 10) << blockSize;
        EXPECT_GT ((int) engine->evaluate ("id"), 0) << blockSize;
        EXPECT_GT (host.getOutput().getMagnitude (0, 0, 16384), 0.01f);

        // addToFront from the note callback started the interface's updates without touching
        // the timer list on the audio thread.
        EXPECT_TRUE (script->isFront());
        EXPECT_FALSE (script->getScriptingContent()->getUpdateDispatcher()->isTimerSuspended()) << blockSize;
    }
}

} // namespace orvo

namespace orvo
{

// The script's timer fires on the audio thread at every block size, and compiles queued from
// the message thread while the audio runs go to the script thread: the audio thread neither
// allocates nor waits for them, before, during or after.
TEST (ScriptProcessorRealtime, TimerCallbacksAndCompilesWhileTheAudioRunsLeaveTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        reg ticks = 0;
        reg notes = 0;
        function onNoteOn()
        {
            notes = notes + 1;
            Message.setNoteNumber ((Message.getNoteNumber() + 12) % 128);
            Synth.startTimer (0.02);
        }
        function onNoteOff()
        {
            Message.setNoteNumber ((Message.getNoteNumber() + 12) % 128);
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

    const std::vector<int> pattern = { 1, 7, 64, 513, 4096 };
    instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));

    const int length = 8 * 44100;
    juce::MidiBuffer midi;

    for (int i = 0; i * 4000 + 3000 < length; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i * 4000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + i % 24), i * 4000 + 3000);
    }

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, midi, pattern, length);
    RealtimeWatch::forgetCallSites();

    // Between the parts a compile is queued; the audio goes on in small steps (silent while
    // suspended for it) until the compile has reported back on the message thread.
    const int numParts = 4;
    int numCompiles = 0;

    for (int part = 1; part <= numParts; ++part)
    {
        host.renderUntil (part * length / numParts);

        if (part == numParts)
            break;

        bool compiled = false;
        script->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });

        for (int step = 0; ! compiled && step < 400; ++step)
        {
            host.renderUntil (host.getNumRenderedSamples() + 256);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        numCompiles += compiled ? 1 : 0;
    }

    EXPECT_EQ (numCompiles, numParts - 1);

    const auto counts = host.getCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
    EXPECT_GT ((int) script->getScriptEngine()->evaluate ("notes"), 0);
    EXPECT_GT ((int) script->getScriptEngine()->evaluate ("ticks"), 10);
}

// The end of a shutdown asks the script queues to be emptied on the audio thread, under the
// audio lock, while the script thread may be running a job: the request neither waits for
// that job nor frees the queued ones there. The script thread drops them before its next job.
TEST (ScriptProcessorRealtime, EmptyingTheScriptQueuesAtTheEndOfAShutdownLeavesTheAudioThreadClean)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    auto* pool = JavascriptThreadPool::getOrCreate (&instrument);
    ASSERT_NE (pool, nullptr);

    using Task = JavascriptThreadPool::Task;
    juce::WaitableEvent started, release;
    // Shared with the jobs, which may outlive this scope in the queues.
    auto numDropped = std::make_shared<std::atomic<int>> (0);

    // A job that keeps the script thread (and the script lock) busy, and jobs behind it that
    // own memory.
    pool->pushToQueue (Task::LowPriorityCallbackExecution, script, [&] (JavascriptProcessor*)
    {
        started.signal();
        release.wait (5000);
        return juce::Result::ok();
    });

    ASSERT_TRUE (started.wait (5000));

    for (int i = 0; i < 64; ++i)
        pool->pushToQueue (i % 2 == 0 ? Task::LowPriorityCallbackExecution : Task::HiPriorityCallbackExecution, script,
                           [numDropped, payload = std::string (1000, 'x')] (JavascriptProcessor*)
        {
            numDropped->fetch_add (1);
            return juce::Result::ok();
        });

    testing::RealtimeCounts counts;
    RealtimeWatch::forgetCallSites();

    std::thread audio ([&]
    {
        const RealtimeWatch watch;
        static_cast<ScriptJobQueue*> (pool)->clearQueues();
        counts = watch.getCounts();
    });

    audio.join();
    release.signal();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    // A job queued afterwards runs; none of those queued before the request did.
    auto later = std::make_shared<std::atomic<bool>> (false);
    const auto start = juce::Time::getMillisecondCounter();

    while (! later->load() && juce::Time::getMillisecondCounter() - start < 10000)
    {
        pool->pushToQueue (Task::LowPriorityCallbackExecution, script, [later] (JavascriptProcessor*)
        {
            later->store (true);
            return juce::Result::ok();
        });

        juce::Thread::sleep (50);
    }

    EXPECT_TRUE (later->load());
    EXPECT_EQ (numDropped->load(), 0);
}

} // namespace orvo

namespace orvo
{

// A host moving a knob whose own callback is deferred: on the audio thread the change goes
// into the fixed records like any other, and the callback still runs on the script thread.
TEST (ScriptProcessorRealtime, ADeferredControlCallbackReachedFromTheAudioThreadNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        reg calls = 0;
        reg last = 0;
        const var knob = Content.addKnob("Knob", 0, 0);
        knob.set("saveInPreset", false);
        knob.set("deferControlCallback", true);
        inline function onKnob(component, value) { calls = calls + 1; last = value; }
        knob.setControlCallback(onKnob);
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));
    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();
    testing::runMessageLoopFor (100);

    auto& handler = instrument.getKillStateHandler();
    testing::RealtimeCounts counts;

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();

        // The first change sets up what a first call of a thread may; the second is watched.
        script->setControlValue (0, 0.25f);
        RealtimeWatch::forgetCallSites();

        {
            const RealtimeWatch watch;
            script->setControlValue (0, 0.5f);
            counts = watch.getCounts();
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    audio.join();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) script->getScriptEngine()->evaluate ("calls") == 2;
    }));

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_DOUBLE_EQ ((double) script->getScriptEngine()->evaluate ("last"), 0.5);
}

} // namespace orvo

namespace orvo
{

// A note callback that raises a script error on the audio thread is reported once (its first
// failure, in the first block); the later notes pass through the failed callback, which stays
// off until the next compile, and nothing on the audio thread allocates or waits for them.
TEST (ScriptProcessorRealtime, AFailingNoteCallbackIsReportedOnceAndLaterEventsPassWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int blockSize = 256;
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        reg calls = 0;
        function onNoteOn()
        {
            calls = calls + 1;
            undefinedFunction (Message.getNoteNumber());
        }
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    int reports = 0;
    script->getErrorBroadcaster().addListener (*script, [&reports] (JavascriptProcessor&, const juce::String&) { ++reports; }, false);

    instrument.prepareToPlay (44100.0, blockSize);

    // The first note fails in the first block, which is the engine's to settle in.
    juce::MidiBuffer midi;

    for (int i = 0; i < 24; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 300 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 150 + 300 * i);
    }

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 8192);
    RealtimeWatch::forgetCallSites();
    host.renderUntil();
    testing::runMessageLoopFor (100);

    const auto counts = host.getCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("calls"), 1);
    EXPECT_TRUE (script->getLastErrorMessage().failed());
    EXPECT_EQ (reports, 1);
    EXPECT_GT (host.getOutput().getMagnitude (0, 0, 8192), 0.01f);
}

} // namespace orvo

namespace orvo
{

// Every note callback runs under the callback time limit: with loops and inline calls the
// deadline is armed, started and looked at (the clock read every few hundred turns) on the
// audio thread, and none of that allocates or waits, at any block size.
TEST (ScriptProcessorRealtime, TheCallbackTimeLimitIsArmedAndCheckedOnTheAudioThreadWithoutAllocatingOrWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : { 64, 512 })
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        ASSERT_TRUE (script->parseSnippetsFromString (R"(
            reg turns = 0;
            reg notes = 0;
            inline function step (x) { return (x * 7 + 3) % 11; }
            function onNoteOn()
            {
                local v = Message.getNoteNumber();

                for (i = 0; i < 3000; i++)
                    v = step (v);

                while (v < 2000)
                    v += 1;

                turns = (turns + v) % 100000;
                notes += 1;
            }
            function onNoteOff() {}
            function onController() {}
            function onTimer() {}
            function onControl(number, value) {}
        )"));

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, blockSize);

        juce::MidiBuffer midi;

        for (int i = 0; i < 16; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 400 * i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 200 + 400 * i);
        }

        testing::RenderThread renderThread;
        testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 8192);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        const auto counts = host.getCounts();
        EXPECT_EQ (counts.allocations, 0) << blockSize;
        EXPECT_EQ (counts.deallocations, 0) << blockSize;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << blockSize << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 16) << blockSize;
    }
}

} // namespace orvo

namespace orvo
{

// An audio thread queues script callbacks (a function whose captures fit inline, and one built
// beforehand that it hands on): queuing them copies no function and wakes the script thread
// without locking, and the thread runs them at once, not at the end of its idle wait.
TEST (ScriptProcessorRealtime, QueuingACallbackJobFromTheAudioThreadNeitherAllocatesNorLocksAndWakesThePool)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    auto* pool = JavascriptThreadPool::getOrCreate (&instrument);
    ASSERT_NE (pool, nullptr);

    using Task = JavascriptThreadPool::Task;
    auto& handler = instrument.getKillStateHandler();

    for (const auto type : { Task::HiPriorityCallbackExecution, Task::LowPriorityCallbackExecution })
    {
        SCOPED_TRACE ((int) type);
        std::atomic<int> numRun { 0 };
        auto* counter = &numRun;
        constexpr int numWatched = 8;

        // built off the audio thread; its captures live on the heap
        Task::Function prebuilt = [counter, payload = std::string (1000, 'x')] (JavascriptProcessor*)
        {
            counter->fetch_add (1);
            return juce::Result::ok();
        };

        testing::RealtimeCounts counts;
        bool allQueued = true;
        juce::uint32 queuedAt = 0;

        std::thread audio ([&]
        {
            handler.addThreadIdToAudioThreadList();

            // the thread's first call may set up what a first call does
            allQueued = pool->addJob (type, script, [counter] (JavascriptProcessor*) { counter->fetch_add (1); return juce::Result::ok(); });
            RealtimeWatch::forgetCallSites();

            {
                const RealtimeWatch watch;

                for (int i = 0; i < numWatched; ++i)
                    allQueued = pool->addJob (type, script, [counter] (JavascriptProcessor*) { counter->fetch_add (1); return juce::Result::ok(); }) && allQueued;

                allQueued = pool->addJob (type, script, std::move (prebuilt)) && allQueued;
                counts = watch.getCounts();
            }

            queuedAt = juce::Time::getMillisecondCounter();
            handler.removeThreadIdFromAudioThreadList();
        });

        audio.join();

        EXPECT_TRUE (allQueued);
        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

        while (numRun.load() < numWatched + 2 && juce::Time::getMillisecondCounter() - queuedAt < 5000)
            juce::Thread::sleep (1);

        EXPECT_EQ (numRun.load(), numWatched + 2);
        EXPECT_LT (juce::Time::getMillisecondCounter() - queuedAt, (juce::uint32) JavascriptThreadPool::idleWaitMs / 2);
    }
}

} // namespace orvo

namespace orvo
{

namespace
{

struct GlobalsReadResult
{
    testing::RealtimeCounts counts;
    int seen = 0, wrong = 0;
    juce::String error;
};

/** Renders notes whose onNoteOn reads the shared globals with the given statement (leaving
    `seen` or `wrong` counted) while another thread adds a thousand names (which moves their
    storage), sets x to 3 and keeps replacing obj with a new object whose k is 3. keep holds
    an object that stays.
*/
GlobalsReadResult renderNotesReadingGlobalsWhileAnotherThreadChangesThem (const juce::String& onNoteOnBody)
{
    GlobalsReadResult result;

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();

    if (script == nullptr)
    {
        result.error = "no script processor";
        return result;
    }

    auto makeObject = []
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("k", 3);
        return juce::var (o);
    };

    auto* globals = instrument.getGlobalVariableObject();
    globals->setProperty ("x", 3);
    globals->setProperty ("obj", makeObject());
    globals->setProperty ("keep", makeObject());

    const bool parsed = script->parseSnippetsFromString (R"(
        reg seen = 0;
        reg wrong = 0;
        reg v = 0;
        function onNoteOn()
        {
            )" + onNoteOnBody + R"(
        }
        function onNoteOff()
        {
        }
        function onController()
        {
        }
        function onTimer()
        {
        }
        function onControl(number, value)
        {
        }
    )");

    if (parsed)
        script->compileScript();

    if (! parsed || ! script->wasLastCompileOK())
    {
        result.error = "compile: " + script->getLastErrorMessage().getErrorMessage();
        return result;
    }

    const int blockSize = 64;
    const int length = 4 * 44100;
    instrument.prepareToPlay (44100.0, blockSize);

    juce::MidiBuffer midi;

    for (int i = 0; i * 200 + 100 < length; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), i * 200);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + i % 24), i * 200 + 100);
    }

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, length);
    RealtimeWatch::forgetCallSites();

    std::atomic<bool> stop { false };
    std::atomic<int> numAdded { 0 };

    std::thread writer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            if (i < 1000)
            {
                globals->setProperty (juce::Identifier ("n" + juce::String (i)), i);
                numAdded.store (i + 1);
            }

            globals->setProperty ("x", 3);
            globals->setProperty ("obj", makeObject());
            std::this_thread::yield();
        }
    });

    // The writer has started adding before the audio runs, and the render is long enough to
    // overlap with the rest of its additions.
    while (numAdded.load() == 0)
        std::this_thread::yield();

    host.renderUntil();
    stop.store (true);
    writer.join();

    result.counts = host.getCounts();

    const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));

    if (script->getLastErrorMessage().failed())
        result.error = script->getLastErrorMessage().getErrorMessage();

    result.seen = (int) script->getScriptEngine()->evaluate ("seen");
    result.wrong = (int) script->getScriptEngine()->evaluate ("wrong");
    return result;
}

} // namespace

// A MIDI callback reads a number of the shared globals while another thread adds names and
// keeps replacing values: the read copies the number under the globals' lock, so the audio
// thread neither allocates nor frees. A reader may spin briefly while a writer changes the
// set, so waits are not counted here.
TEST (ScriptProcessorRealtime, ReadingGlobalsInAMidiCallbackWhileAnotherThreadChangesThemNeitherAllocatesNorFrees)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const auto r = renderNotesReadingGlobalsWhileAnotherThreadChangesThem ("v = Globals.x;\n"
                                                                           "if (v == 3) seen = seen + 1; else wrong = wrong + 1;");
    ASSERT_TRUE (r.error.isEmpty()) << r.error;
    EXPECT_EQ (r.counts.allocations, 0);
    EXPECT_EQ (r.counts.deallocations, 0);
    EXPECT_GT (r.seen, 100);
    EXPECT_EQ (r.wrong, 0);
}

// The callback keeps the object it read in a reg while the other thread replaces it: once
// replaced, the reg's copy would be the object's last holder, and the next read would free it
// on the audio thread. The globals keep what they replaced until the copy lets go, and the
// writer frees it then.
TEST (ScriptProcessorRealtime, AnObjectReadFromGlobalsInAMidiCallbackIsNeverFreedOnTheAudioThreadWhenAnotherThreadReplacesIt)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const auto r = renderNotesReadingGlobalsWhileAnotherThreadChangesThem ("v = Globals.obj;\n"
                                                                           "if (v.k == 3) seen = seen + 1; else wrong = wrong + 1;");
    ASSERT_TRUE (r.error.isEmpty()) << r.error;
    EXPECT_EQ (r.counts.allocations, 0);
    EXPECT_EQ (r.counts.deallocations, 0);
    EXPECT_GT (r.seen, 100);
    EXPECT_EQ (r.wrong, 0);
}

// The callback also stores the same long-lived object into the globals at every note, a
// common way to share a state object: each store replaces that object with itself. The
// globals must keep it once only, or it fills their retire list; a replaced object the
// callback still holds would then be let go by the other thread at once, and the callback's
// next read would free it on the audio thread.
TEST (ScriptProcessorRealtime, StoringTheSameObjectInGlobalsAtEveryNoteKeepsReplacedObjectsFromBeingFreedOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Stored several times per note, so that the list would be full early in the render.
    const auto r = renderNotesReadingGlobalsWhileAnotherThreadChangesThem (juce::String::repeatedString ("Globals.shared = Globals.keep;\n", 8)
                                                                           + "v = Globals.obj;\n"
                                                                           "if (v.k == 3) seen = seen + 1; else wrong = wrong + 1;");
    ASSERT_TRUE (r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ (r.counts.allocations, 0);
    EXPECT_EQ (r.counts.deallocations, 0);
    EXPECT_GT (r.seen, GlobalVariableObject::maxRetiredValues);
    EXPECT_EQ (r.wrong, 0);
}

} // namespace orvo
