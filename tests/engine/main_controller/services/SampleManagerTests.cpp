/*
 * Checks how the sample manager queues changes to processors, runs them on its loading thread once
 * the audio side is silent, and keeps its preload flag up until the queue is empty. It also covers
 * the disk mode, the non-realtime switch and the preload listeners. The concurrency tests add
 * simulated audio threads, voices that refuse to end, held locks and processors deleted while
 * changes are pending. Events and atomic flags hold a change at a known point, so that the
 * interesting overlap really happens. Objects that the controller or its thread pool points to
 * must be detached, finished or declared so that they outlive it.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/NonRealtimeProcessor.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/engine/main_controller/support/ManagerAudioSimulation.h"
#include "tests/engine/main_controller/support/ManagerTestProcessor.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo
{

namespace
{
    using SampleManager = MainController::SampleManager;

    // sm refers to a part of mc, so mc has to be declared before it.
    struct SampleManagerTest  : public ::testing::Test
    {
        testing::SpineTestController mc;
        testing::ManagerTestProcessor processor { &mc, "sampler" };
        SampleManager& sm = mc.getSampleManager();
    };

    struct RecordingPreloadListener  : public SampleManager::PreloadListener
    {
        void preloadStateChanged (bool isPreloading) override    { states.add (isPreloading); }
        juce::Array<bool> states;
    };

    // The broadcaster's listeners are registered with an owner object, which has to support weak
    // references.
    struct NonRealtimeListenerOwner
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (NonRealtimeListenerOwner)
    };

    /** A generator that counts the mode changes it is told about and how many threads tell
        it at the same time. Each change takes a while, as a real one that rebuilds buffers does.
    */
    class NonRealtimeCountingSynth  : public ModulatorSynth,
                                      public NonRealtimeProcessor
    {
    public:
        NonRealtimeCountingSynth (MainController* mc, const juce::String& id)
            : ModulatorSynth (mc, id, 1)
        {
            completeChainSetup();
        }

        juce::Identifier getType() const override          { return "NonRealtimeCountingSynth"; }
        juce::String getDescription() const override       { return "counts non-realtime changes"; }

        void nonRealtimeModeChanged (bool) override
        {
            // fetch_add returns the value before the addition: the first thread gets 0, and a
            // second one entering during the sleep gets 1 and counts as an overlap.
            if (inside.fetch_add (1) != 0)
                ++numOverlaps;

            juce::Thread::sleep (20);
            ++numChanges;
            inside.fetch_sub (1);
        }

        std::atomic<int> inside { 0 }, numOverlaps { 0 }, numChanges { 0 };
    };

    /** A controller whose main chain holds one NonRealtimeCountingSynth. */
    class NonRealtimeTestController  : public testing::SpineTestController
    {
    public:
        NonRealtimeTestController()
            : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 8))
        {
            synth = new NonRealtimeCountingSynth (this, "Counter");
            mainChain->getHandler()->add (synth, nullptr);
        }

        // Deletes the chain while the controller base still exists. unique_ptr clears its pointer
        // before deleting, so getMainSynthChain() already returns null during that deletion.
        ~NonRealtimeTestController() override      { mainChain = nullptr; }

        ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
        const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

        NonRealtimeCountingSynth* synth = nullptr;

    private:
        std::unique_ptr<ModulatorSynthChain> mainChain;
    };
}

TEST_F (SampleManagerTest, QueuedChangesRunInOrderAndThePreloadFlagFallsOnlyAfterTheLast)
{
    // Holds the first change until the second is queued. Without it the first could finish alone
    // and the preload flag could fall between the two. The wait is limited, so a failing test
    // can't hang here.
    juce::WaitableEvent secondQueued;
    // A plain vector without a lock, so the test reads it only after the preload flag has fallen
    // and both changes are done.
    std::vector<int> order;
    std::atomic<bool> preloadingDuringFirst { false }, preloadingDuringSecond { false };

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        secondQueued.wait (1000);
        preloadingDuringFirst = sm.isPreloading();
        order.push_back (1);
        return SafeFunctionCall::OK;
    });

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        preloadingDuringSecond = sm.isPreloading();
        order.push_back (2);
        return SafeFunctionCall::OK;
    });

    // Asked while the first change is still held back, so at least one entry must be found.
    EXPECT_TRUE (sm.hasPendingFunction (&processor));
    secondQueued.signal();

    ASSERT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));

    EXPECT_EQ (order, std::vector<int> ({ 1, 2 }));
    EXPECT_TRUE (preloadingDuringFirst.load());
    EXPECT_TRUE (preloadingDuringSecond.load());
    EXPECT_FALSE (sm.hasPendingFunction (&processor));
}

