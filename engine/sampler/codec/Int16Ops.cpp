#include "engine/sampler/codec/Int16Ops.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include <cstdlib>
#include <cstring>

// JUCE_USE_SSE_INTRINSICS comes from the audio basics: without it included here, the vector
// code would depend on whether a precompiled header or a neighbour in the batch brought it in.
#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
 #include <immintrin.h>
 #include "engine/foundation/dsp/VectorMath.h"
#endif

namespace pemra
{
namespace Int16Ops
{

void sub (juce::int16* destination, const juce::int16* a, const juce::int16* b, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (a[i] - b[i]);
}

void subInPlace (juce::int16* destination, const juce::int16* source, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (destination[i] - source[i]);
}

void add (juce::int16* destination, const juce::int16* source, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (destination[i] + source[i]);
}

void addWithGain (juce::int16* destination, const juce::int16* source, float gain, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (destination[i] + (int) ((float) source[i] * gain));
}

void multiply (juce::int16* destination, int factor, int numValues) noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (destination[i] * factor);
}

void divide (juce::int16* destination, int divisor, int numValues) noexcept
{
    if (divisor == 0)
        return;

    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (destination[i] / divisor);
}

void shift (juce::int16* destination, int numBits, int mode, int numValues) noexcept
{
    if (mode == 1)
    {
        for (int i = 0; i < numValues; ++i)
            destination[i] = (juce::int16) juce::jlimit (-32768, 32767, (int) destination[i] * (1 << numBits));
    }
    else
    {
        const int divisor = 1 << numBits;

        for (int i = 0; i < numValues; ++i)
            destination[i] = (juce::int16) (destination[i] / divisor);
    }
}

juce::int16 removeDCOffset (juce::int16* data, int numValues) noexcept
{
    if (numValues <= 0)
        return 0;

    juce::int64 sum = 0;

    for (int i = 0; i < numValues; ++i)
        sum += data[i];

    const auto mean = (juce::int16) (sum / numValues);

    for (int i = 0; i < numValues; ++i)
        data[i] = (juce::int16) (data[i] - mean);

    return mean;
}

juce::int16 getMaxMagnitude (const juce::int16* data, int numValues) noexcept
{
    juce::int16 maxValue = 0;

    for (int i = 0; i < numValues; ++i)
        if (data[i] != -32768)
            maxValue = juce::jmax (maxValue, (juce::int16) std::abs ((int) data[i]));

    return maxValue;
}

void clear (juce::int16* data, int numValues) noexcept
{
    if (numValues > 0)
        std::memset (data, 0, sizeof (juce::int16) * (size_t) numValues);
}

#if JUCE_USE_SSE_INTRINSICS
namespace
{
    /** Sixteen values at a time where the processor has AVX-512 (chosen at run time): the
        same conversion and the same multiplication as the loops below, so the same floats.
        Returns how many it converted.
    */
    __attribute__ ((target ("avx512f"))) ORVO_AUDIO_HOT_PATH int toFloatAvx512 (float* destination, const juce::int16* source, int numValues) noexcept
    {
        const auto scale = _mm512_set1_ps (int16ToFloatScale);
        int i = 0;

        for (; i + 16 <= numValues; i += 16)
        {
            const auto v = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + i));
            _mm512_storeu_ps (destination + i, _mm512_mul_ps (_mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (v)), scale));
        }

        return i;
    }
}
#endif

ORVO_AUDIO_HOT_PATH void toFloat (float* destination, const juce::int16* source, int numValues) noexcept
{
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    // The audio thread converts every voice's 16-bit source each block.
    if (numValues >= 16 && orvo::VectorMath::useAvx512Paths())
        i = toFloatAvx512 (destination, source, numValues);

    // Every voice converts its block's source on the audio thread; the compiler leaves this
    // loop scalar. Each value is converted and scaled exactly as in the loop below.
    const auto scale = _mm_set1_ps (int16ToFloatScale);

    for (; i + 8 <= numValues; i += 8)
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        const auto lo = _mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16);
        const auto hi = _mm_srai_epi32 (_mm_unpackhi_epi16 (v, v), 16);
        _mm_storeu_ps (destination + i, _mm_mul_ps (_mm_cvtepi32_ps (lo), scale));
        _mm_storeu_ps (destination + i + 4, _mm_mul_ps (_mm_cvtepi32_ps (hi), scale));
    }
   #endif

    for (; i < numValues; ++i)
        destination[i] = (float) source[i] * int16ToFloatScale;
}

void fromFloat (juce::int16* destination, const float* source, int numValues) noexcept
{
    constexpr double maxValue = 32767.0;

    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) juce::roundToInt (juce::jlimit (-maxValue, maxValue, maxValue * (double) source[i]));
}

} // namespace Int16Ops
} // namespace pemra
