/*
 * Checks the in-place vector kernels for powers of two, normalised logarithms and gamma mapping in
 * two ways. A parameterised suite fetches the kernels of one instruction-set level at a time and
 * compares them with the standard library over a ramp of inputs. The plain tests call the free
 * functions and compare with values worked out by hand, including infinities, NaN and inputs
 * outside the nominal range. Buffer lengths are chosen so that both full registers and leftover
 * elements are covered where the two could differ.
 */
#include "engine/foundation/dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

namespace VectorMath = orvo::VectorMath;
using VectorMath::InstructionSet;

namespace
{
    struct Level
    {
        InstructionSet set;
        const char* name;
    };

    const Level allLevels[] = {
        { InstructionSet::sse2, "SSE2" },   { InstructionSet::sse3, "SSE3" },
        { InstructionSet::ssse3, "SSSE3" }, { InstructionSet::sse41, "SSE4.1" },
        { InstructionSet::sse42, "SSE4.2" }, { InstructionSet::avx, "AVX" },
    };

    // 37 elements: whole registers of 4 and 8 lanes plus a tail for every level.
    std::vector<float> makeRamp (float from, float to)
    {
        // Both ends are hit exactly: index 0 gives from and index 36 gives to. From -20 to 20,
        // index 18 gives 0.
        std::vector<float> values;
        constexpr int size = 37;

        for (int i = 0; i < size; ++i)
            values.push_back (from + (to - from) * (float) i / (float) (size - 1));

        return values;
    }

    // Within single-precision rounding of the library function.
    void expectNear (float actual, float expected, const char* level, size_t index)
    {
        // Subtracting equal infinities gives NaN, which no tolerance accepts, so infinities need
        // an exact comparison. An expected zero must be met exactly too. Otherwise the tolerance
        // grows with the value: for 1024 it is about 0.00041.
        if (std::isinf (expected) || expected == 0.0f)
            EXPECT_EQ (actual, expected) << level << " index " << index;
        else
            EXPECT_NEAR (actual, expected, std::abs (expected) * 4.0e-7f + 1.0e-7f) << level << " index " << index;
    }
}

TEST (VectorMath, SelectsTheBestSupportedLevel)
{
    EXPECT_TRUE (VectorMath::isSupported (InstructionSet::sse2));

    const auto selected = VectorMath::getSelectedInstructionSet();
    EXPECT_TRUE (VectorMath::isSupported (selected));

    // Relies on the enum values rising with capability. When the highest level is selected, the
    // loop has nothing to check.
    for (int i = (int) selected + 1; i < VectorMath::numInstructionSets; ++i)
        EXPECT_FALSE (VectorMath::isSupported ((InstructionSet) i));
}

// One instance per instruction-set level; levels the processor lacks are skipped.
class VectorMathLevel  : public ::testing::TestWithParam<Level>
{
};

