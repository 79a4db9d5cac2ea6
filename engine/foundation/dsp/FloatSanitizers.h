#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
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
    static float sanitizeFloatNumber (float& x) noexcept
    {
        // Inline: envelopes and smoothers call it once a value. All ones when the exponent
        // marks a normal number, else zero.
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto exponent = bits & 0x7F800000u;
        bits &= 0u - static_cast<std::uint32_t> ((exponent != 0) & (exponent != 0x7F800000u));
        std::memcpy (&x, &bits, sizeof (bits));
        return x;
    }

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
