// The generated fuzz against its soft-clipping curve, at its named points and in its limits.
#include "lattix/faust/_FuzzTone.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fuzz_tone_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// The curve has no memory, so each output sample can be checked from its own input sample alone.
float fuzzModel (float x, float distortion, float gainDb)
{
    const auto d = std::max (0.0f, std::min (100.0f, distortion));
    // Runs from 1 at distortion 0 to 100000 at 100. As k is never below 1, the denominator of the
    // curve stays at 1 or more.
    const auto k = std::pow (10.0f, d * 0.05f);
    const auto g = std::pow (10.0f, std::max (-96.0f, std::min (96.0f, gainDb)) * 0.05f) / std::sqrt (d + 1.0f);
    // For large x the fraction tends to the sign of x, leaving plus or minus g.
    return g * x * (std::abs (x) + k) / (x * x + (k - 1.0f) * std::abs (x) + 1.0f);
}

TEST (FuzzTone, EverySampleFollowsTheCurveOfItsSettings)
{
    struct Case { float distortion, gain; };

    // The last two cases lie outside the ranges and must act as 100 with 96 dB and as 0 with -96
    // dB.
    for (auto [distortion, gain] : { Case { 12, 3 }, Case { 0, 0 }, Case { 100, -20 }, Case { 150, 200 }, Case { -3, -100 } })
    {
        project::_FuzzTone fuzz;
        fuzz.init (48000);
        FaustControls controls (fuzz);
        controls.set ("distortion", distortion);
        controls.set ("gain", gain);

        // odd block lengths take both the eight-sample and the single-sample paths
        const auto left = orvo::testing::noiseBursts (5000, 3, 4.0f), right = orvo::testing::noiseBursts (5000, 4, 0.5f);
        const auto out = renderFaust (fuzz, { left, right }, 13);

        for (size_t i = 0; i < left.size(); ++i)
        {
            // The tiny absolute term keeps the tolerance above zero when the output is 0.
            ASSERT_NEAR (out[0][i], fuzzModel (left[i], distortion, gain), 1e-5f * std::abs (out[0][i]) + 1e-30f) << i;
            ASSERT_NEAR (out[1][i], fuzzModel (right[i], distortion, gain), 1e-5f * std::abs (out[1][i]) + 1e-30f) << i;
        }
    }
}

TEST (FuzzTone, PlainCurvePassesItsNamedPointsAndLargeInputsApproachTheGain)
{
    project::_FuzzTone fuzz;
    fuzz.init (44100);
    FaustControls controls (fuzz);
    controls.set ("distortion", 0);
    controls.set ("gain", 0);

    std::vector<float> in { 0.0f, 0.5f, 1.0f, 2.0f, -2.0f }, same = in;
    auto out = renderFaust (fuzz, { in, same }, 5);
    // With both settings at 0, k and g are 1: an input of 2 gives 2 * 3 / 5 = 1.2, and 0.5 gives
    // 0.5 * 1.5 / 1.25 = 0.6.
    const float expected[] = { 0.0f, 0.6f, 1.0f, 1.2f, -1.2f };

    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_NEAR (out[0][i], expected[i], 1e-6f) << in[i];
        EXPECT_EQ (out[0][i], out[1][i]);
    }

    // the initial settings: about +-0.3918 for a very loud input
    fuzz.instanceResetUserInterface();
    // The expected 0.3918 is g for distortion 12 and 3 dB: 1.4125 / sqrt (13). At an input of
    // 10000 the curve is within about 0.0001 of its limit, inside the tolerance.
    std::vector<float> loud { 1.0e4f, -1.0e4f };
    out = renderFaust (fuzz, { loud, loud }, 2);
    EXPECT_NEAR (out[0][0], 0.3918f, 5e-4f);
    EXPECT_NEAR (out[0][1], -0.3918f, 5e-4f);
}

} // namespace fuzz_tone_tests
