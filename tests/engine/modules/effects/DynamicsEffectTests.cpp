/*
 * Drives a dynamics effect with signals of known level and compares the output, the makeup gain
 * and the reduction meters with values worked out from threshold and ratio. The fixture owns one
 * prepared effect per test and a running sine position, so consecutive blocks join without a jump.
 * Most level tests set attributes, let the effect settle for a second and then measure a peak. The
 * crossfade, meter and pass-through tests look at single blocks instead, where the order of the
 * renders is part of what is checked.
 */
#include "engine/modules/effects/DynamicsEffect.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace dynamics_effect_tests
{

constexpr double sampleRate = 48000.0;
// 10 ms at 48 kHz, which holds exactly ten cycles of the 1 kHz sine. A cycle has 48 samples, one
// of them right on the crest, so a block's peak equals the amplitude.
constexpr int blockSize = 480;

// The floor keeps the logarithm away from zero: silence reads as -180 dB, which still passes a
// check such as below -120 dB.
float toDb (float gain)        { return 20.0f * std::log10 (std::max (gain, 1.0e-9f)); }

/** A prepared dynamics effect fed with blocks of a 1 kHz sine. */
struct Dynamics  : public ::testing::Test
{
    Dynamics()
    {
        effect.prepareToPlay (sampleRate, blockSize);
    }

    void set (int index, float value)
    {
        effect.setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    /** Renders one block of the sine at the peak level and answers it. */
    juce::AudioSampleBuffer renderSine (float amplitude)
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        // The position is a member and keeps counting over blocks, so the sine has no jump at a
        // block edge that the envelopes could react to.
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * position / sampleRate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        effect.applyEffect (buffer, 0, blockSize);
        return buffer;
    }

    /** The output peak in dB after a second of the sine. */
    float settledPeakDb (float amplitude)
    {
        // 100 blocks of 10 ms give attack and release a second to settle; the peak is then taken
        // from one further block.
        for (int b = 0; b < 100; ++b)
            renderSine (amplitude);

        return toDb (renderSine (amplitude).getMagnitude (0, blockSize));
    }

    // Declared before the effect, which is given its address and therefore has to be built after
    // it and destroyed before it.
    testing::TestMainController mc;
    DynamicsEffect effect { &mc, "Dynamics" };
    juce::int64 position = 0;
};

// The sine peaks at -6 dB, 14 dB above the threshold. A ratio of 4 leaves 14 / 4 = 3.5 dB of that,
// hence -16.5 dB, and the reduction meter should show about 10.5 dB.
TEST_F (Dynamics, CompressorAtMinus20dBAndRatio4BringsAMinus6dBSineToMinus16AndAHalf)
{
    set (DynamicsEffect::CompressorEnabled, 1.0f);
    set (DynamicsEffect::CompressorThreshold, -20.0f);
    set (DynamicsEffect::CompressorRatio, 4.0f);

    EXPECT_NEAR (settledPeakDb (0.5f), -16.5f, 0.5f);
    EXPECT_FLOAT_EQ (effect.getAttribute (DynamicsEffect::CompressorRatio), 4.0f);
    EXPECT_GT (effect.getAttribute (DynamicsEffect::CompressorReduction), 10.0f);
}

// The makeup is what a full-scale signal would lose: 20 - 20 / 4 = 15 dB. The sine's -16.5 dB thus
// rises to -1.5 dB, and with makeup off the gain is exactly 1.
TEST_F (Dynamics, CompressorMakeupAddsBackWhatTheThresholdAndRatioTakeAway)
{
    set (DynamicsEffect::CompressorEnabled, 1.0f);
    set (DynamicsEffect::CompressorThreshold, -20.0f);
    set (DynamicsEffect::CompressorRatio, 4.0f);
    set (DynamicsEffect::CompressorMakeup, 1.0f);

    EXPECT_NEAR (toDb (effect.getCompressorMakeupGain()), 15.0f, 0.01f);
    EXPECT_NEAR (settledPeakDb (0.5f), -1.5f, 0.5f);

    set (DynamicsEffect::CompressorMakeup, 0.0f);
    EXPECT_FLOAT_EQ (effect.getCompressorMakeupGain(), 1.0f);
}

TEST_F (Dynamics, LimiterHoldsThePeaksAtItsThresholdAndItsMakeupRaisesThemToFullScale)
{
    set (DynamicsEffect::LimiterEnabled, 1.0f);
    set (DynamicsEffect::LimiterThreshold, -12.0f);

    EXPECT_NEAR (settledPeakDb (1.0f), -12.0f, 0.3f);

    // The makeup adds the threshold back, so peaks held at -12 dB rise by 12 dB to 0.
    set (DynamicsEffect::LimiterMakeup, 1.0f);
    EXPECT_NEAR (settledPeakDb (1.0f), 0.0f, 0.3f);
}

TEST_F (Dynamics, GateSilencesASignalBelowItsThreshold)
{
    set (DynamicsEffect::GateEnabled, 1.0f);
    set (DynamicsEffect::GateThreshold, -30.0f);

    // An amplitude of 0.01 is -40 dB, 10 dB under the threshold, so the gate shuts. The louder
    // sine on the next line must open the same gate again and pass at its own level.
    EXPECT_LT (settledPeakDb (0.01f), -120.0f);
    EXPECT_NEAR (settledPeakDb (0.5f), toDb (0.5f), 0.1f);
}

TEST_F (Dynamics, WithEverySectionOffTheBlockPassesUnchanged)
{
    // These thresholds would audibly change the noise if a section ran while switched off; the
    // gate's 0 dB, for one, lies above nearly all of it.
    set (DynamicsEffect::CompressorThreshold, -40.0f);
    set (DynamicsEffect::LimiterThreshold, -40.0f);
    set (DynamicsEffect::GateThreshold, 0.0f);

    juce::Random random (7);
    juce::AudioSampleBuffer buffer (2, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    const auto dry = buffer;

    for (int b = 0; b < 4; ++b)
    {
        // The buffer is processed in place and fed back in, so even a tiny deviation would carry
        // into the next round, and the comparison is exact.
        effect.applyEffect (buffer, 0, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (c, i), dry.getSample (c, i));
    }
}

TEST_F (Dynamics, ARatioOfZeroOrAMissingRatioMeansNoCompressionNotADivisionByZero)
{
    set (DynamicsEffect::CompressorEnabled, 1.0f);
    set (DynamicsEffect::CompressorThreshold, -20.0f);
    set (DynamicsEffect::CompressorMakeup, 1.0f);
    // The stored ratio becomes 1, and the makeup follows from it: 20 - 20 / 1 = 0 dB, a gain of 1.
    set (DynamicsEffect::CompressorRatio, 0.0f);

    EXPECT_FLOAT_EQ (effect.getAttribute (DynamicsEffect::CompressorRatio), 1.0f);
    EXPECT_FLOAT_EQ (effect.getCompressorMakeupGain(), 1.0f);
    EXPECT_NEAR (settledPeakDb (0.5f), toDb (0.5f), 0.01f);

    auto state = effect.exportState();
    state.removeProperty ("CompressorRatio", nullptr);
    // Moves the ratio away from 1 before the restore; otherwise the check could not tell a missing
    // property that resets the ratio from one that leaves it alone.
    set (DynamicsEffect::CompressorRatio, 4.0f);
    effect.restoreState (state);

    EXPECT_FLOAT_EQ (effect.getAttribute (DynamicsEffect::CompressorRatio), 1.0f);
    EXPECT_FLOAT_EQ (effect.getCompressorMakeupGain(), 1.0f);

    const auto out = renderSine (0.5f);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));

    EXPECT_NEAR (toDb (out.getMagnitude (0, blockSize)), toDb (0.5f), 0.01f);
}

