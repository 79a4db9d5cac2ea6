/*
 * Exercises a SampleThreadPool from outside through jobs that append a number to a shared log, so
 * that the log's contents and order show what the pool ran. Tests that need a known queue fill it
 * before calling startThread(), as nothing leaves the queue until then; the others start the
 * thread first and let producers race it. The log and its mutex are declared before the pool, so
 * they outlive its thread. Waiting is done by polling with a timeout, and promptness is judged
 * against the pool's idle wait of up to half a second.
 */
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <memory>
#include <mutex>
#include <vector>

namespace orvo
{
namespace
{
/** Appends its number to a shared log each run; asks to run again as often as told. */
class LoggingJob  : public SampleThreadPool::Job
{
public:
    // Log and mutex are kept by reference, so both must outlive the job. The total number of runs
    // is extraRuns + 1.
    LoggingJob (int numberToLog, std::vector<int>& logToUse, std::mutex& logLock, int extraRuns = 0)
        : SampleThreadPool::Job ("Logging"), number (numberToLog), log (logToUse), lock (logLock), runsLeft (extraRuns)
    {
    }

    JobStatus runJob() override
    {
        const std::lock_guard<std::mutex> sl (lock);
        log.push_back (number);
        // The counter is tested before it is lowered: with one extra run the first call sees 1 and
        // asks to run again, the second sees 0 and finishes.
        return runsLeft-- > 0 ? jobNeedsRunningAgain : jobHasFinished;
    }