TEST_F (SampleManagerTest, AnAbortedChangeLetsTheChangesBehindItRunAtOnce)
{
    std::atomic<int> numCalls { 0 };
    // Keeps the aborting change in hand until the other two are behind it, which is the situation
    // under test.
    juce::WaitableEvent allQueued;
    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        allQueued.wait (1000);
        ++numCalls;
        return SafeFunctionCall::Aborted;
    });

    sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });
    sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });
    allQueued.signal();

    // Three calls are the aborted change and the two behind it: the abort neither drops the
    // followers nor keeps the manager preloading.
    ASSERT_TRUE (testing::waitFor ([&] { return numCalls.load() == 3 && ! sm.isPreloading(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));
}

TEST_F (SampleManagerTest, PreloadListenersHearTheStartAndTheEndOnTheMessageThread)
{
    RecordingPreloadListener listener, removedBeforeTick;
    auto deleted = std::make_unique<RecordingPreloadListener>();

    sm.addPreloadListener (&listener);
    // Registered twice, yet only one true and one false are expected, so a duplicate must not be
    // told twice.
    sm.addPreloadListener (&listener);
    sm.addPreloadListener (deleted.get());
    sm.addPreloadListener (&removedBeforeTick);

    // Keeps the change running until the listener has heard the start. A change that ended earlier
    // could leave no separate start to observe.
    juce::WaitableEvent release;
    sm.addDeferredFunction (&processor, [&] (Processor*) { release.wait (2000); return SafeFunctionCall::OK; });

    // Both listeners go after the preload was triggered but before the loop runs, so a
    // notification already on its way must not reach them.
    sm.removePreloadListener (&removedBeforeTick);
    deleted.reset();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.states.size() == 1; }));
    release.signal();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.states.size() == 2; }));

    EXPECT_EQ (listener.states, juce::Array<bool> (true, false));
    EXPECT_TRUE (removedBeforeTick.states.isEmpty());
}

TEST (SampleManager, TheSamplerSoundPoolIsThatOfTheProjectsPools)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();

    ASSERT_NE (sm.getSamplerSoundPool(), nullptr);
    // Compares the pointers: the manager must hand out the project's own pool, not a second one.
    EXPECT_EQ (sm.getSamplerSoundPool(), sm.getFileHandler().getPoolCollection().getSamplePool());
}

TEST (SampleManager, OnlyARealChangeOfTheDiskModeRequestsAllNotesOff)
{
    struct Case { std::vector<int> modesBefore; int mode; bool expectedDiskMode; bool expectsNotesOff; };

    // Disk mode starts switched off, so 0 on a new controller is no change. Of the values tried
    // only 1 switches it on; 5 counts as off and therefore requests nothing either.
    const Case cases[] =
    {
        { {},     1, true,  true  },
        { {},     0, false, false },
        { {},     5, false, false },
        { { 1 },  0, false, true  },
    };

    for (const auto& c : cases)
    {
        testing::SpineTestController mc;
        auto& sm = mc.getSampleManager();

        for (auto m : c.modesBefore)
            sm.setDiskMode (m);

        // A request left by the earlier calls would hide the answer of the last one.
        const bool requestedBefore = mc.isAllNotesOffPending();
        sm.setDiskMode (c.mode);

        EXPECT_EQ (sm.isUsingDiskMode(), c.expectedDiskMode) << "mode " << c.mode;

        if (! requestedBefore)
        {
            EXPECT_EQ (mc.isAllNotesOffPending(), c.expectsNotesOff) << "mode " << c.mode;
        }
    }
}

