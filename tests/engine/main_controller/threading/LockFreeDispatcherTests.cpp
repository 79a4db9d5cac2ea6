/*
 * Checks how jobs from different threads reach the message thread, with a test controller whose
 * audio state is driven by hand. A job either runs inside enqueueForMessageThread, which then
 * answers true if it finished, or waits for dispatchPendingJobs or the timer. Tests that need a
 * waiting job suspend the audio or enqueue from a second thread, then drain step by step and
 * compare the tags left on the target. The concurrency tests leave the draining to the running
 * message loop while producers push.
 */
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using Status = Dispatchable::Status;
    using Dispatcher = MainController::LockFreeDispatcher;

    // Keeps the tags in run order, so one comparison checks both the number of runs and their
    // sequence. The vector has no lock, so the jobs that write to it must run on the thread that
    // reads it.
    struct LocksTestTarget  : public Dispatchable
    {
        std::vector<int> calls;
    };

    /** A function that records its tag on the target and answers the given status. */
    Dispatchable::Function record (int tag, Status answer = Status::OK)
    {
        // The tag and the status are captured by value because a queued function outlives this
        // call.
        return [tag, answer] (Dispatchable* d)
        {
            // The cast holds only if the function is enqueued with a LocksTestTarget as its
            // object.
            static_cast<LocksTestTarget*> (d)->calls.push_back (tag);
            return answer;
        };
    }

    /** Brings the controller's audio side into the suspended state; answers the ticket. */
    uint16_t suspendAudio (MainController::KillStateHandler& handler)
    {
        // The first call stands for an audio callback that sets the engine running. The ticket
        // then asks for suspension, and the state is checked after a second callback has had the
        // chance to act on it. To resume, the caller must remove the ticket and call
        // handleKillState again.
        handler.handleKillState();
        const auto ticket = handler.issueTicket();
        handler.handleKillState();
        EXPECT_EQ (handler.getState(), MainController::KillStateHandler::Suspended);
        return ticket;
    }

    /** A generator that notes its destruction outside itself. */
    class DeletionRecordingSynth  : public ModulatorSynth
    {
    public:
        // The flag is kept by reference and written in the destructor, so it must outlive the
        // synth.
        DeletionRecordingSynth (MainController* mc, bool& deletedFlag)
            : ModulatorSynth (mc, "Removed", 1), deleted (deletedFlag)
        {
            completeChainSetup();
        }

        ~DeletionRecordingSynth() override                  { deleted = true; }

        juce::Identifier getType() const override           { return "DeletionRecordingSynth"; }
        juce::String getDescription() const override        { return "a generator that notes its deletion"; }
        void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}

    private:
        bool& deleted;
    };

    class LocksTestListener  : public Dispatcher::PresetLoadListener
    {
    public:
        void newPresetLoaded() override     { ++numCalls; }
        int numCalls = 0;
    };
}

//==============================================================================
TEST (LockFreeDispatcher, RunsAtOnceOnTheMessageThreadWhileTheEngineRuns)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    bool insideLoop = false;

    EXPECT_TRUE (dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*)
    {
        // Read from inside the job, because the loop state is true only while a job is being run
        // and is back to false once the enqueue returns.
        insideLoop = dispatcher.isInDispatchLoop();
        target.calls.push_back (1);
        return Status::OK;
    }));

    EXPECT_TRUE (insideLoop);
    EXPECT_FALSE (dispatcher.isInDispatchLoop());

    // The job already ran inside the enqueue. Had it been queued as well, this drain would make
    // the calls { 1, 1 }.
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (target.calls, std::vector<int> ({ 1 }));
}

TEST (LockFreeDispatcher, JobsWaitWhileTheAudioIsSuspendedAndRunAfterItResumes)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    const auto ticket = suspendAudio (handler);

    // False means here that the function has not run yet, although the call comes from the message
    // thread.
    EXPECT_FALSE (dispatcher.enqueueForMessageThread (&target, record (1)));
    // A drain during the suspension must neither run the job nor lose it, since the same job is
    // expected once after the audio resumes.
    dispatcher.dispatchPendingJobs();
    EXPECT_TRUE (target.calls.empty());

    handler.removeTicket (ticket);
    handler.handleKillState();
    ASSERT_EQ (handler.getState(), MainController::KillStateHandler::Clear);

    // The 30 ms timer picks the job up.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! target.calls.empty(); }));
    EXPECT_EQ (target.calls, std::vector<int> ({ 1 }));
}

TEST (LockFreeDispatcher, UnfinishedFunctionsAreQueuedForALaterTick)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();

    for (auto answer : { Status::NotExecuted, Status::NeedsToRunAgain })
    {
        // A fresh target for each answer lets the counts start at zero again.
        LocksTestTarget target;
        // The answer is false although the function did run: it was tried once at once, did not
        // finish and was queued. The drain below makes the second call.
        EXPECT_FALSE (dispatcher.enqueueForMessageThread (&target, record (1, answer)));
        EXPECT_EQ (target.calls.size(), 1u);

        dispatcher.dispatchPendingJobs();
        EXPECT_EQ (target.calls.size(), 2u);

        // Clear the queue of the job that keeps asking to run again.
        if (answer == Status::NeedsToRunAgain)
            dispatcher.dispatchPendingJobs();
    }
}

