/*
 * Renders noise voices directly, one block each, and judges the result by its statistics, since
 * random samples have no fixed expected values. Each voice is prepared, given its start event,
 * started and computed in that order, and its own buffer is then read back. The first voice's
 * block supplies the range, mean, power and lag checks, while the second serves only for the
 * cross-correlation.
 */
#include "engine/modules/synths/NoiseSynth.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{

using testing::TestMainController;

TEST (NoiseSynth, BypassesItsPitchChainSoThatPitchModulationIsIgnored)
{
    TestMainController mc;
    NoiseSynth synth { &mc, "Noise", 2 };

    EXPECT_TRUE (synth.getPitchChain()->isBypassed());
    EXPECT_FALSE (synth.getGainChain()->isBypassed());
    EXPECT_EQ (synth.getType(), juce::Identifier ("Noise"));
    EXPECT_EQ (synth.getNumVoices(), 2);
}

TEST (NoiseSynth, VoicesRenderUncorrelatedUniformNoiseWithinTheUnitRange)
{
    constexpr int numSamples = 4096;
    TestMainController mc;
    NoiseSynth synth { &mc, "Noise", 2 };

    // The returned pointer refers to the voice's own buffer, not a copy, so a voice must not be
    // rendered again while its samples are still being compared.
    auto renderVoice = [&] (int index)
    {
        auto& voice = *static_cast<NoiseVoice*> (synth.getVoice (index));
        voice.prepareToPlay (44100.0, numSamples);
        voice.setStartEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
        voice.startNote (60, 1.0f, nullptr, 0);
        voice.computeBlock (0, numSamples);
        return voice.getVoiceBuffer().getReadPointer (0);
    };

    const auto* a = renderVoice (0);
    const auto* b = renderVoice (1);

    double sum = 0.0, sumSquares = 0.0, cross = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Asserting stops at the first stray sample instead of reporting up to 4096 failures.
        ASSERT_GE (a[i], -1.0f);
        ASSERT_LE (a[i], 1.0f);
        sum += a[i];
        sumSquares += (double) a[i] * a[i];
        cross += (double) a[i] * b[i];
    }

    // Uniform on -1..1: mean 0, mean square 1/3.
    EXPECT_NEAR (sum / numSamples, 0.0, 0.05);
    // The mean square of 4096 independent uniform samples scatters by about 0.005, so 0.03 leaves
    // roughly six standard deviations.
    EXPECT_NEAR (sumSquares / numSamples, 1.0 / 3.0, 0.03);
    // Dividing by the power of a scales the result: identical voices would give exactly 1,
    // independent ones about 1/64, or 0.016.
    EXPECT_LT (std::abs (cross / sumSquares), 0.1);

    // Neighbouring samples are unrelated as well.
    double lagged = 0.0;

    for (int i = 1; i < numSamples; ++i)
        lagged += (double) a[i] * a[i - 1];

    EXPECT_LT (std::abs (lagged / sumSquares), 0.1);

    // Channel 1 is the copy of channel 0.
    const auto& buffer = static_cast<NoiseVoice*> (synth.getVoice (0))->getVoiceBuffer();
    EXPECT_EQ (buffer.getSample (1, 100), buffer.getSample (0, 100));
}

} // namespace
} // namespace orvo
