/*
 * Checks a saturator's curve sample by sample and how its wet amount is restored. For a drive s
 * the curve is (1 + k) x / (1 + k |x|) with k = 2 s / (1 - s), where x already includes the pre
 * gain; the result is scaled by the post gain and blended with the untouched input. Attributes are
 * set before prepareToPlay(), then one constant block is rendered and its last sample compared.
 */
#include "engine/modules/effects/SaturatorEffect.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace saturator_tests
{

TEST (SaturatorEffect, TheCurveDrivesTheInputBetweenItsGainsAndMixesTheDryPart)
{
    struct Case { const char* name; float saturation, wet, preDb, postDb, x, expected; };

    const auto g6 = juce::Decibels::decibelsToGain (6.0f);
    const auto k05 = 2.0f;                                  // drive 0.5
    // At drive 1 the divisor 1 - s would be zero. Held at 0.999, k is 1998, and an input of 0.1
    // already comes out at about 0.996.
    const auto k1 = 2.0f * 0.999f / 0.001f;                 // drive 1 is limited to 0.999

    // Drive 0.5 turns 0.5 into 3 * 0.5 / 2 = 0.75. A post gain of -100 dB counts as zero, leaving
    // just the dry quarter of 0.4. At drive -1 the formula would give k = -1 and 0 / 0 for an
    // input of 1, so negative drives are treated as 0.
    const Case cases[] = {
        { "drive 0 is linear",          0.0f, 1.0f,  0.0f, 0.0f,  0.5f,  0.5f },
        { "drive 0 with gains",         0.0f, 1.0f,  6.0f, -6.0f, 0.3f,  0.3f },
        { "drive 0.5",                  0.5f, 1.0f,  0.0f, 0.0f,  0.5f,  (1.0f + k05) * 0.5f / (1.0f + k05 * 0.5f) },
        { "drive 0.5, negative input",  0.5f, 1.0f,  0.0f, 0.0f,  -0.25f, (1.0f + k05) * -0.25f / (1.0f + k05 * 0.25f) },
        { "drive 1 is limited",         1.0f, 1.0f,  0.0f, 0.0f,  0.1f,  (1.0f + k1) * 0.1f / (1.0f + k1 * 0.1f) },
        { "pre gain drives harder",     0.5f, 1.0f,  6.0f, 0.0f,  0.3f,  (1.0f + k05) * 0.3f * g6 / (1.0f + k05 * 0.3f * g6) },
        { "half wet",                   0.5f, 0.5f,  0.0f, -6.0f, 0.4f,  (1.0f + k05) * 0.4f / (1.0f + k05 * 0.4f) / g6 * 0.5f + 0.2f },
        { "dry",                        1.0f, 0.0f,  0.0f, 0.0f,  0.4f,  0.4f },
        { "silent post gain",           0.5f, 0.75f, 0.0f, -100.0f, 0.4f, 0.1f },
        { "negative drive is linear",   -2.0f, 1.0f, 0.0f, 0.0f,  0.75f, 0.75f },
        { "drive -1 is linear at 1",    -1.0f, 1.0f, 0.0f, 0.0f,  1.0f,  1.0f },
    };

    for (const auto& c : cases)
    {
        testing::TestMainController mc;
        SaturatorEffect fx (&mc, "Saturator");
        fx.setAttribute (SaturatorEffect::Saturation, c.saturation, dispatch::DispatchType::ignore);
        fx.setAttribute (SaturatorEffect::WetAmount, c.wet, dispatch::DispatchType::ignore);
        fx.setAttribute (SaturatorEffect::PreGain, c.preDb, dispatch::DispatchType::ignore);
        fx.setAttribute (SaturatorEffect::PostGain, c.postDb, dispatch::DispatchType::ignore);
        fx.prepareToPlay (44100.0, 64);

        juce::AudioSampleBuffer b (2, 64);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), c.x, 64);
        // The negated input on the right must give the negated result, so each case also checks
        // that the curve is odd.
        juce::FloatVectorOperations::fill (b.getWritePointer (1), -c.x, 64);
        fx.applyEffect (b, 0, 64);

        EXPECT_NEAR (b.getSample (0, 63), c.expected, 1.0e-4f) << c.name;
        EXPECT_NEAR (b.getSample (1, 63), -c.expected, 1.0e-4f) << c.name;
    }
}

TEST (SaturatorEffect, WetAmountReportsADefaultOf100AndAMissingOneRestoresFullyWet)
{
    testing::TestMainController mc;
    SaturatorEffect original (&mc, "Saturator");
    // The two scales differ: the reported default is 100, while the attribute is 1 when fully wet.
    // A restore must not fall back on the reported number.
    EXPECT_EQ (original.getDefaultValue (SaturatorEffect::WetAmount), 100.0f);
    EXPECT_EQ (original.getAttribute (SaturatorEffect::WetAmount), 1.0f);

    original.setAttribute (SaturatorEffect::Saturation, 0.4f, dispatch::DispatchType::ignore);
    auto state = original.exportState();
    state.removeProperty ("WetAmount", nullptr);

    SaturatorEffect restored (&mc, "Saturator");
    // A value other than 1, so that the restore has to replace it although the key is absent.
    restored.setAttribute (SaturatorEffect::WetAmount, 0.2f, dispatch::DispatchType::ignore);
    restored.restoreState (state);

    EXPECT_EQ (restored.getAttribute (SaturatorEffect::WetAmount), 1.0f);
    EXPECT_FLOAT_EQ (restored.getAttribute (SaturatorEffect::Saturation), 0.4f);

    // Fully wet: nothing of the dry input is added.
    restored.prepareToPlay (44100.0, 16);
    juce::AudioSampleBuffer b (2, 16);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, 16);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), 0.5f, 16);
    restored.applyEffect (b, 0, 16);

    // For 0.4, k is 0.8 / 0.6, about 1.333, so 0.5 becomes 1.167 / 1.667 = 0.7; any dry share
    // would pull it towards 0.5.
    const auto k = SaturatorEffect::getCurveFactor (0.4f);
    EXPECT_NEAR (b.getSample (0, 15), (1.0f + k) * 0.5f / (1.0f + k * 0.5f), 1.0e-5f);
}

} // namespace saturator_tests
} // namespace orvo