TEST (LockFreeDispatcher, AJobThatMustRunAgainStaysAtTheHeadAndHoldsBackTheJobsBehindIt)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    const auto ticket = suspendAudio (handler);

    // The first run raises this to 1, and 1 < 2 asks for another run. The second raises it to 2
    // and answers OK.
    int attempts = 0;
    // With the audio suspended all three jobs are queued in this order, so the drains alone decide
    // what runs when.
    dispatcher.enqueueForMessageThread (&target, record (1));
    dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*)
    {
        target.calls.push_back (2);
        return ++attempts < 2 ? Status::NeedsToRunAgain : Status::OK;
    });
    dispatcher.enqueueForMessageThread (&target, record (3));

    handler.removeTicket (ticket);
    handler.handleKillState();

    // Job 1 finishes, job 2 asks to run again and thereby ends the drain, so job 3 is not reached.
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (target.calls, std::vector<int> ({ 1, 2 }));

    // The job that asked to run again goes first on the next tick; nothing overtakes it.
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (target.calls, std::vector<int> ({ 1, 2, 2, 3 }));

    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (target.calls.size(), 4u);
}

TEST (LockFreeDispatcher, AJobThatThrowsTheAbortSignalEndsTheDrainAndTheJobsBehindItRunOnTheNextTick)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    const auto ticket = suspendAudio (handler);

    dispatcher.enqueueForMessageThread (&target, record (1));
    // The return type must be spelled out: the body only throws, so the lambda would otherwise be
    // deduced to return void and not fit the function type.
    dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*) -> Status
    {
        target.calls.push_back (2);
        throw Dispatcher::AbortSignal();
    });
    dispatcher.enqueueForMessageThread (&target, record (3));

    handler.removeTicket (ticket);
    handler.handleKillState();

    // The signal has to be caught within the drain. Job 3 stays queued behind the throwing job.
    EXPECT_NO_THROW (dispatcher.dispatchPendingJobs());
    EXPECT_EQ (target.calls, std::vector<int> ({ 1, 2 }));

    // The job that gave up is not tried again.
    dispatcher.dispatchPendingJobs();
    // Unlike a job that answers NeedsToRunAgain, tag 2 appears once here.
    EXPECT_EQ (target.calls, std::vector<int> ({ 1, 2, 3 }));

    // Run at once on the message thread, a call that gives up answers false and is not queued.
    EXPECT_FALSE (dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*) -> Status
    {
        target.calls.push_back (4);
        throw Dispatcher::AbortSignal();
    }));
    // A call that had been queued after giving up would add a second 4.
    dispatcher.dispatchPendingJobs();
    EXPECT_EQ (target.calls, std::vector<int> ({ 1, 2, 3, 4 }));
}

TEST (LockFreeDispatcher, AJobOfADeletedObjectIsDropped)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    bool called = false;

    {
        LocksTestTarget target;
        // Enqueueing from another thread is what makes the job wait, as the audio is not suspended
        // here and the message thread would run it at once.
        std::thread worker ([&]
        {
            EXPECT_FALSE (dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*) { called = true; return Status::OK; }));
        });
        // Joining inside the block makes sure the enqueue is over before the target is destroyed
        // with the job still pending.
        worker.join();
    }

    dispatcher.dispatchPendingJobs();
    EXPECT_FALSE (called);
}

TEST (LockFreeDispatcher, DestroyingTheDispatcherRunsNoPendingJob)
{
    testing::LocksTestController mc;
    LocksTestTarget target;

    {
        // A dispatcher of its own, so that it can be destroyed while the controller and the target
        // live on.
        Dispatcher dispatcher (mc);
        const auto ticket = suspendAudio (mc.handler());
        dispatcher.enqueueForMessageThread (&target, record (1));
        dispatcher.enqueueForMessageThread (&target, record (2));
        // No callback or drain follows, so both jobs are still pending when the block ends and the
        // dispatcher goes.
        mc.handler().removeTicket (ticket);
    }

    EXPECT_TRUE (target.calls.empty());
}

TEST (LockFreeDispatcher, AModuleRemovedWhileTheAudioIsSuspendedIsDeletedWhenTheControllerCloses)
{
    // Declared outside the block because the synth writes to it while the controller is being
    // destroyed.
    bool deleted = false;

    {
        testing::LocksTestController mc;
        auto* removed = new DeletionRecordingSynth (&mc, deleted);

        // The host has stopped processing with the audio suspended: the deletion waits.
        suspendAudio (mc.handler());
        EXPECT_FALSE (mc.finishProcessorChangeAsync (removed, MainController::ProcessorRemoved));
        // The ticket was not kept, so the audio stays suspended to the end and the controller's
        // destruction is the last chance for the deletion.
        mc.getLockFreeDispatcher().dispatchPendingJobs();
        ASSERT_FALSE (deleted);
    }

    EXPECT_TRUE (deleted) << "the removed module outlived its controller";
}

