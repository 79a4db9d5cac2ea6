#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <limits>

#include <time.h>

namespace orvo::testing
{
    /** The processor time this thread has used, in milliseconds: time spent waiting for a core
        on a loaded machine does not count.
    */
    inline double threadMilliseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    /** How many times longer the work takes for four times the size than for the size: about 4
        where the cost grows in proportion to the size, 16 where it grows with its square. The
        best of a few runs of each, in the thread's processor time, so that load on the machine
        weighs little; a bound of 11 tells the two apart under sanitizers and load, where seconds
        do not.
    */
    inline double growthForFourTimesTheSize (const std::function<void (int)>& work, int size)
    {
        const auto best = [&work] (int n, int runs)
        {
            auto fastest = std::numeric_limits<double>::max();

            for (int i = 0; i < runs; ++i)
            {
                const auto start = threadMilliseconds();
                work (n);
                fastest = std::min (fastest, threadMilliseconds() - start);
            }

            return fastest;
        };

        const auto once = best (size, 3);
        return best (4 * size, 3) / std::max (once, 0.1);
    }
}