TEST (SampleManager, AppliesANonRealtimeRequestOnceAndTellsTheControllersListeners)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();

    juce::Array<bool> heard;
    NonRealtimeListenerOwner owner;
    mc.getNonRealtimeBroadcaster().addListener (owner, [&heard] (NonRealtimeListenerOwner&, bool b) { heard.add (b); }, false);

    // Nothing has been requested yet, so this call must leave the listeners alone.
    sm.handleNonRealtimeState();
    EXPECT_TRUE (heard.isEmpty());

    sm.setNonRealtime (true);
    sm.handleNonRealtimeState();
    // The first call applies the request and uses it up. This one finds nothing to do, so exactly
    // one true is heard.
    sm.handleNonRealtimeState();

    EXPECT_TRUE (mc.isNonRealtime());
    EXPECT_EQ (heard, juce::Array<bool> (true));
}

TEST (SampleManager, PreloadEverythingOnlyConsumesAPendingRequest)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();

    // Without a request the call must not raise the flag; with one, set below, it must take the
    // flag back.
    sm.preloadEverything();
    EXPECT_FALSE (sm.isPreloadEverythingPending());

    sm.setPreloadEverythingPending (true);
    sm.preloadEverything();
    EXPECT_FALSE (sm.isPreloadEverythingPending());
}

//==============================================================================
// The change must never run while the audio thread may still render the tree: when the
// voices outlive the wait, it stays queued (holding its ticket) until they are gone.
TEST (SampleManagerConcurrency, AChangeWaitsForSilenceEvenWhenTheVoicesOutliveTheWait)
{
    testing::SpineTestController mc;
    testing::ManagerTestProcessor processor (&mc, "sampler");
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();

    testing::ManagerTestVoices voices;
    // Voices that stay active keep the audio side from becoming silent, so the change can't start
    // until the test ends them.
    voices.active = true;
    ksh.setVoiceHandler (&voices);

    testing::ManagerAudioThread audio (mc);

    std::atomic<bool> called { false };
    // -1 means that the change has not run; otherwise this holds the kill state seen from inside
    // it.
    std::atomic<int> stateWhenCalled { -1 };

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        stateWhenCalled = (int) ksh.getState();
        called = true;
        return SafeFunctionCall::OK;
    });

    // The manager's full waiting time, steps times milliseconds per step, plus 200 ms, so the
    // checks below run after its wait has ended.
    constexpr int longerThanTheWaitMs = SampleManager::maxVoiceKillSteps * SampleManager::voiceKillWaitStepMs + 200;
    juce::Thread::sleep (longerThanTheWaitMs);

    EXPECT_FALSE (called.load());
    EXPECT_EQ (ksh.getState(), MainController::KillStateHandler::PendingVoiceKill);
    EXPECT_TRUE (sm.hasPendingFunction (&processor));
    EXPECT_TRUE (sm.isPreloading());
    EXPECT_EQ (sm.getCurrentPreloadMessage(), juce::String ("Kill voices..."));

    // Ends the voices, so the waiting change can run now, without being queued again.
    voices.active = false;

    ASSERT_TRUE (testing::waitFor ([&] { return called.load(); }));
    // The change has to see the audio side suspended, not merely about to be.
    EXPECT_EQ (stateWhenCalled.load(), (int) MainController::KillStateHandler::Suspended);

    // The ticket went back with the change, so rendering resumes.
    EXPECT_TRUE (testing::waitFor ([&] { return ksh.getState() == MainController::KillStateHandler::Clear; }));
    EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));

    // voices is destroyed before mc, so the handler must let go of the pointer first.
    ksh.setVoiceHandler (nullptr);
}

TEST (SampleManagerConcurrency, CancellingTheJobsWaitsForTheJobInHandInsteadOfKillingIt)
{
    // Longer than the five seconds the manager gives the job before it says so.
    testing::BlockedSampleJob job (5400);

    // Declared after the job, so the manager and its thread pool are destroyed while the job still
    // exists.
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();
    sm.getGlobalSampleThreadPool()->addJob (&job);

    // The job has to be running already, because cancelling one that is still queued would not
    // show whether the manager waits for it.
    while (! job.started.load())
        juce::Thread::sleep (1);

    sm.cancelAllJobs();

    EXPECT_TRUE (job.finished.load()) << "the job was cut off";
    // After the cancellation the pool's thread must have ended too, not only the job.
    EXPECT_FALSE (sm.getGlobalSampleThreadPool()->isThreadRunning());
}

