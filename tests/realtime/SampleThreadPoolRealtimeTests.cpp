/*
 * Checks that a thread which has never used a SampleThreadPool can queue a job without allocating
 * or waiting: the pool and the job are made on the test thread, and only addJob runs under the
 * watch.
 */
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{
// Finishes as soon as it runs, so that the test is about queueing and not about the work a job
// does.
class IdleJob  : public SampleThreadPool::Job
{
public:
    IdleJob() : SampleThreadPool::Job ("Idle") {}
    JobStatus runJob() override     { return jobHasFinished; }
};
} // namespace

TEST (SampleThreadPoolRealtime, QueueingAJobFromAThreadThatNeverQueuedBeforeNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    // Made on this thread, queued for the first time on a fresh one, as a voice's loader is.
    IdleJob job;
    testing::RealtimeCounts counts;

    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;
        pool.addJob (&job);
        counts = watch.getCounts();
    });

    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("addJob");

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << places;
}

} // namespace orvo
