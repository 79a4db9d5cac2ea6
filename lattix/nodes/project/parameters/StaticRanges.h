#pragma once

#include <cmath>

namespace lattix::ranges
{

/** A range fixed at compile time: minimum, maximum, step (0 for none) and skew (1 for linear).
    The skew takes precedence over the step, and nothing is clamped, so a value outside the
    range converts to one outside 0..1 and back.
*/
template <double Min, double Max, double Step = 0.0, double Skew = 1.0>
struct fixed
{
    static constexpr double min = Min, max = Max, step = Step, skew = Skew;

    static double to0To1 (double x) noexcept
    {
        if constexpr (Skew != 1.0)
            return std::pow ((x - Min) / (Max - Min), Skew);
        else if constexpr (Step != 0.0)
            return (x - std::fmod (x, Step) - Min) / (Max - Min);   // snaps x itself, towards zero
        else
            return (x - Min) / (Max - Min);
    }

    static double from0To1 (double n) noexcept
    {
        if constexpr (Skew != 1.0)
        {
            return Min + (Max - Min) * std::exp (std::log (n) / Skew);
        }
        else
        {
            const auto v = Min + (Max - Min) * n;

            if constexpr (Step != 0.0)
                return v - std::fmod (v, Step);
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