TEST_F (Dynamics, SwitchingTheLimiterCrossfadesItOverOneBlock)
{
    set (DynamicsEffect::LimiterThreshold, -20.0f);
    // With no attack the limiter reaches its gain at once, so the slope in the rendered block
    // comes from the crossfade alone.
    set (DynamicsEffect::LimiterAttack, 0.0f);

    // A constant signal makes the crossfade's shape readable directly.
    const auto renderConstant = [this]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);
        buffer.clear();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

        effect.applyEffect (buffer, 0, blockSize);
        return buffer;
    };

    // The threshold of -20 dB as a gain, 0.1, which is also the output for a constant input of 1.
    const auto limited = std::pow (10.0f, -1.0f);

    set (DynamicsEffect::LimiterEnabled, 1.0f);
    auto fadeIn = renderConstant();
    EXPECT_NEAR (fadeIn.getSample (0, 0), 1.0f, 0.001f);
    EXPECT_NEAR (fadeIn.getSample (0, blockSize - 1), limited, 0.01f);
    // Halfway through the block dry and limited count equally: (1 + 0.1) / 2 = 0.55, which shows
    // that the fade is linear.
    EXPECT_NEAR (fadeIn.getSample (0, blockSize / 2), (1.0f + limited) * 0.5f, 0.01f);

    auto steady = renderConstant();
    EXPECT_NEAR (steady.getSample (0, 0), limited, 0.001f);

    // The same state again starts no crossfade.
    set (DynamicsEffect::LimiterEnabled, 1.0f);
    steady = renderConstant();
    // A restarted fade would begin at the dry level of 1 instead of 0.1.
    EXPECT_NEAR (steady.getSample (0, 0), limited, 0.001f);

    set (DynamicsEffect::LimiterEnabled, 0.0f);
    auto fadeOut = renderConstant();
    EXPECT_NEAR (fadeOut.getSample (0, 0), limited, 0.01f);
    EXPECT_NEAR (fadeOut.getSample (0, blockSize - 1), 1.0f, 0.01f);

    // Once the fade out is over the block is untouched, so this comparison is exact where the ones
    // above have a tolerance.
    EXPECT_EQ (renderConstant().getSample (0, 0), 1.0f);
}

