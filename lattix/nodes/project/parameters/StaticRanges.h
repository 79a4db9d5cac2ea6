#pragma once

#include <cmath>

namespace lattix::ranges
{

/** A range fixed at compile time: minimum, maximum, step (0 for none) and skew (1 for linear),
    read from the Limits type (see LATTIX_RANGE). The skew takes precedence over the step, and
    nothing is clamped, so a value outside the range converts to one outside 0..1 and back.

    The numbers come in a type rather than as template arguments of type double, which not
    every compiler of this build takes.
*/
template <typename Limits>
struct fixed
{
    static constexpr double min = Limits::min, max = Limits::max, step = Limits::step, skew = Limits::skew;

    static double to0To1 (double x) noexcept
    {
        if constexpr (skew != 1.0)
            return std::pow ((x - min) / (max - min), skew);
        else if constexpr (step != 0.0)
            return (x - std::fmod (x, step) - min) / (max - min);   // snaps x itself, towards zero
        else
            return (x - min) / (max - min);
    }

    static double from0To1 (double n) noexcept
    {
        if constexpr (skew != 1.0)
        {
            return min + (max - min) * std::exp (std::log (n) / skew);
        }
        else
        {
            const auto v = min + (max - min) * n;

            if constexpr (step != 0.0)
                return v - std::fmod (v, step);
            else
                return v;
        }
    }
};

/** The range whose conversions pass the value unchanged. */
struct Identity
{
    static constexpr double min = 0.0, max = 1.0, step = 0.0, skew = 1.0;

    static double to0To1 (double x) noexcept        { return x; }
    static double from0To1 (double n) noexcept      { return n; }
};

} // namespace lattix::ranges

/** Declares Name as a fixed range: LATTIX_RANGE (Name, min, max), with a step
    LATTIX_RANGE_STEP (Name, min, max, step), with a skew LATTIX_RANGE_SKEW (Name, min, max,
    step, skew). At namespace or class scope.
*/
#define LATTIX_RANGE_SKEW(Name, minValue, maxValue, stepValue, skewValue) \
    struct Name##_limits { static constexpr double min = minValue, max = maxValue, step = stepValue, skew = skewValue; }; \
    using Name = ::lattix::ranges::fixed<Name##_limits>;

#define LATTIX_RANGE_STEP(Name, minValue, maxValue, stepValue)   LATTIX_RANGE_SKEW (Name, minValue, maxValue, stepValue, 1.0)
#define LATTIX_RANGE(Name, minValue, maxValue)                   LATTIX_RANGE_SKEW (Name, minValue, maxValue, 0.0, 1.0)
