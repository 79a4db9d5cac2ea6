#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace orvo::testing
{
    /** How many times longer the work takes for four times the size than for the size: about 4
        where the cost grows in proportion to the size, 16 where it grows with its square. The
        best of a few runs of each, so that load on the machine weighs little; a bound of 11
        tells the two apart under sanitizers and load, where seconds do not.
    */
    inline double growthForFourTimesTheSize (const std::function<void (int)>& work, int size)
    {
        const auto best = [&work] (int n, int runs)
        {
            auto fastest = std::numeric_limits<double>::max();

            for (int i = 0; i < runs; ++i)
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                work (n);
                fastest = std::min (fastest, juce::Time::getMillisecondCounterHiRes() - start);
            }

            return fastest;
        };

        const auto once = best (size, 3);
        return best (4 * size, 2) / std::max (once, 0.1);
    }
}
