#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace orvo
{

/** The number of steps that a ramp of the given time takes at the given rate (rounded), for
    the smoothing ramps of the modulators.

    Very long times are limited to the largest int: a count past it would wrap round to a
    short or negative ramp. 0 for a rate that is not positive or a time that is not positive.
*/
inline int millisecondsToRampSteps (double milliseconds, double rate) noexcept
{
    if (! (rate > 0.0) || ! (milliseconds > 0.0))
        return 0;

    const auto steps = milliseconds / (1000.0 / rate);
    constexpr auto largest = (double) std::numeric_limits<int>::max();

    return steps >= largest ? std::numeric_limits<int>::max() : juce::roundToInt (steps);
}

} // namespace orvo
