#include "engine/sampler/codec/Diff.h"

#include "engine/sampler/codec/Int16Ops.h"

// JUCE_USE_SSE_INTRINSICS comes from the audio basics: without it included here, the vector
// code would depend on whether a precompiled header or a neighbour in the batch brought it in.
#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>

 #if defined (__GNUC__) || defined (__clang__)
  #include <immintrin.h>
  #define PEMRA_DIFF_SSSE3 1
 #endif
#endif

namespace pemra
{
namespace Diff
{

namespace
{
   #if JUCE_USE_SSE_INTRINSICS
    // floor ((x + y) / 2) in 16-bit lanes without overflow: the bits both share plus half of
    // those only one has, shifted arithmetically.
    inline __m128i floorAverage (__m128i x, __m128i y) noexcept
    {
        return _mm_add_epi16 (_mm_and_si128 (x, y), _mm_srai_epi16 (_mm_xor_si128 (x, y), 1));
    }
   #endif

   #if PEMRA_DIFF_SSSE3
    // As the SSE2 loop in applyErrorSignal, with the six errors spread by one shuffle; returns
    // the group at which it stopped.
    __attribute__ ((target ("ssse3")))
    int applyErrorsWithSsse3 (juce::int16* upsampled, const juce::int16* errors, int numGroups) noexcept
    {
        const auto spread = _mm_setr_epi8 (-128, -128, 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11);
        int k = 0;

        for (; k + 2 < numGroups; k += 2)
        {
            const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (errors + 3 * k));
            auto* y = reinterpret_cast<__m128i*> (upsampled + 4 * k);
            _mm_storeu_si128 (y, _mm_sub_epi16 (_mm_loadu_si128 (y), _mm_shuffle_epi8 (x, spread)));
        }

        return k;
    }
   #endif
}

int getNumAnchors (int numSamples) noexcept     { return numSamples / 4 + 1; }
int getNumErrors (int numSamples) noexcept      { return numSamples - numSamples / 4 - 1; }

void createAnchors (juce::int16* anchors, const juce::int16* samples, int numSamples) noexcept
{
    int k = 0;

    for (; 4 * k < numSamples - 4; ++k)
        anchors[k] = samples[4 * k];

    anchors[k++] = samples[numSamples - 4];
    anchors[k] = samples[numSamples - 1];
}

void upsampleAnchors (juce::int16* destination, const juce::int16* anchors, int numSamples) noexcept
{
    const int m = getNumAnchors (numSamples);
    const int numShiftedPairs = juce::jmax (0, m - 9);
    int k = 0;

   #if JUCE_USE_SSE_INTRINSICS
    // Eight pairs at a time: floor ((3a + b) / 4) is the floor average of a and
    // floor ((a + b) / 2), and likewise for (a + 3b), so 16-bit lanes give the shifts' results.
    for (; k + 8 <= numShiftedPairs; k += 8)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + k));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (anchors + k + 1));
        const auto half = floorAverage (a, b);
        const auto quarter = floorAverage (a, half);
        const auto threeQuarters = floorAverage (b, half);

        const auto aq0 = _mm_unpacklo_epi16 (a, quarter);
        const auto aq1 = _mm_unpackhi_epi16 (a, quarter);
        const auto ht0 = _mm_unpacklo_epi16 (half, threeQuarters);
        const auto ht1 = _mm_unpackhi_epi16 (half, threeQuarters);

        auto* y = reinterpret_cast<__m128i*> (destination + 4 * k);
        _mm_storeu_si128 (y,     _mm_unpacklo_epi32 (aq0, ht0));
        _mm_storeu_si128 (y + 1, _mm_unpackhi_epi32 (aq0, ht0));
        _mm_storeu_si128 (y + 2, _mm_unpacklo_epi32 (aq1, ht1));
        _mm_storeu_si128 (y + 3, _mm_unpackhi_epi32 (aq1, ht1));
    }
   #endif

    // The pairs before the last seven round toward minus infinity (arithmetic shifts),
    // the last seven toward zero; the encoder and the decoder both run this code.
    for (; k <= m - 3; ++k)
    {
        const int a = anchors[k];
        const int b = anchors[k + 1];
        auto* y = destination + 4 * k;

        y[0] = (juce::int16) a;

        if (k < m - 9)
        {
            y[1] = (juce::int16) ((3 * a + b) >> 2);
            y[2] = (juce::int16) ((a + b) >> 1);
            y[3] = (juce::int16) ((a + 3 * b) >> 2);
        }
        else
        {
            y[1] = (juce::int16) ((3 * a + b) / 4);
            y[2] = (juce::int16) ((a + b) / 2);
            y[3] = (juce::int16) ((a + 3 * b) / 4);
        }
    }

    const int a = anchors[m - 2];
    const int b = anchors[m - 1];

    destination[numSamples - 4] = (juce::int16) a;
    destination[numSamples - 3] = (juce::int16) ((2 * a + b) / 3);
    destination[numSamples - 2] = (juce::int16) ((a + 2 * b) / 3);
    destination[numSamples - 1] = (juce::int16) b;
}

