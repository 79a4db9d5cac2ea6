#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace lattix::faders
{

/** The fixed fade laws of the compiled crossfaders, for two outputs. Each starts from the
    triangle t_k(x) = clamp (1 - |x - k|, 0, 1) of output k, so t_0 = 1 - x and t_1 = x.
*/
struct fixed_law_base
{
    void setMode (const juce::String&) noexcept {}

    static double triangle (int k, double x) noexcept
    {
        return juce::jlimit (0.0, 1.0, 1.0 - std::abs (x - (double) k));
    }
};

struct linear  : public fixed_law_base
{
    static double getFadeValue (int k, int, double x) noexcept     { return triangle (k, x); }
};

/** Equal power: the two squared outputs add up to 1 over 0..1. */
struct rms  : public fixed_law_base
{
    static double getFadeValue (int k, int, double x) noexcept     { return std::sqrt (triangle (k, x)); }
};

struct cosine_half  : public fixed_law_base
{
    static double getFadeValue (int k, int, double x) noexcept
    {
        return std::sin (triangle (k, x) * 1.5707963267948966);
    }
};

/** Exactly one output at 1: the first below 0.5, the second from 0.5 on; both 0 below -0.5. */
struct switcher  : public fixed_law_base
{
    static double getFadeValue (int k, int, double x) noexcept
    {
        // in doubles: a huge or NaN input would make a conversion to int undefined
        return std::min (std::trunc (2.0 * x), 1.0) == (double) k ? 1.0 : 0.0;
    }
};

} // namespace lattix::faders
