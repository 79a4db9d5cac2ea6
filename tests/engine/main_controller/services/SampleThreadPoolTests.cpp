#include "engine/main_controller/services/SampleThreadPool.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (SampleThreadPoolConcurrency, DestroyingThePoolWaitsForTheJobInHandInsteadOfKillingIt)
{
    // Longer than the second the pool gives the job before it says so.
    testing::BlockedSampleJob job (1400);

    {
        SampleThreadPool pool;
        ASSERT_TRUE (pool.startThread());
        pool.addJob (&job);

        while (! job.started.load())
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (job.finished.load()) << "the job was cut off";
    EXPECT_FALSE (job.isRunning());
}

} // namespace orvo