void createErrorSignal (juce::int16* errors, const juce::int16* upsampled, const juce::int16* samples, int numSamples) noexcept
{
    int e = 0;

    for (int k = 0; 4 * k < numSamples - 4; ++k)
        for (int j = 1; j < 4; ++j)
        {
            const int p = 4 * k + j;
            errors[e++] = (juce::int16) (upsampled[p] - samples[p]);
        }

    for (int p = numSamples - 3; p <= numSamples - 2; ++p)
        errors[e++] = (juce::int16) (upsampled[p] - samples[p]);
}

void applyErrorSignal (juce::int16* upsampled, const juce::int16* errors, int numSamples) noexcept
{
    int e = 0;
    int k = 0;
    const int numGroups = (numSamples - 4 + 3) / 4;

   #if PEMRA_DIFF_SSSE3
    if (BitCompressors::useSsse3Paths())
    {
        k = applyErrorsWithSsse3 (upsampled, errors, numGroups);
        e = 3 * k;
    }
   #endif

   #if JUCE_USE_SSE_INTRINSICS
    // Two groups of four at a time: six errors spread over lanes 1-3 and 5-7 (the anchors'
    // lanes subtract zero). Eight errors are loaded: the last two belong to the group after.
    const auto firstThree = _mm_setr_epi16 (0, -1, -1, -1, 0, 0, 0, 0);
    const auto secondThree = _mm_setr_epi16 (0, 0, 0, 0, 0, -1, -1, -1);

    for (; k + 2 < numGroups; k += 2, e += 6)
    {
        const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (errors + e));
        const auto spread = _mm_or_si128 (_mm_and_si128 (_mm_slli_si128 (x, 2), firstThree),
                                          _mm_and_si128 (_mm_slli_si128 (x, 4), secondThree));

        auto* y = reinterpret_cast<__m128i*> (upsampled + 4 * k);
        _mm_storeu_si128 (y, _mm_sub_epi16 (_mm_loadu_si128 (y), spread));
    }
   #endif

    for (; 4 * k < numSamples - 4; ++k)
        for (int j = 1; j < 4; ++j)
        {
            const int p = 4 * k + j;
            upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
        }

    for (int p = numSamples - 3; p <= numSamples - 2; ++p)
        upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
}

void interpolateInPlace (juce::int16* data, int numSamples) noexcept
{
    for (int k = 0; 4 * k < numSamples - 4; ++k)
    {
        const int a = data[4 * k];
        const int b = data[4 * k + 4];

        data[4 * k + 1] = (juce::int16) ((3 * a) / 4 + b / 4);
        data[4 * k + 2] = (juce::int16) (b / 2 + a / 2);
        data[4 * k + 3] = (juce::int16) ((3 * b) / 4 + a / 4);
    }

    const int a = data[numSamples - 4];
    const int b = data[numSamples - 1];

    data[numSamples - 3] = (juce::int16) ((2 * a) / 3 + b / 3);
    data[numSamples - 2] = (juce::int16) ((2 * b) / 3 + a / 3);
}

juce::uint8 estimateErrorWidth (const juce::int16* interpolated, const juce::int16* original,
                                juce::int16* workBuffer, int numSamples) noexcept
{
    Int16Ops::sub (workBuffer, interpolated, original, numSamples);
    return BitCompressors::getMinimalWidth (workBuffer, numSamples);
}

int getByteAmountForDiff (const BitCompressors::WidthTable& table, const juce::int16* cycle, int numSamples,
                          juce::uint8 cycleWidth, juce::int16* workBuffer) noexcept
{
    auto* interpolated = workBuffer;

    for (int i = 0; i < numSamples; ++i)
        interpolated[i] = cycle[i];

    interpolateInPlace (interpolated, numSamples);

    // The differences overwrite the interpolation value by value: a cycle may be the whole
    // block, and the encoder's work buffer holds just one block.
    const auto errorWidth = estimateErrorWidth (interpolated, cycle, interpolated, numSamples);

    const int numAnchors = (numSamples - 4) / 4 + 2;
    const int numErrors = (3 * (numSamples - 4)) / 4 + 2;

    return table.getByteAmountForWidth (cycleWidth, numAnchors)
         + table.getByteAmountForWidth (errorWidth, numErrors);
}

} // namespace Diff
} // namespace pemra
