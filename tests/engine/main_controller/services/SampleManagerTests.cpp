#include <gtest/gtest.h>

#include "engine/main_controller/services/SampleManager.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/engine/main_controller/support/ManagerAudioSimulation.h"
#include "tests/engine/main_controller/support/ManagerTestProcessor.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{

namespace
{
    using SampleManager = MainController::SampleManager;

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

    struct NonRealtimeListenerOwner
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (NonRealtimeListenerOwner)
    };
}

TEST_F (SampleManagerTest, QueuedChangesRunInOrderAndThePreloadFlagFallsOnlyAfterTheLast)
{
    juce::WaitableEvent secondQueued;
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

    EXPECT_TRUE (sm.hasPendingFunction (&processor));
    secondQueued.signal();

    ASSERT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));

    EXPECT_EQ (order, std::vector<int> ({ 1, 2 }));
    EXPECT_TRUE (preloadingDuringFirst.load());
    EXPECT_TRUE (preloadingDuringSecond.load());
    EXPECT_FALSE (sm.hasPendingFunction (&processor));
}

TEST_F (SampleManagerTest, AnAbortedChangeLeavesTheRestForTheNextQueueing)
{
    std::atomic<int> numCalls { 0 };
    juce::WaitableEvent allQueued;

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        allQueued.wait (1000);
        ++numCalls;
        return SafeFunctionCall::Aborted;
    });

    sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });
    allQueued.signal();

    ASSERT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
    juce::Thread::sleep (50);
    EXPECT_EQ (numCalls.load(), 1);

    sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });

    ASSERT_TRUE (testing::waitFor ([&] { return numCalls.load() == 3 && ! sm.isPreloading(); }));
}

TEST_F (SampleManagerTest, PreloadListenersHearTheStartAndTheEndOnTheMessageThread)
{
    RecordingPreloadListener listener, removedBeforeTick;
    auto deleted = std::make_unique<RecordingPreloadListener>();

    sm.addPreloadListener (&listener);
    sm.addPreloadListener (&listener);
    sm.addPreloadListener (deleted.get());
    sm.addPreloadListener (&removedBeforeTick);

    juce::WaitableEvent release;
    sm.addDeferredFunction (&processor, [&] (Processor*) { release.wait (2000); return SafeFunctionCall::OK; });

    sm.removePreloadListener (&removedBeforeTick);
    deleted.reset();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.states.size() == 1; }));
    release.signal();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.states.size() == 2; }));

    EXPECT_EQ (listener.states, juce::Array<bool> (true, false));
    EXPECT_TRUE (removedBeforeTick.states.isEmpty());
}

TEST (SampleManager, OnlyARealChangeOfTheDiskModeRequestsAllNotesOff)
{
    struct Case { std::vector<int> modesBefore; int mode; bool expectedDiskMode; bool expectsNotesOff; };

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

    sm.handleNonRealtimeState();
    EXPECT_TRUE (heard.isEmpty());

    sm.setNonRealtime (true);
    sm.handleNonRealtimeState();
    sm.handleNonRealtimeState();

    EXPECT_TRUE (mc.isNonRealtime());
    EXPECT_EQ (heard, juce::Array<bool> (true));
}

TEST (SampleManager, PreloadEverythingOnlyConsumesAPendingRequest)
{
    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();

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
    voices.active = true;
    ksh.setVoiceHandler (&voices);

    testing::ManagerAudioThread audio (mc);

    std::atomic<bool> called { false };
    std::atomic<int> stateWhenCalled { -1 };

    sm.addDeferredFunction (&processor, [&] (Processor*)
    {
        stateWhenCalled = (int) ksh.getState();
        called = true;
        return SafeFunctionCall::OK;
    });

    constexpr int longerThanTheWaitMs = SampleManager::maxVoiceKillSteps * SampleManager::voiceKillWaitStepMs + 200;
    juce::Thread::sleep (longerThanTheWaitMs);

    EXPECT_FALSE (called.load());
    EXPECT_EQ (ksh.getState(), MainController::KillStateHandler::PendingVoiceKill);
    EXPECT_TRUE (sm.hasPendingFunction (&processor));
    EXPECT_TRUE (sm.isPreloading());
    EXPECT_EQ (sm.getCurrentPreloadMessage(), juce::String ("Kill voices..."));

    voices.active = false;

    ASSERT_TRUE (testing::waitFor ([&] { return called.load(); }));
    EXPECT_EQ (stateWhenCalled.load(), (int) MainController::KillStateHandler::Suspended);

    // The ticket went back with the change, so rendering resumes.
    EXPECT_TRUE (testing::waitFor ([&] { return ksh.getState() == MainController::KillStateHandler::Clear; }));
    EXPECT_TRUE (testing::waitFor ([&] { return ! sm.isPreloading(); }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));

    ksh.setVoiceHandler (nullptr);
}

TEST (SampleManagerConcurrency, CancellingTheJobsWaitsForTheJobInHandInsteadOfKillingIt)
{
    // Longer than the five seconds the manager gives the job before it says so.
    testing::BlockedSampleJob job (5400);

    testing::SpineTestController mc;
    auto& sm = mc.getSampleManager();
    sm.getGlobalSampleThreadPool()->addJob (&job);

    while (! job.started.load())
        juce::Thread::sleep (1);

    sm.cancelAllJobs();

    EXPECT_TRUE (job.finished.load()) << "the job was cut off";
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
            for (int i = 0; i < changesPerThread; ++i)
                sm.addDeferredFunction (&processor, [&] (Processor*) { ++numCalls; return SafeFunctionCall::OK; });
        });

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (testing::waitFor ([&] { return numCalls.load() == numThreads * changesPerThread; }));
    EXPECT_TRUE (testing::waitFor ([&] { return mc.getKillStateHandler().getState() == MainController::KillStateHandler::Clear; }));
    EXPECT_FALSE (sm.hasPendingFunction (&processor));

    mc.getKillStateHandler().setVoiceHandler (nullptr);
}

} // namespace orvo
