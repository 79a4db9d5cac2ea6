#pragma once

#include <cmath>
#include <limits>

namespace orvo
{

/** Silence tests and sanitisers for the float values of feedback paths and stored state.

    Filters, delays and modulation smoothers pass their state through these so that denormal,
    infinite and NaN values never survive a block: they cost CPU time on the audio thread
    and, once in a feedback path, never go away. Every function is reentrant and audio-thread
    safe (no allocation, no locks).
*/
struct FloatSanitizers
{
    /** True when -0.001 < x < 0.001 (NaN is not silence). */
    static bool isSilence (float x) noexcept;

    static bool isNotSilence (float x) noexcept;

    /** Replaces zero, denormals, infinities and NaN by +0, writes it back and returns it.
        Every other value passes bit-exact.
    */
    static float sanitizeFloatNumber (float& x) noexcept;

    /** The double form of sanitizeFloatNumber(). */
    static double sanitizeDoubleNumber (double& x) noexcept;

    /** Applies sanitizeFloatNumber() to every element; sizes of 0 or below do nothing. */
    static void sanitizeArray (float* data, int size) noexcept;

    /** The value, or 0 for an infinity or NaN: what a feedback path takes in, so that one bad
        input sample cannot stay in it for good. Inline and branch-free, for per-sample use.
    */
    static float finiteOrZero (float x) noexcept
    {
        return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    }
};

} // namespace orvo