TEST_P (VectorMathLevel, AgreesWithTheScalarFunctions)
{
    const auto& level = GetParam();

    // The skip returns from the test body, so no kernel runs with instructions the processor can't
    // execute.
    if (! VectorMath::isSupported (level.set))
        GTEST_SKIP() << level.name << " is not supported by this processor";

    const auto& kernels = VectorMath::getKernels (level.set);

    auto exponents = makeRamp (-20.0f, 20.0f);
    // The kernels overwrite their input, so the exponents stay in a separate vector for computing
    // the expected values.
    auto powers = exponents;
    kernels.pow2 (powers.data(), (int) powers.size());

    for (size_t i = 0; i < powers.size(); ++i)
        expectNear (powers[i], std::exp2f (exponents[i]), level.name, i);

    // The ramp passes both ends of the unit range: 0.01 maps to about -2.82 and 4 maps to 1.5, so
    // a kernel that clamped its result would fail.
    auto ratios = makeRamp (0.01f, 4.0f);
    auto normalised = ratios;
    kernels.log2Normalised (normalised.data(), (int) normalised.size());

    for (size_t i = 0; i < normalised.size(); ++i)
        expectNear (normalised[i], 0.5f * std::log2f (ratios[i]) + 0.5f, level.name, i);

    // A gamma of 1 takes the linear path without clamping, so it is tested next to a gamma above 1
    // and one below.
    for (float gamma : { 2.0f, 0.3f, 1.0f })
    {
        auto inputs = makeRamp (-0.5f, 1.5f);
        auto mapped = inputs;
        kernels.applyGammaAndRange (mapped.data(), (int) mapped.size(), -2.0f, 10.0f, gamma);

        for (size_t i = 0; i < mapped.size(); ++i)
        {
            float x = inputs[i];

            // The power x^(1/gamma) is formed as exp (log (x) / gamma) after clamping to 0..1. An
            // input of 0 still works: its logarithm is minus infinity, and exp turns that back
            // into 0.
            if (gamma != 1.0f)
                x = std::exp (std::log (std::min (std::max (x, 0.0f), 1.0f)) / gamma);

            // The range -2..10 spans 12, hence x * 12 - 2. With gamma 2 an input of 0.25 becomes
            // 0.5 and then 4; with gamma 1 an input of 1.5 gives 16, beyond the range.
            EXPECT_NEAR (mapped[i], x * 12.0f - 2.0f, 1.0e-5f) << level.name << " gamma " << gamma << " index " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllLevels, VectorMathLevel, ::testing::ValuesIn (allLevels),
                          [] (const ::testing::TestParamInfo<Level>& levelInfo)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so "SSE4.1" becomes "SSE41".
                              std::string name (levelInfo.param.name);
                              name.erase (std::remove (name.begin(), name.end(), '.'), name.end());
                              return name;
                          });

TEST (VectorMath, Pow2GivesOctaveRatios)
{
    // Eight leading copies put the interesting values on vector lanes at every level,
    // the trailing ones on the scalar tail.
    std::vector<float> data = { 0, 1, -1, 0.5f, 0, 1, -1, 0.5f, 0, 1, -1, 0.5f };
    const float expected[] = { 1.0f, 2.0f, 0.5f, 1.4142135f };

    VectorMath::pow2 (data.data(), (int) data.size());

    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NEAR (data[i], expected[i % 4], 1.0e-6f) << i;
}

TEST (VectorMath, Pow2SaturatesOnVectorLanesBeyondTheExponentRange)
{
    // Eight values fill whole registers of 4 or 8 lanes and leave no tail. The limits themselves
    // saturate: 127 gives infinity although a float can hold 2^127, and -127 gives 0.
    std::vector<float> data = { 127.0f, 200.0f, -127.0f, -300.0f, 127.0f, 200.0f, -127.0f, -300.0f };

    VectorMath::pow2 (data.data(), (int) data.size());

    for (size_t i = 0; i < data.size(); i += 4)
    {
        EXPECT_EQ (data[i], std::numeric_limits<float>::infinity());
        EXPECT_EQ (data[i + 1], std::numeric_limits<float>::infinity());
        EXPECT_EQ (data[i + 2], 0.0f);
        EXPECT_EQ (data[i + 3], 0.0f);
    }
}

TEST (VectorMath, Log2NormalisedMapsHalfToDoubleOntoUnitRange)
{
    // The mapping is 0.5 * log2 (x) + 0.5, so 0.5, 1 and 2 land on 0, 0.5 and 1, while 0 gives
    // minus infinity.
    std::vector<float> data = { 1, 2, 0.5f, 0, 1, 2, 0.5f, 0, 1, 2, 0.5f, 0 };
    const float expected[] = { 0.5f, 1.0f, 0.0f, -std::numeric_limits<float>::infinity() };

    VectorMath::log2Normalised (data.data(), (int) data.size());

    for (size_t i = 0; i < data.size(); ++i)
    {
        if (std::isinf (expected[i % 4]))
            EXPECT_EQ (data[i], expected[i % 4]) << i;
        else
            EXPECT_NEAR (data[i], expected[i % 4], 1.0e-6f) << i;
    }
}

TEST (VectorMath, GammaClampsIntoTheRangeWhileGammaOneMapsLinearly)
{
    struct Case { float gamma; float input; float expected; };

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // With the range 0..10, gamma 2 turns 0.25 into its root 0.5 and so 5, and gamma 0.5 squares
    // 0.5 to 0.25 and so 2.5. A NaN input ends at the lower limit, while gamma 1 lets 1.5 and -1
    // pass beyond both limits.
    const Case cases[] = {
        { 2.0f, 0.25f, 5.0f },
        { 2.0f, 1.5f, 10.0f },
        { 2.0f, -1.0f, 0.0f },
        { 2.0f, 0.0f, 0.0f },
        { 2.0f, nan, 0.0f },
        { 0.5f, 0.5f, 2.5f },
        { nan, 0.5f, nan }, // a NaN gamma counts as not 1: the power 1 / NaN is NaN
        { 1.0f, 1.5f, 15.0f },
        { 1.0f, -1.0f, -10.0f },
    };

    for (const auto& c : cases)
    {
        // Lane and tail positions alike.
        std::vector<float> data (9, c.input);
        VectorMath::applyGammaAndRange (data.data(), (int) data.size(), { 0.0f, 10.0f }, c.gamma);

        for (size_t i = 0; i < data.size(); ++i)
        {
            // NaN compares unequal to everything, itself included, so it needs a check of its own.
            if (std::isnan (c.expected))
                EXPECT_TRUE (std::isnan (data[i])) << "gamma " << c.gamma;
            else
                EXPECT_NEAR (data[i], c.expected, 1.0e-5f) << "gamma " << c.gamma << " input " << c.input;
        }
    }
}