    int number;
    std::vector<int>& log;
    std::mutex& lock;
    // Changed under the lock in runJob() and left at -1 by the finishing run, so a job queued
    // again after that runs just once.
    int runsLeft;
};

// Polls about once a millisecond and returns false on timeout. The condition is evaluated before
// the deadline, so one that already holds returns without sleeping. It runs on the calling thread
// and may take the log's lock, so the caller must not be holding that lock.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

// Needs the pool's thread idle at first: the queue is filled to its capacity, one more job is
// refused, and the same job is accepted once the thread has made room.
TEST (SampleThreadPool, AJobThatFindsTheQueueFullIsNotLeftQueuedAndRunsWhenAddedAgain)
{
    std::vector<int> log;
    std::mutex logLock;
    std::vector<std::unique_ptr<LoggingJob>> jobs;

    // The <= makes one job more than the queue holds; the last one is the job to be refused, and
    // its number equals the capacity.
    for (int i = 0; i <= SampleThreadPool::queueCapacity; ++i)
        jobs.push_back (std::make_unique<LoggingJob> (i, log, logLock));

    SampleThreadPool pool;

    for (int i = 0; i < SampleThreadPool::queueCapacity; ++i)
        pool.addJob (jobs[(size_t) i].get());

    auto& last = *jobs.back();
    const auto lastWasQueued = pool.addJob (&last);

    EXPECT_FALSE (last.isQueued()) << "a job that could not be queued would wait forever";
    EXPECT_FALSE (lastWasQueued);
    EXPECT_EQ (pool.getNumRejectedJobs(), 1);
    EXPECT_TRUE (jobs.front()->isQueued());

    ASSERT_TRUE (pool.startThread());
    // Jobs leave in order, so once the last accepted one is no longer queued, the ones ahead of it
    // have left too and there is room again.
    ASSERT_TRUE (waitUntil ([&] { return ! jobs[(size_t) SampleThreadPool::queueCapacity - 1]->isQueued(); }));

    EXPECT_TRUE (pool.addJob (&last));
    ASSERT_TRUE (waitUntil ([&] { return ! last.isQueued(); }));

    const std::lock_guard<std::mutex> sl (logLock);
    ASSERT_EQ ((int) log.size(), SampleThreadPool::queueCapacity + 1);
    // The job added late must also be the last to log, behind the numbers 0 to capacity - 1.
    EXPECT_EQ (log.back(), SampleThreadPool::queueCapacity);
}

// All three jobs are queued before the thread starts, which makes the order of the log
// predictable.
TEST (SampleThreadPool, JobsRunInQueueOrderSkippingDeletedOnesAndARepeatingJobYields)
{
    std::vector<int> log;
    std::mutex logLock;
    SampleThreadPool pool;

    auto repeating = std::make_unique<LoggingJob> (1, log, logLock, 1);
    auto deleted = std::make_unique<LoggingJob> (2, log, logLock);
    auto third = std::make_unique<LoggingJob> (3, log, logLock);

    pool.addJob (repeating.get());
    pool.addJob (deleted.get());
    pool.addJob (third.get());
    // Destroyed while still queued: its place in the queue must be passed over without touching
    // the dead job.
    deleted.reset();

    ASSERT_TRUE (pool.startThread());
    ASSERT_TRUE (waitUntil ([&] { return ! repeating->isQueued() && ! third->isQueued(); }));

    const std::lock_guard<std::mutex> sl (logLock);
    // Job 1 asks to run again after its first run and goes behind job 3, hence 1, 3, 1. Without
    // the yield the log would read 1, 1, 3.
    EXPECT_EQ (log, (std::vector<int> { 1, 3, 1 }));
}

TEST (SampleThreadPool, AJobQueuedDuringHoldsRunsOnceTheLastHoldGoes)
{
    std::vector<int> log;
    std::mutex logLock;
    LoggingJob warmUp (0, log, logLock), held (1, log, logLock);
    // Takes the lock on each call, so it must not be called where logLock is already held:
    // std::mutex is not recursive.
    auto count = [&] { const std::lock_guard<std::mutex> sl (logLock); return log.size(); };

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    // The thread has just begun waiting (for up to half a second) when the job comes.
    pool.addJob (&warmUp);
    ASSERT_TRUE (waitUntil ([&] { return count() == 1; }));

    {
        // Two nested holds: the end of the inner one must not wake the thread, as the outer one
        // still stands.
        const SampleThreadPool::ScopedWakeUpHold outer (&pool);

        {
            const SampleThreadPool::ScopedWakeUpHold inner (&pool);
            pool.addJob (&held);
        }

        // Long enough for a wrongly woken thread to run the job, yet far shorter than the idle
        // wait, which would otherwise end by itself and run it.
        juce::Thread::sleep (20);
        EXPECT_EQ (count(), 1u) << "the thread was woken while a hold remained";
    }

    // Taken just after the outer hold has gone. Without a wake-up the job would wait for the rest
    // of the half second, roughly 480 ms, so a bound of 250 ms tells the two apart.
    const auto released = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (waitUntil ([&] { return count() == 2; }));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - released, 250.0) << "the last hold woke the thread";
}

TEST (SampleThreadPoolConcurrency, DestroyingThePoolWaitsForTheJobInHandInsteadOfKillingIt)
{
    // Longer than the second the pool gives the job before it says so.
    testing::BlockedSampleJob job (1400);

    {
        // The inner scope ends the pool's life while the job, declared outside, stays alive to be
        // examined.
        SampleThreadPool pool;
        ASSERT_TRUE (pool.startThread());
        pool.addJob (&job);

        // The destructor must meet a job that is running, not one merely queued, so the scope is
        // left only after the job has started.
        while (! job.started.load())
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (job.finished.load()) << "the job was cut off";
    EXPECT_FALSE (job.isRunning());
}

TEST (SampleThreadPoolConcurrency, SeveralThreadsQueueJobsAtOnceAndEveryJobRunsOnce)
{
    constexpr int numThreads = 4, jobsPerThread = 500;
    std::vector<int> log;
    std::mutex logLock;
    std::vector<std::unique_ptr<LoggingJob>> jobs;

    for (int i = 0; i < numThreads * jobsPerThread; ++i)
        jobs.push_back (std::make_unique<LoggingJob> (i, log, logLock));

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    std::vector<std::thread> producers;

    // The thread index is captured by value because the loop goes on changing it. Thread t queues
    // its own range, for instance 500 to 999 for t = 1, so no job is queued by two threads.
    for (int t = 0; t < numThreads; ++t)
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < jobsPerThread; ++i)
                pool.addJob (jobs[(size_t) (t * jobsPerThread + i)].get());
        });

    for (auto& p : producers)
        p.join();

    // The lock is released between polls, or the jobs could not log. A refused job would never
    // log, and the wait would time out.
    ASSERT_TRUE (waitUntil ([&] { const std::lock_guard<std::mutex> sl (logLock); return (int) log.size() == numThreads * jobsPerThread; }));

    const std::lock_guard<std::mutex> sl (logLock);
    // The order depends on how the producers interleave. After sorting, entry i must equal i,
    // which a repeated or lost number would break.
    auto sorted = log;
    std::sort (sorted.begin(), sorted.end());

    for (int i = 0; i < (int) sorted.size(); ++i)
        ASSERT_EQ (sorted[(size_t) i], i);
}