TEST (SampleManagerConcurrency, ChangesQueuedFromManyThreadsAllRunOnce)
{
    testing::SpineTestController mc;
    testing::ManagerTestProcessor processor (&mc, "sampler");
    auto& sm = mc.getSampleManager();

    testing::ManagerTestVoices voices;
    mc.getKillStateHandler().setVoiceHandler (&voices);
    testing::ManagerAudioThread audio (mc);

    constexpr int numThreads = 4;
    constexpr int changesPerThread = 50;
    std::atomic<int> numCalls { 0 };

    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
        {
            // Four threads queue 50 changes each for the same processor, so exactly 200 calls are
            // expected; a lost entry would keep the count below that.
            for (int i = 0; i < changesPerThread; ++i)
                sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });
        });

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (testing::waitFor ([&] { return numCalls.load() == numThreads * changesPerThread; }));
    // Clear again means that no change kept its ticket after it ran.
    EXPECT_TRUE (testing::waitFor ([&] { return mc.getKillStateHandler().getState() == MainController::KillStateHandler::Clear; }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));

    mc.getKillStateHandler().setVoiceHandler (nullptr);
}

TEST (SampleManagerConcurrency, TheOfflineThreadAndTheAudioCallbackApplyANonRealtimeChangeOnce)
{
    NonRealtimeTestController mc;
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();

    constexpr int numRounds = 4;

    for (int round = 0; round < numRounds; ++round)
    {
        // Alternates true, false, true, false, so each round asks for a real change and numChanges
        // grows by one per round: after round 2 it must be 3.
        sm.setNonRealtime (round % 2 == 0);

        std::atomic<int> numReady { 0 };

        // Both threads count as audio threads, as the offline renderer and the device's
        // callback do, and both apply the pending request.
        auto apply = [&] (bool asOfflineThread)
        {
            if (asOfflineThread)
                ksh.setAudioExportThread (juce::Thread::getCurrentThreadId());
            else
                ksh.addThreadIdToAudioThreadList();

            ++numReady;

            // A simple barrier: neither thread goes on until both are registered, so the two calls
            // below meet as closely as possible.
            while (numReady.load() < 2)
                std::this_thread::yield();

            sm.handleNonRealtimeState();

            // The threads end with the round, so each takes its registration back before it exits.
            if (asOfflineThread)
                ksh.setAudioExportThread (nullptr);
            else
                ksh.removeThreadIdFromAudioThreadList();
        };

        std::thread offline (apply, true), callback (apply, false);
        offline.join();
        callback.join();

        // A request the lock kept one thread from applying is applied by its next call.
        sm.handleNonRealtimeState();

        EXPECT_EQ (mc.synth->numChanges.load(), round + 1);
        EXPECT_EQ (mc.isNonRealtime(), round % 2 == 0);
    }

    // Checked over all rounds: the synth was never told about a change by two threads at the same
    // time.
    EXPECT_EQ (mc.synth->numOverlaps.load(), 0);
}

