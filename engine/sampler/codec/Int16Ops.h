#pragma once

#include <juce_core/juce_core.h>

namespace pemra
{

/** Whole-array arithmetic on 16-bit samples for the codec's encoder, decoder and buffers.

    All arithmetic wraps around in 16 bits unless said otherwise. The loops are written so
    that the compiler vectorises them; none allocates or locks.
*/
namespace Int16Ops
{
    /** The scale of the codec's 16-bit to float conversion. */
    static constexpr float int16ToFloatScale = 1.0f / 32767.0f;

    /** destination[i] = a[i] - b[i] */
    void sub (juce::int16* destination, const juce::int16* a, const juce::int16* b, int numValues) noexcept;

    /** destination[i] -= source[i] */
    void subInPlace (juce::int16* destination, const juce::int16* source, int numValues) noexcept;

    /** destination[i] += source[i] */
    void add (juce::int16* destination, const juce::int16* source, int numValues) noexcept;

    /** destination[i] += truncate (source[i] * gain) */
    void addWithGain (juce::int16* destination, const juce::int16* source, float gain, int numValues) noexcept;

    /** destination[i] *= factor */
    void multiply (juce::int16* destination, int factor, int numValues) noexcept;

    /** destination[i] /= divisor, rounding toward zero; a divisor of 0 leaves the values. */
    void divide (juce::int16* destination, int divisor, int numValues) noexcept;

    /** Mode 1 scales up by 2^numBits with clipping to the 16-bit range; any other mode
        divides by 2^numBits rounding toward zero.
    */
    void shift (juce::int16* destination, int numBits, int mode, int numValues) noexcept;

    /** Subtracts the mean (64-bit sum divided by the count, rounding toward zero) and
        returns it.
    */
    juce::int16 removeDCOffset (juce::int16* data, int numValues) noexcept;

    /** The largest magnitude; a value of -32768 does not count. */
    juce::int16 getMaxMagnitude (const juce::int16* data, int numValues) noexcept;

    void clear (juce::int16* data, int numValues) noexcept;

    /** destination[i] = source[i] * (1 / 32767). */
    void toFloat (float* destination, const juce::int16* source, int numValues) noexcept;

    /** The plain float to 16-bit conversion: x * 32767 clamped to -32767..32767 and
        rounded to the nearest integer.
    */
    void fromFloat (juce::int16* destination, const float* source, int numValues) noexcept;
}

} // namespace pemra