TEST_F (Dynamics, ReductionMetersDecayByAFactorPerSampleWhenTheEnvelopeFalls)
{
    set (DynamicsEffect::CompressorEnabled, 1.0f);
    set (DynamicsEffect::CompressorThreshold, -40.0f);
    set (DynamicsEffect::CompressorRatio, 4.0f);
    // Zero attack and release let the envelope follow the signal immediately, so the fall of the
    // meter shows its own decay and not the release.
    set (DynamicsEffect::CompressorAttack, 0.0f);
    set (DynamicsEffect::CompressorRelease, 0.0f);

    renderSine (1.0f);
    const auto before = effect.getAttribute (DynamicsEffect::CompressorReduction);
    ASSERT_GT (before, 20.0f);

    juce::AudioSampleBuffer silence (2, blockSize);
    silence.clear();
    effect.applyEffect (silence, 0, blockSize);

    // Over one block the factor is 0.9999 to the power of 480, about 0.953, so a reading of 30 dB
    // would drop to roughly 28.6 dB.
    EXPECT_NEAR (effect.getAttribute (DynamicsEffect::CompressorReduction), before * std::pow (0.9999f, (float) blockSize), 0.01f);
}

TEST_F (Dynamics, ReadOnlyMetersIgnoreValuesAndUnknownIndexesReadZero)
{
    set (DynamicsEffect::GateReduction, 5.0f);
    set (DynamicsEffect::LimiterReduction, 5.0f);

    EXPECT_EQ (effect.getAttribute (DynamicsEffect::GateReduction), 0.0f);
    EXPECT_EQ (effect.getAttribute (DynamicsEffect::LimiterReduction), 0.0f);
    // numParameters lies one past the last attribute, which makes it the nearest index that has no
    // value.
    EXPECT_EQ (effect.getAttribute (DynamicsEffect::numParameters), 0.0f);
}

} // namespace dynamics_effect_tests
} // namespace orvo