TEST (SampleManagerConcurrency, AChangeRunsUnderTheLocksWhenTheAudioCallbacksHaveStopped)
{
    testing::SpineTestController mc;
    testing::ManagerTestProcessor processor (&mc, "sampler");
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();

    testing::ManagerTestVoices voices;
    voices.active = true;
    ksh.setVoiceHandler (&voices);

    // The host called the audio callback for a while, then stopped processing without
    // telling anyone: nothing will ever suspend the audio side.
    {
        testing::ManagerAudioThread audio (mc);
        juce::Thread::sleep (20);
    }

    // Stopping the callbacks leaves the state at Clear, so the handler has no sign yet that the
    // audio has gone.
    ASSERT_EQ (ksh.getState(), MainController::KillStateHandler::Clear);

    std::atomic<bool> called { false }, heldTheLocks { false }, voicesWereReset { false };

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        // With no callback left to suspend the audio side, the loading thread itself must hold
        // both locks while it changes the tree.
        heldTheLocks = LockHelpers::isLockedBySameThread (&mc, LockHelpers::IteratorLock)
                        && LockHelpers::isLockedBySameThread (&mc, LockHelpers::AudioLock);
        // The voices stay active in this test, so they have to be reset before the change runs,
        // not waited for.
        voicesWereReset = voices.numResets.load() > 0;
        called = true;
        return SafeFunctionCall::OK;
    });

    constexpr int waitMs = SampleManager::maxVoiceKillSteps * SampleManager::voiceKillWaitStepMs;
    // The manager may first use up its whole wait for silence before it turns to the locks, so the
    // limit is that wait plus two seconds.
    ASSERT_TRUE (testing::waitFor ([&] { return called.load(); }, waitMs + 2000));

    EXPECT_TRUE (heldTheLocks.load());
    EXPECT_TRUE (voicesWereReset.load());
    EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));
    // A ticket left over from the stalled wait would keep the audio suspended when the host comes
    // back.
    EXPECT_EQ (ksh.getNumPendingTickets(), 0);

    // When the host calls again, the audio renders as before.
    voices.active = false;
    testing::ManagerAudioThread audio (mc);
    EXPECT_TRUE (testing::waitFor ([&] { return ksh.getState() == MainController::KillStateHandler::Clear; }));

    ksh.setVoiceHandler (nullptr);
}

// A change may itself ask for a change (a preset load that adds a module does): the inner
// one runs at once on the same thread, whether the outer one runs after a suspension or,
// for a host that stopped calling the audio callback, under the locks.
TEST (SampleManagerConcurrency, AChangeQueuedInsideAChangeRunsAtOnce)
{
    struct Case { const char* name; bool hostStalled; };
    const Case cases[] = { { "stalled host", true }, { "running audio", false } };

    for (const auto& c : cases)
    {
        testing::SpineTestController mc;
        testing::ManagerTestProcessor processor (&mc, "sampler");
        auto& sm = mc.getSampleManager();
        auto& ksh = mc.getKillStateHandler();

        testing::ManagerTestVoices voices;
        // Only the stalled case has active voices: there the outer change must take the way
        // through the locks, while the running audio can simply suspend.
        voices.active = c.hostStalled;
        ksh.setVoiceHandler (&voices);

        // Held outside the branches so that the running audio lasts until the end of the case; the
        // stalled host's thread ends with its block.
        std::unique_ptr<testing::ManagerAudioThread> audio;

        if (c.hostStalled)
        {
            testing::ManagerAudioThread stoppedLater (mc);
            juce::Thread::sleep (20);
        }
        else
        {
            audio = std::make_unique<testing::ManagerAudioThread> (mc);
            juce::Thread::sleep (20);
        }

        std::atomic<bool> called { false }, innerCalled { false }, innerResult { false };
        std::atomic<int> innerMs { 0 };

        sm.addDeferredFunction (&processor, [&] (Processor* p)
        {
            const auto start = juce::Time::getMillisecondCounter();
            // Called from within a change that is already running on the loading thread, which is
            // also the target thread, so waiting for silence again would hold up the outer change.
            innerResult = ksh.killVoicesAndCall (p, [&] (Processor*)
            {
                innerCalled = true;
                return SafeFunctionCall::OK;
            }, MainController::KillStateHandler::SampleLoadingThread);
            innerMs = (int) (juce::Time::getMillisecondCounter() - start);
            // Set last, so the inner result and time are already stored when the test sees it.
            called = true;
            return SafeFunctionCall::OK;
        });

        ASSERT_TRUE (testing::waitFor ([&] { return called.load(); }, 8000)) << c.name;
        EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }, 8000)) << c.name;

        EXPECT_TRUE (innerCalled.load()) << c.name;
        EXPECT_TRUE (innerResult.load()) << c.name;
        // The limit of 200 ms tells a direct call from one that went through another wait.
        EXPECT_LT (innerMs.load(), 200) << c.name;
        EXPECT_EQ (ksh.getNumPendingTickets(), 0) << c.name;

        // The audio thread stops before its voices are detached, and both happen before voices
        // goes out of scope.
        audio = nullptr;
        ksh.setVoiceHandler (nullptr);
    }
}

