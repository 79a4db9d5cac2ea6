#include "ui/image_effects/ParallelForRows.h"

#include <atomic>

namespace orvo::ImageEffects
{

void parallelForRows (int start, int end, int step, juce::ThreadPool* pool, std::function<void (int)> rowFunction)
{
    if (! rowFunction)
        throw std::bad_function_call();

    const int numThreads = pool != nullptr ? pool->getNumThreads() : 0;

    // A step of 0 or less would never reach the end.
    if (step <= 0)
        return;

    if (numThreads <= 0)
    {
        // Counted wide, so a row near the end of the int range cannot wrap round.
        for (juce::int64 row = start; row < end; row += step)
            rowFunction ((int) row);

        return;
    }

    juce::WaitableEvent allDone;
    std::atomic<int> jobsLeft { numThreads };
    const juce::int64 stride = (juce::int64) numThreads * step;

    for (int t = 0; t < numThreads; ++t)
    {
        pool->addJob ([&, t]
        {
            for (juce::int64 row = (juce::int64) start + (juce::int64) t * step; row < end; row += stride)
                rowFunction ((int) row);

            if (jobsLeft.fetch_sub (1, std::memory_order_acq_rel) == 1)
                allDone.signal();
        });
    }

    // The counter, the event and the function live on this stack: wait for the last job.
    allDone.wait (-1);
}

} // namespace orvo::ImageEffects
