/*
 * Checks the silence test and the sanitizers, which turn infinities, NaNs, denormals and negative
 * zero into positive zero and leave normal values unchanged. The single-value functions both
 * change their argument and return the result, and the array version is held to the same rule
 * element by element.
 */
#include "engine/foundation/dsp/FloatSanitizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using orvo::FloatSanitizers;

namespace
{
    bool isPositiveZero (float x)
    {
        // -0.0f == 0.0f is true, so the sign bit has to be checked as well.
        return x == 0.0f && ! std::signbit (x);
    }

    bool sameBits (float a, float b)
    {
        // Compares bytes because == treats the two zeros as equal and a NaN as different from
        // itself.
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    // Three times the smallest denormal is still far below the smallest normal float.
    const float positiveDenormal = std::numeric_limits<float>::denorm_min() * 3.0f;
}

TEST (FloatSanitizers, SilenceBoundsAreExclusive)
{
    struct Case { float x; bool silent; };

    // Exactly 0.001 in either direction already counts as sound, and so does NaN, although its
    // comparisons are false.
    const Case cases[] = {
        { 0.001f, false },
        { -0.001f, false },
        { 0.00099f, true },
        { -0.00099f, true },
        { 0.0f, true },
        { std::numeric_limits<float>::quiet_NaN(), false },
        { std::numeric_limits<float>::infinity(), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FloatSanitizers::isSilence (c.x), c.silent) << c.x;
        EXPECT_EQ (FloatSanitizers::isNotSilence (c.x), ! c.silent) << c.x;
    }
}

TEST (FloatSanitizers, NonNormalFloatsBecomePositiveZeroAndOthersPassBitExact)
{
    const float toZero[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             positiveDenormal, -positiveDenormal, std::numeric_limits<float>::quiet_NaN(), -0.0f };

    for (auto x : toZero)
    {
        // A copy, because the function writes to its argument; the returned value and the written
        // one are both checked.
        auto value = x;
        EXPECT_TRUE (isPositiveZero (FloatSanitizers::sanitizeFloatNumber (value))) << x;
        EXPECT_TRUE (isPositiveZero (value)) << x;
    }

    // min() is the smallest normal float, the last value before the denormals, and must be kept.
    const float kept[] = { 24.0f, 0.0052f, -3.5f, std::numeric_limits<float>::min() };

    for (auto x : kept)
    {
        auto value = x;
        EXPECT_TRUE (sameBits (FloatSanitizers::sanitizeFloatNumber (value), x)) << x;
    }
}

TEST (FloatSanitizers, DoublesFollowTheElevenBitExponentRule)
{
    const double toZero[] = { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(), -0.0 };

    for (auto x : toZero)
    {
        auto value = x;
        FloatSanitizers::sanitizeDoubleNumber (value);
        EXPECT_TRUE (value == 0.0 && ! std::signbit (value)) << x;
    }

    // A float denormal is a normal double and must survive.
    for (double x : { 24.0, 0.0052, (double) positiveDenormal })
    {
        auto value = x;
        // The double version has to judge by the double's own exponent: narrowing to float first
        // would lose the last value.
        EXPECT_EQ (FloatSanitizers::sanitizeDoubleNumber (value), x);
    }
}

TEST (FloatSanitizers, ArrayMatchesTheSingleValueRuleAcrossBlockAndTail)
{
    // Nine entries against blocks of eight: at size 17 the second block position 0 holds 7.0f, and
    // the pattern starts again at index 9.
    const float pattern[] = { 24.0f, positiveDenormal, std::numeric_limits<float>::infinity(), -0.0f,
                              0.0052f, std::numeric_limits<float>::quiet_NaN(), -positiveDenormal, -1.0f, 7.0f };

    // 7 takes only the per-element path, 8 only the block path, 17 both.
    for (int size : { 0, 1, 7, 8, 17 })
    {
        std::vector<float> data, expected;

        for (int i = 0; i < size; ++i)
        {
            data.push_back (pattern[i % 9]);
            expected.push_back (pattern[i % 9]);
            FloatSanitizers::sanitizeFloatNumber (expected.back());
        }

        // At size 0 the vector's data pointer may be null, so nothing may be read or written.
        FloatSanitizers::sanitizeArray (data.data(), size);

        for (int i = 0; i < size; ++i)
            EXPECT_TRUE (sameBits (data[(size_t) i], expected[(size_t) i])) << "size " << size << " index " << i;
    }
}
