/*
 * Runs the reverb and the empty effect over blocks of noise and silence and checks what comes out.
 * A fixture prepares a new reverb for each of its tests, which set attributes, process enough
 * blocks for the gains to settle and then compare or measure the output. Because applyEffect works
 * in place, a comparison needs a copy of the block taken beforehand. The reverb carries its tail
 * and its gliding levels from one call to the next, so the order of blocks within a test matters.
 */
#include "engine/processors/effects/EmptyFX.h"
#include "engine/processors/effects/SimpleReverbEffect.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace reverb_tests
{

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

// The generator comes in by reference, so successive calls give different blocks, while a fixed
// seed repeats the same sequence on every run. nextFloat() gives values from 0 up to but not
// including 1, so the samples run from -0.5 to just below 0.5.
juce::AudioSampleBuffer noiseBlock (juce::Random& random)
{
    juce::AudioSampleBuffer b (2, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);

    return b;
}

struct SimpleReverb  : public ::testing::Test
{
    SimpleReverb()  { reverb.prepareToPlay (sampleRate, blockSize); }

    void set (int index, float value)   { reverb.setAttribute (index, value, dispatch::DispatchType::ignore); }
    float get (int index) const         { return reverb.getAttribute (index); }

    testing::TestMainController mc;
    // Declared after the controller it points to, so it is built later and destroyed first.
    SimpleReverbEffect reverb { &mc, "Reverb" };
};

TEST_F (SimpleReverb, AtWetZeroTheDrySignalPassesAtHalfItsLevel)
{
    set (SimpleReverbEffect::WetLevel, 0.0f);
    juce::Random random (3);

    // The reverb glides to new levels over a few milliseconds.
    for (int b = 0; b < 20; ++b)
    {
        auto block = noiseBlock (random);
        reverb.applyEffect (block, 0, blockSize);
    }

    // The 20 blocks above hold 5120 samples, about 116 ms at 44.1 kHz, so the gains are steady
    // before this block is compared.
    auto block = noiseBlock (random);
    const auto dry = block;
    reverb.applyEffect (block, 0, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (block.getSample (c, i), dry.getSample (c, i) * 0.5f, 1.0e-6f);
}

TEST_F (SimpleReverb, TheWetLevelSetsTheDryLevelAndTheDryLevelAloneChangesNothing)
{
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::WetLevel), 0.2f);
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::DryLevel), 0.8f);

    // The dry level follows as 1 - wet: 0.2 gives 0.8 and 0.3 gives 0.7. The direct write of 0.1
    // further down is ignored.
    set (SimpleReverbEffect::WetLevel, 0.3f);
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::DryLevel), 0.7f);

    set (SimpleReverbEffect::DryLevel, 0.1f);
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::DryLevel), 0.7f);
    // numParameters is one past the last index, and reading it gives 1 rather than 0.
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::numParameters), 1.0f);
}

TEST_F (SimpleReverb, KeysMissingFromAStoredStateReadAsZeroSoTheDryLevelIsOne)
{
    // These values differ from the ones expected after the restore, so a missing key that left the
    // old value in place would show. A wet level stuck at 0.9, for example, would leave the dry
    // level at 0.1 instead of 1.
    set (SimpleReverbEffect::RoomSize, 0.1f);
    set (SimpleReverbEffect::WetLevel, 0.9f);
    set (SimpleReverbEffect::FreezeMode, 1.0f);

    auto state = reverb.exportState();

    for (auto key : { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" })
        state.removeProperty (key, nullptr);

    reverb.restoreState (state);

    const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

    for (int i = 0; i < SimpleReverbEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (get (i), expected[i]) << i;

    // Wet 0 and dry 1: the input comes out at half its level once the levels have glided there.
    juce::Random random (5);

    for (int b = 0; b < 20; ++b)
    {
        auto block = noiseBlock (random);
        reverb.applyEffect (block, 0, blockSize);
    }

    auto block = noiseBlock (random);
    const auto dry = block;
    reverb.applyEffect (block, 0, blockSize);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (block.getSample (0, i), dry.getSample (0, i) * 0.5f, 1.0e-6f) << i;
}

TEST_F (SimpleReverb, EveryDefaultIsOneWhateverANewReverbHolds)
{
    // The loop runs up to and including numParameters, so the index past the end is covered too.
    for (int i = 0; i <= SimpleReverbEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ (reverb.getDefaultValue (i), 1.0f) << i;

    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::RoomSize), 0.8f);
    EXPECT_FLOAT_EQ (get (SimpleReverbEffect::FreezeMode), 0.1f);
}

TEST_F (SimpleReverb, FreezeModeFromOneHalfKeepsTheTailRinging)
{
    set (SimpleReverbEffect::WetLevel, 1.0f);
    juce::Random random (5);

    for (int b = 0; b < 10; ++b)
    {
        auto block = noiseBlock (random);
        reverb.applyEffect (block, 0, blockSize);
    }

    // Feeds silence and returns the RMS of the first channel in the last block only. Each call
    // carries on from the tail the previous one left, so the measurements below depend on their
    // order.
    const auto tailAfterSilence = [this] (int numBlocks)
    {
        juce::AudioSampleBuffer silence (2, blockSize);
        float level = 0.0f;

        for (int b = 0; b < numBlocks; ++b)
        {
            // The effect has written its tail into this buffer, so it must be cleared each time or
            // the tail would be fed back as input.
            silence.clear();
            reverb.applyEffect (silence, 0, blockSize);
            level = silence.getRMSLevel (0, 0, blockSize);
        }

        return level;
    };

    set (SimpleReverbEffect::FreezeMode, 0.5f);
    const auto frozenEarly = tailAfterSilence (20);
    // 400 more blocks are about 2.3 seconds. A frozen tail must still have over half its earlier
    // level after that.
    const auto frozenLate = tailAfterSilence (400);
    EXPECT_GT (frozenEarly, 0.001f);
    EXPECT_GT (frozenLate, frozenEarly * 0.5f);

    set (SimpleReverbEffect::FreezeMode, 0.1f);
    EXPECT_LT (tailAfterSilence (800), frozenLate * 0.01f);
}

TEST (EmptyEffect, LeavesEveryBufferUnchangedAndHasNoBypassFade)
{
    testing::TestMainController mc;
    EmptyFX effect (&mc, "Empty");
    effect.prepareToPlay (sampleRate, blockSize);

    juce::Random random (1);
    auto block = noiseBlock (random);
    const auto dry = block;
    effect.applyEffect (block, 0, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (block.getSample (c, i), dry.getSample (c, i));

    effect.setFadedBypass (true, true);
    EXPECT_EQ (effect.getFadeState(), MasterEffectProcessor::FadeOn);
    EXPECT_FALSE (effect.isFadedBypassComplete());
    EXPECT_EQ (effect.getAttribute (0), 0.0f);
}

} // namespace reverb_tests
} // namespace orvo
