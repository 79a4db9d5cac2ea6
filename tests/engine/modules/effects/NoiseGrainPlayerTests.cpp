#include "engine/modules/effects/NoiseGrainPlayer.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace noise_grain_tests
{

constexpr int blockSize = 64;

struct Player
{
    Player()
    {
        player.prepareToPlay (44100.0, blockSize);
    }

    juce::AudioSampleBuffer renderVoice (float input)
    {
        juce::AudioSampleBuffer b (2, blockSize);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), input, blockSize);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), input, blockSize);
        player.applyEffect (0, b, 0, blockSize);
        return b;
    }

    static juce::AudioSampleBuffer ramp (int length)
    {
        juce::AudioSampleBuffer s (1, length);

        for (int i = 0; i < length; ++i)
            s.setSample (0, i, (float) i / 1000.0f);

        return s;
    }

    testing::TestMainController mc;
    NoiseGrainPlayer player { &mc, "Grains", 4 };
};

TEST (NoiseGrainPlayer, GrainSizeIsTruncatedAndLimitedToOneToSix)
{
    struct Case { float value, stored; };
    const Case cases[] = { { 0.0f, 1.0f }, { -3.0f, 1.0f }, { 9.0f, 6.0f }, { 3.9f, 3.0f }, { 6.0f, 6.0f } };

    Player p;

    for (const auto& c : cases)
    {
        p.player.setAttribute (NoiseGrainPlayer::GrainSize, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (p.player.getAttribute (NoiseGrainPlayer::GrainSize), c.stored) << c.value;
    }
}

TEST (NoiseGrainPlayer, AGrainReadsItsSliceIntoTheVoiceAtTheWetGain)
{
    struct Case { float mix, dry, wet; };
    const Case cases[] = { { 0.5f, 1.0f, 1.0f }, { 0.25f, 1.0f, 0.5f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.push_back (Player::ramp (400));
        p.player.setSlices (std::move (slices));
        EXPECT_EQ (p.player.getGrainLength(), 100);

        p.player.setAttribute (NoiseGrainPlayer::Mix, c.mix, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        const auto b = p.renderVoice (0.2f);

        for (int ch = 0; ch < 2; ++ch)
            for (const auto i : { 0, 1, 10, 63 })
                EXPECT_NEAR (b.getSample (ch, i), 0.2f * c.dry + (float) i / 1000.0f * c.wet, 1.0e-6f) << c.mix << " " << i;
    }
}

TEST (NoiseGrainPlayer, ANonFiniteWhiteNoiseReadsTheSliceWithoutJitter)
{
    for (const auto noise : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.push_back (Player::ramp (400));
        p.player.setSlices (std::move (slices));
        p.player.setAttribute (NoiseGrainPlayer::WhiteNoise, noise, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        const auto b = p.renderVoice (0.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (const auto i : { 0, 1, 10, 63 })
                EXPECT_NEAR (b.getSample (ch, i), (float) i / 1000.0f, 1.0e-6f) << noise << " " << i;
    }
}

TEST (NoiseGrainPlayer, WithoutSlicesOrWithTooShortOnesTheVoiceKeepsOnlyItsDryPart)
{
    for (const auto length : { 0, 1 })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;

        if (length > 0)
        {
            // The grain length is a quarter of the first slice: 4 samples make grains of one.
            // It is silent, so the random pick of a neighbour adds nothing either.
            slices.push_back (juce::AudioSampleBuffer (1, 4));
            slices.back().clear();
            slices.push_back (juce::AudioSampleBuffer (2, length));
            slices.back().clear();
            slices.back().setSample (0, 0, 0.9f);
        }

        p.player.setSlices (std::move (slices));
        p.player.setAttribute (NoiseGrainPlayer::Mix, 0.75f, dispatch::DispatchType::ignore);
        p.player.setAttribute (NoiseGrainPlayer::Position, 1.0f, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        for (int block = 0; block < 4; ++block)
        {
            const auto b = p.renderVoice (0.4f);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (b.getSample (ch, i), 0.2f) << length << " " << block << " " << i;
        }
    }
}

TEST (NoiseGrainPlayer, ARestoreWithoutKeysKeepsTheStartingValues)
{
    testing::TestMainController mc;
    NoiseGrainPlayer original (&mc, "Grains", 4);
    original.setAttribute (NoiseGrainPlayer::Position, 0.3f, dispatch::DispatchType::ignore);
    original.setAttribute (NoiseGrainPlayer::WhiteNoise, 2.0f, dispatch::DispatchType::ignore);

    auto state = original.exportState();
    state.removeProperty ("Mix", nullptr);
    state.removeProperty ("GrainSize", nullptr);

    NoiseGrainPlayer restored (&mc, "Grains", 4);
    restored.setAttribute (NoiseGrainPlayer::Mix, 0.2f, dispatch::DispatchType::ignore);
    restored.restoreState (state);

    EXPECT_EQ (restored.getAttribute (NoiseGrainPlayer::Mix), 1.0f);
    EXPECT_EQ (restored.getAttribute (NoiseGrainPlayer::GrainSize), 6.0f);
    EXPECT_FLOAT_EQ (restored.getAttribute (NoiseGrainPlayer::Position), 0.3f);
    EXPECT_FLOAT_EQ (restored.getAttribute (NoiseGrainPlayer::WhiteNoise), 2.0f);
}

} // namespace noise_grain_tests
} // namespace orvo