/** A wake-up lost between a thread finding the queue empty and its wait, or between a hold
    going and a job queued under it, leaves the job for the idle wait's end: up to half a second.
*/
TEST (SampleThreadPoolConcurrency, JobsQueuedWithAndWithoutHoldsFromManyThreadsEachRunPromptly)
{
    constexpr int numThreads = 4, jobsPerThread = 60;
    std::vector<int> log;
    std::mutex logLock;
    std::vector<std::unique_ptr<LoggingJob>> jobs;

    for (int i = 0; i < numThreads * jobsPerThread; ++i)
        jobs.push_back (std::make_unique<LoggingJob> (i, log, logLock));

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    // Counted by the producers and checked once on the main thread after they have joined.
    std::atomic<int> late { 0 };
    std::vector<std::thread> producers;

    auto hasRun = [&] (int number)
    {
        const std::lock_guard<std::mutex> sl (logLock);
        return std::find (log.begin(), log.end(), number) != log.end();
    };

    for (int t = 0; t < numThreads; ++t)
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < jobsPerThread; ++i)
            {
                const auto number = t * jobsPerThread + i;

                {
                    std::unique_ptr<SampleThreadPool::ScopedWakeUpHold> hold;

                    // Holds alternate by job and by thread: at i = 0 threads 0 and 2 hold while 1
                    // and 3 do not, so held and plain additions overlap.
                    if ((i + t) % 2 == 0)
                        hold = std::make_unique<SampleThreadPool::ScopedWakeUpHold> (&pool);

                    pool.addJob (jobs[(size_t) number].get());
                }

                // Read after the block has ended, so a hold has already gone and its wake-up is
                // due.
                const auto queued = juce::Time::getMillisecondCounterHiRes();

                if (! waitUntil ([&] { return hasRun (number); }) || juce::Time::getMillisecondCounterHiRes() - queued > 250.0)
                    ++late;

                // Now and then the thread falls asleep before the next job.
                if (i % 3 == 0)
                    juce::Thread::sleep (2);
            }
        });

    for (auto& p : producers)
        p.join();

    EXPECT_EQ (late.load(), 0);

    const std::lock_guard<std::mutex> sl (logLock);
    EXPECT_EQ ((int) log.size(), numThreads * jobsPerThread);
}

TEST (SampleThreadPoolConcurrency, AJobQueuedAgainTheMomentItWasDroppedIsNotLeftWithTheDropsStopRequest)
{
    // A caller that queues its job again as soon as the job reads as not queued (a voice's
    // lazy-load job does, clearing the job's old flags first) must never end up with a queued
    // job that carries the stop request of the drop: such a job gives up on every run and asks
    // to run again, for ever. The pool's thread is not started, so nothing but the two threads
    // below touches the job.
    std::vector<int> log;
    std::mutex logLock;
    LoggingJob job (0, log, logLock);
    SampleThreadPool pool;

    // A handshake for each trial: raising trial releases both helper threads, and numDone reaching
    // 2 says both are through and leave the job alone.
    std::atomic<int> trial { 0 }, numDone { 0 };
    std::atomic<bool> finished { false };

    auto waitForTrial = [&] (int& seen)
    {
        // Spins without sleeping, so that both helpers set off as close together as possible.
        while (trial.load() == seen && ! finished.load()) {}
        seen = trial.load();
        return ! finished.load();
    };

    std::thread requeuer ([&]
    {
        for (int seen = 0; waitForTrial (seen);)
        {
            // The main thread has queued the job, so only the dropper's clearing ends this wait.
            // The requeue then lands while that clearing may still be under way.
            while (job.isQueued() || job.isInHand()) {}

            job.resetJob();
            pool.addJob (&job);
            numDone.fetch_add (1);
        }
    });

    std::thread dropper ([&]
    {
        for (int seen = 0; waitForTrial (seen);)
        {
            pool.clearPendingTasks();
            numDone.fetch_add (1);
        }
    });

    int numStuck = 0, numTrials = 0;
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    for (; numTrials < 200000 && juce::Time::getMillisecondCounter() < end; ++numTrials)
    {
        // Both helpers are waiting here, so the job can be put back into a known state: queued,
        // with its old flags cleared.
        pool.clearPendingTasks();
        job.resetJob();
        pool.addJob (&job);

        // Must be zeroed before the trial is raised; the other way round a helper's count could be
        // wiped out and the wait below would never end.
        numDone = 0;
        trial.fetch_add (1);

        while (numDone.load() < 2) {}

        // Either flag alone is acceptable: the drop may also catch the requeued job, which is then
        // simply not queued. Only the two together mean a stuck job.
        if (job.isQueued() && job.shouldExit())
            ++numStuck;
    }

    finished = true;
    requeuer.join();
    dropper.join();

    EXPECT_EQ (numStuck, 0) << "of " << numTrials << " trials";
}

} // namespace orvo