TEST (LockFreeDispatcher, APresetLoadListenerHearsOnceAtRegistrationAndOnEveryLoad)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestListener listener;

    // Each registration notifies the listener straight away, so two calls count 2. The load
    // message below adds one, giving 3 and not 4.
    dispatcher.addPresetLoadListener (&listener);
    dispatcher.addPresetLoadListener (&listener);
    EXPECT_EQ (listener.numCalls, 2);

    // Registered twice, but listed once.
    dispatcher.sendPresetLoadedMessage();
    EXPECT_EQ (listener.numCalls, 3);

    dispatcher.removePresetLoadListener (&listener);
    dispatcher.sendPresetLoadedMessage();
    EXPECT_EQ (listener.numCalls, 3);

    {
        // Destroyed without being removed, so the next load message must pass over it.
        LocksTestListener gone;
        dispatcher.addPresetLoadListener (&gone);
    }

    dispatcher.sendPresetLoadedMessage();
}

TEST (LockFreeDispatcher, AnObjectToReleaseIsDroppedAfterTheNextDrain)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();

    // Reference counting lets a juce::var own the object, and the destructor reports when the last
    // reference is dropped.
    struct Tracked  : public juce::ReferenceCountedObject
    {
        explicit Tracked (std::atomic<bool>& f) : flag (f) {}
        ~Tracked() override     { flag = true; }
        std::atomic<bool>& flag;
    };

    std::atomic<bool> released { false };

    std::thread loader ([&] { dispatcher.setObjectToReleaseOnMessageThread (juce::var (new Tracked (released))); });
    loader.join();

    // The loader's own var is gone by now, so an unset flag shows that the dispatcher still holds
    // a reference.
    EXPECT_FALSE (released.load());
    dispatcher.dispatchPendingJobs();
    EXPECT_TRUE (released.load());
}

//==============================================================================
TEST (LockFreeDispatcherConcurrency, JobsFromManyThreadsRunOnceEachOnTheMessageThread)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    constexpr int numThreads = 4, numJobsEach = 250;
    std::atomic<int> queued { 0 };
    // A plain int is enough as long as jobs run on the message thread, which also evaluates the
    // wait condition below.
    int numRuns = 0;
    bool allOnMessageThread = true;

    std::vector<std::thread> producers;

    for (int t = 0; t < numThreads; ++t)
    {
        producers.emplace_back ([&]
        {
            for (int i = 0; i < numJobsEach; ++i)
            {
                dispatcher.enqueueForMessageThread (&target, [&] (Dispatchable*)
                {
                    allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                    ++numRuns;
                    return Status::OK;
                });

                ++queued;
            }
        });
    }

    // Drain while the producers are still pushing.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numRuns == numThreads * numJobsEach; }));

    for (auto& p : producers)
        p.join();

    // The wait ended at exactly 1000 runs (4 * 250). The extra time lets a job that is queued
    // twice show up as a higher count.
    testing::runMessageLoopFor (50);
    EXPECT_EQ (numRuns, numThreads * numJobsEach);
    EXPECT_TRUE (allOnMessageThread);
}

TEST (LockFreeDispatcherConcurrency, JobsThatGiveUpWhileOthersArriveRunOnceAndHoldBackNoOtherJobForGood)
{
    testing::LocksTestController mc;
    auto& dispatcher = mc.getLockFreeDispatcher();
    LocksTestTarget target;

    // Each thread has 20 jobs that give up (0, 10, ... 190), 80 in all. At one cut-off drain per
    // 30 ms tick that is about 2.4 seconds, which the wait below must allow for.
    constexpr int numThreads = 4, numJobsEach = 200, everyNth = 10;
    int numRuns = 0;
    std::vector<std::thread> producers;

    for (int t = 0; t < numThreads; ++t)
    {
        producers.emplace_back ([&]
        {
            for (int i = 0; i < numJobsEach; ++i)
            {
                const bool givesUp = i % everyNth == 0;

                // givesUp belongs to one pass of the loop and is copied, since the job may run
                // after that pass. numRuns belongs to the test and can be referenced.
                dispatcher.enqueueForMessageThread (&target, [&numRuns, givesUp] (Dispatchable*) -> Status
                {
                    // Counted before the throw, so jobs that give up are part of the expected 800.
                    ++numRuns;

                    if (givesUp)
                        throw Dispatcher::AbortSignal();

                    return Status::OK;
                });
            }
        });
    }

    // Each job that gives up ends its drain; the ones behind it run on later ticks.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numRuns == numThreads * numJobsEach; }, 10000));

    for (auto& p : producers)
        p.join();

    testing::runMessageLoopFor (100);
    EXPECT_EQ (numRuns, numThreads * numJobsEach) << "a job that gave up ran again, or one never ran";
}

} // namespace orvo