TEST (SampleManagerConcurrency, TheCallbacksNonRealtimeSwitchDoesNotWaitForTheIteratorLock)
{
    NonRealtimeTestController mc;
    auto& sm = mc.getSampleManager();
    auto& ksh = mc.getKillStateHandler();

    std::atomic<bool> holding { false }, release { false };

    std::thread changer ([&]
    {
        // Stands in for a change that holds the iterator lock while the audio callback wants to
        // switch the mode.
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::IteratorLock);
        holding = true;

        while (! release.load())
            juce::Thread::sleep (1);
    });

    while (! holding.load())
        juce::Thread::sleep (1);

    sm.setNonRealtime (true);
    // Stays at -1 until the callback has returned, so any value from 0 upwards means that it is
    // done.
    std::atomic<int> elapsedMs { -1 };

    std::thread callback ([&]
    {
        // Registers this thread as an audio thread, so the manager knows that it must not wait
        // here.
        ksh.addThreadIdToAudioThreadList();
        const auto start = juce::Time::getMillisecondCounter();
        sm.handleNonRealtimeState();
        elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);
        ksh.removeThreadIdFromAudioThreadList();
    });

    juce::Thread::sleep (500);
    // Read before the lock is released: afterwards even a callback that had waited would have
    // finished, and the test could not tell.
    const auto doneBeforeRelease = elapsedMs.load() >= 0;
    release = true;
    changer.join();
    callback.join();

    EXPECT_TRUE (doneBeforeRelease) << "the callback waited " << elapsedMs.load() << " ms";

    // The refused switch is left for the next block, which applies it once.
    std::thread nextBlock ([&]
    {
        ksh.addThreadIdToAudioThreadList();
        sm.handleNonRealtimeState();
        sm.handleNonRealtimeState();
        ksh.removeThreadIdFromAudioThreadList();
    });

    nextBlock.join();

    // The refused attempt must not have told the synth anything, and the second call in the next
    // block must find nothing left, which makes one change in all.
    EXPECT_EQ (mc.synth->numChanges.load(), 1);
    EXPECT_TRUE (mc.isNonRealtime());
}

// A host may call the audio callback on a thread the engine has not seen before (its first
// block, or an offline bounce on a thread of its own), right after switching to non-realtime.
TEST (SampleManagerConcurrency, TheFirstBlockOnANewAudioThreadDoesNotWaitForTheIteratorLockToSwitchNonRealtime)
{
    NonRealtimeTestController mc;
    auto& sm = mc.getSampleManager();

    std::atomic<bool> holding { false }, release { false };

    std::thread changer ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::IteratorLock);
        holding = true;

        // Gives up after 2000 short sleeps, so the lock is released even if the test never gets to
        // set the flag.
        for (int i = 0; i < 2000 && ! release.load(); ++i)
            juce::Thread::sleep (1);
    });

    while (! holding.load())
        juce::Thread::sleep (1);

    sm.setNonRealtime (true);
    std::atomic<int> elapsedMs { -1 };

    std::thread callback ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        juce::MidiBuffer midi;
        const auto start = juce::Time::getMillisecondCounter();
        // Unlike in the test before, the thread does not register itself; processBlockCommon() has
        // to deal with an unknown thread before it tries the switch.
        mc.processBlockCommon (buffer, midi);
        elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);
    });

    juce::Thread::sleep (500);
    const auto doneBeforeRelease = elapsedMs.load() >= 0;
    release = true;
    changer.join();
    callback.join();

    EXPECT_TRUE (doneBeforeRelease) << "the callback waited " << elapsedMs.load() << " ms";

    std::thread nextBlock ([&]
    {
        juce::AudioSampleBuffer buffer (2, 64);
        juce::MidiBuffer midi;
        // The lock is free now, so this block applies the switch that the first one had to leave.
        mc.processBlockCommon (buffer, midi);
    });

    nextBlock.join();

    EXPECT_EQ (mc.synth->numChanges.load(), 1);
    EXPECT_TRUE (mc.isNonRealtime());
}

TEST (SampleManagerConcurrency, QueueingAChangeDoesNotWaitForTheLoadingJobInHand)
{
    testing::SpineTestController mc;
    testing::ManagerTestProcessor processor (&mc, "sampler");
    auto& sm = mc.getSampleManager();

    // Occupies the loading thread for up to 1500 ms. A caller that waited for it would go far
    // beyond the 200 ms allowed below.
    struct LongLoadingJob  : public SampleThreadPool::Job
    {
        LongLoadingJob() : Job ("Long loading job") {}

        JobStatus runJob() override
        {
            started.signal();
            release.wait (1500);
            return jobHasFinished;
        }

        juce::WaitableEvent started, release;
    };

    LongLoadingJob job;
    sm.getGlobalSampleThreadPool()->addJob (&job);
    // Only a job that has really started can hold up the queueing.
    ASSERT_TRUE (job.started.wait (2000));

    std::atomic<bool> called { false };
    const auto start = juce::Time::getMillisecondCounterHiRes();

    sm.addDeferredFunction (&processor, [&] (Processor*) { called = true; return SafeFunctionCall::OK; });

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    job.release.signal();

    EXPECT_LT (elapsedMs, 200.0);

    // The change runs once the job in hand is done; neither job may outlive this test.
    EXPECT_TRUE (testing::waitFor ([&] { return called.load() && ! sm.isPreloading() && ! job.isRunning(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));
}

// The pending-change list holds weak references to its processors, which a deletion on another
// thread clears under the job registry's lock: the list must not read them there.
TEST (SampleManagerConcurrency, AProcessorDeletedRightAfterItsChangeRanIsNotReadByTheLoadingThread)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();
    // A raw pointer, because the test itself has to choose the moment of the deletion.
    auto* processor = new testing::ManagerTestProcessor (&mc, "removed");
    std::atomic<bool> called { false };

    sm.addDeferredFunction (processor, [&] (Processor*) { called = true; return SafeFunctionCall::OK; });

    // Deleted while the loading thread finishes the change: it takes the entry off the list now.
    ASSERT_TRUE (testing::waitFor ([&] { return called.load(); }));
    delete processor;

    // The entry must still leave the list after its processor is gone, or the preload flag would
    // never fall.
    EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
}

TEST (SampleManagerConcurrency, AskingForAPendingChangeDoesNotReadAnotherProcessorBeingDeleted)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();
    testing::ManagerTestProcessor running (&mc, "running"), idle (&mc, "idle");
    auto* removed = new testing::ManagerTestProcessor (&mc, "removed");

    std::atomic<bool> deleted { false };
    std::atomic<int> numAsked { 0 }, numWrongAnswers { 0 };

    // The loading thread asks about a processor with nothing queued, which walks the whole
    // list, while the processor whose change waits behind is deleted on this thread.
    sm.addDeferredFunction (&running, [&] (Processor*)
    {
        // Asks at least once and goes on until the deletion is over, so the list is being walked
        // while the processor disappears.
        do
        {
            // Nothing is ever queued for idle, so any yes is a wrong answer.
            if (sm.hasPendingFunction (&idle))
                ++numWrongAnswers;

            ++numAsked;
        }
        while (! deleted.load());

        return SafeFunctionCall::OK;
    });

    sm.addDeferredFunction (removed, [] (Processor*) { return SafeFunctionCall::OK; });

    // Makes sure that the loop is already asking before the processor is deleted.
    ASSERT_TRUE (testing::waitFor ([&] { return numAsked.load() > 0; }));
    EXPECT_TRUE (sm.hasPendingFunction (removed));
    // A change that is still running counts as pending too.
    EXPECT_TRUE (sm.hasPendingFunction (&running));
    delete removed;
    // Set only after the deletion has returned, which lets the loop end and the loading thread
    // move on to the entry of the deleted processor.
    deleted = true;

    EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
    EXPECT_EQ (numWrongAnswers.load(), 0);
    EXPECT_FALSE (sm.hasPendingFunction (&running));
}

} // namespace orvo
