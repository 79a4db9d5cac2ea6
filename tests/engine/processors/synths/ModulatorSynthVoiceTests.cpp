/*
 * Drives a single synth voice through its gain, pitch, fade and render steps and compares the
 * samples and state with worked values. The fixture owns the controller, the synth and a stereo
 * output, and its helper fills the voice buffer with a constant so that a gain stage can be read
 * straight from the result. Some tests call one stage at a time, others run renderNextBlock as a
 * whole. The last one renders every case twice, with and without AVX, and compares the bytes.
 */
#include "tests/engine/processors/support/SynthTestModules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** A synth with one voice prepared for 64-sample blocks at 44100 Hz (voice only, so that the
    construction kill-fade factor of 0.5 stays in place).
*/
struct SynthVoiceFixture  : public ::testing::Test
{
    SynthVoiceFixture()
    {
        voice.prepareToPlay (44100.0, blockSize);
        output.clear();
    }

    void fillVoiceBuffer (float value)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (voice.getVoiceBuffer().getWritePointer (c), value, blockSize);
    }

    static constexpr int blockSize = 64;
    // Members are initialised in the order declared: the synth needs the address of mc, and the
    // voice reference needs the finished synth. Keep this order.
    TestMainController mc;
    SynthTestSynth synth { &mc, "Synth", 1 };
    SynthTestVoice& voice = *synth.getTestVoice (0);
    juce::AudioBuffer<float> output { 2, blockSize };
};

TEST_F (SynthVoiceFixture, KillFadeOfOneHalfHalvesTheLevelEverySample)
{
    fillVoiceBuffer (1.0f);
    voice.killVoice();
    voice.applyKillFade (0, 4);

    // The factor is applied before each sample is scaled, so the first is already 0.5 and the
    // fourth is 0.5 to the power of 4, which is 0.0625.
    const float expected[] = { 0.5f, 0.25f, 0.125f, 0.0625f };

    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (voice.getVoiceBuffer().getSample (1, i), expected[i]) << i;

    // The fade covered samples 0 to 3, so sample 4 must be untouched.
    EXPECT_FLOAT_EQ (voice.getVoiceBuffer().getSample (0, 4), 1.0f);
}

TEST_F (SynthVoiceFixture, VolumeFadeToZeroFlagsTheVoiceThenItResetsWhenSilent)
{
    voice.startNote (60, 1.0f, nullptr, 0);
    // The fade lasts exactly one block, 64 samples, so the gain falls by 1/64 per sample. The
    // first sample is then 0.984375 and the gain ends on exactly 0.
    voice.setVolumeFade (blockSize / 44100.0, 0.0f);

    fillVoiceBuffer (1.0f);
    voice.applyGainRamp (0, blockSize);
    EXPECT_EQ (voice.getGain(), 0.0f);
    EXPECT_NEAR (voice.getVoiceBuffer().getSample (0, 0), 1.0f - 1.0f / blockSize, 1.0e-6f);
    EXPECT_FALSE (voice.isBeingKilled());

    // The next block takes the constant path, which marks a silent voice for killing.
    fillVoiceBuffer (1.0f);
    voice.applyConstantGain (0, blockSize);
    EXPECT_TRUE (voice.isBeingKilled());
    EXPECT_EQ (voice.getVoiceBuffer().getSample (0, 10), 0.0f);

    // 64 halvings bring the kill level down to about 5e-20 before checkRelease looks at it. The
    // reset then puts the level back to 1, ready for the next note.
    voice.applyKillFade (0, blockSize);
    voice.checkRelease();

    EXPECT_TRUE (voice.isInactive());
    EXPECT_FALSE (voice.isBeingKilled());
    EXPECT_EQ (voice.getKillFadeLevel(), 1.0f);
    EXPECT_TRUE (synth.getPendingRemovalVoices().contains (&voice));
}

TEST_F (SynthVoiceFixture, RenderAddsTheVoiceAndAVoiceWithoutEnvelopesEndsAfterItsBlock)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setGain (-6);
    voice.setStartEvent (e);
    voice.startNote (60, 1.0f, nullptr, 0);
    voice.level = 0.5f;
    // A value already in the output shows that the voice is added and does not overwrite it: -6 dB
    // is about 0.501, times the level 0.5 gives 0.251, so sample 0 becomes about 1.251.
    output.setSample (0, 0, 1.0f);

    voice.renderNextBlock (output, 0, blockSize);

    const auto g = 0.5f * juce::Decibels::decibelsToGain (-6.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 0), 1.0f + g);
    EXPECT_FLOAT_EQ (output.getSample (1, blockSize - 1), g);

    EXPECT_TRUE (voice.isInactive());
    EXPECT_EQ (synth.getPendingRemovalVoices().size(), 1);
    EXPECT_EQ (voice.getCurrentOrvoEvent(), OrvoEvent());

    // An inactive voice renders nothing.
    output.clear();
    voice.renderNextBlock (output, 0, blockSize);
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (SynthVoiceFixture, StartEventSetsGainPitchAndTranspose)
{
    struct Case { int gainDb, semitones, cents; float gain; double pitch; };
    // At -100 dB the gain is exactly 0. In the last row -1 semitone and +50 cents add up to -0.5
    // semitone, a pitch factor of about 0.9715.
    const Case cases[] = { { 0, 0, 0, 1.0f, 1.0 },
                           { -100, 12, 0, 0.0f, 2.0 },
                           { 6, -1, 50, juce::Decibels::decibelsToGain (6.0f), std::pow (2.0, -0.5 / 12.0) } };

    for (const auto& c : cases)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setGain (c.gainDb);
        e.setCoarseDetune (c.semitones);
        e.setFineDetune (c.cents);
        e.setTransposeAmount (3);
        e.setStartOffset (10);

        voice.setStartEvent (e);

        EXPECT_FLOAT_EQ (voice.getGain(), c.gain) << c.gainDb;
        EXPECT_DOUBLE_EQ (voice.getPitchFactor(), c.pitch) << c.semitones;
        EXPECT_EQ (voice.getTransposeAmount(), 3);
        EXPECT_FALSE (voice.isPitchFadeActive());
    }

    // The call returns the offset from before the addition, 10, and the voice's stored event then
    // holds 15.
    EXPECT_EQ (voice.addToStartOffset (5), 10);
    EXPECT_EQ (voice.getCurrentOrvoEvent().getStartOffset(), 15);
}

TEST_F (SynthVoiceFixture, PitchFadeRampsOverItsStepsAndMultipliesEachSample)
{
    voice.setPitchFade (0.1, 2.0);
    ASSERT_TRUE (voice.isPitchFadeActive());

    // 0.1 s at 44100 Hz makes 4410 steps, so this one call runs the whole ramp. The first sample
    // already carries one step, and index 2204 is the 2205th step, halfway at 1.5.
    std::vector<float> values (4410, 1.0f);
    voice.applyPitchFade (values.data(), (int) values.size());

    const auto step = 1.0 / 4410.0;
    EXPECT_NEAR (values[0], 1.0 + step, 1.0e-6);
    EXPECT_NEAR (values[2204], 1.0 + 2205 * step, 1.0e-5);
    EXPECT_FLOAT_EQ (values.back(), 2.0f);
    EXPECT_FALSE (voice.isPitchFadeActive());

    // A zero time jumps to the target without a ramp.
    voice.setPitchFade (0.0, 0.5);
    EXPECT_DOUBLE_EQ (voice.getPitchFactor(), 0.5);
    EXPECT_FALSE (voice.isPitchFadeActive());
}

TEST_F (SynthVoiceFixture, UptimeDeltaFollowsThePitchFactorUnlessAFadeRuns)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
    e.setCoarseDetune (12);

    // Gives the test access to uptimeDelta, which a derived class can reach, and inherits the
    // constructors unchanged.
    struct Probe : public SynthTestVoice
    {
        using SynthTestVoice::SynthTestVoice;
        double delta() const { return uptimeDelta; }
        void setDelta (double d) { uptimeDelta = d; }
    };

    Probe probe (&synth);
    probe.setStartEvent (e);
    probe.setDelta (0.5);
    // The base of 0.5 is stored before the factor is applied. An octave up doubles it to 1.0.
    probe.storeBaseUptimeDelta();
    probe.applyPitchFactorToUptimeDelta();
    EXPECT_DOUBLE_EQ (probe.delta(), 1.0);

    probe.prepareToPlay (44100.0, blockSize);
    // No sample of this fade is processed, so it is still running at the next call. The delta then
    // returns to the stored base of 0.5 without the pitch factor.
    probe.setPitchFade (0.01, 4.0);
    probe.applyPitchFactorToUptimeDelta();
    EXPECT_DOUBLE_EQ (probe.delta(), 0.5);

    probe.multiplyUptimeDelta (3.0);
    EXPECT_DOUBLE_EQ (probe.delta(), 1.5);
}

TEST_F (SynthVoiceFixture, FadeOutPointFadesTheVoiceOnceItsUptimePassesIt)
{
    voice.startNote (60, 1.0f, nullptr, 0);
    voice.setFadeOutPoint (10.0, 0.0);
    // The uptime of 20 is already past the point at 10 when the block begins, so even the first
    // sample has to be silent.
    voice.setUptime (20.0);
    voice.renderNextBlock (output, 0, blockSize);

    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
}

} // namespace
} // namespace orvo

#include "engine/foundation/dsp/VectorMath.h"

#include <cstring>
#include <limits>

namespace orvo
{
namespace
{
using namespace orvo::testing;

/** A voice mixes into the output the same bits with the AVX code and without it, at any
    start and length, into an output that holds values or was cleared, whatever the values.
*/
TEST_F (SynthVoiceFixture, MixingIntoTheOutputGivesTheSameBitsWithAndWithoutAvx)
{
    // Besides a plain level these are negative zero, a denormal, infinity and NaN. Adding -0.0 to
    // a cleared output gives +0.0, while copying it would keep the sign, and the byte comparison
    // sees that difference.
    const float levels[] = { 0.3f, -0.0f, 1.0e-41f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    // An AVX register holds eight floats, so the lengths fall below, on and just above multiples
    // of eight, from odd starts too. Each range ends within the 64 samples, and the last one is
    // empty.
    const std::pair<int, int> ranges[] = { { 0, 64 }, { 1, 7 }, { 3, 8 }, { 5, 9 }, { 7, 33 }, { 63, 1 }, { 0, 0 } };

    auto render = [&] (float level, std::pair<int, int> range, bool cleared, bool avx)
    {
        VectorMath::setAvxPathsEnabled (avx);
        juce::AudioBuffer<float> out (2, blockSize);

        // A new AudioBuffer has undefined contents, so both branches write all its samples.
        // Otherwise the comparison would also cover leftover memory.
        if (cleared)
        {
            out.clear();
        }
        else
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    out.setSample (c, i, 0.01f * (float) (i * (c + 1)) - 0.2f);
        }

        // The note is started again for each render, because a voice without envelopes ends with
        // its block.
        voice.startNote (60, 1.0f, nullptr, 0);
        voice.level = level;
        voice.renderNextBlock (out, range.first, range.second);
        // The setting is not tied to the voice or the buffer and would outlast this call, so it is
        // switched back on for later code.
        VectorMath::setAvxPathsEnabled (true);
        return out;
    };

    for (const auto level : levels)
    {
        for (const auto& range : ranges)
        {
            for (const bool cleared : { false, true })
            {
                const auto withAvx = render (level, range, cleared, true);
                const auto without = render (level, range, cleared, false);

                // Bytes are compared because NaN never equals itself and -0.0 equals +0.0. All 64
                // samples are covered, so a write outside the range would show up as well.
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (std::memcmp (withAvx.getReadPointer (c), without.getReadPointer (c), sizeof (float) * blockSize), 0)
                        << "level " << level << ", from " << range.first << " for " << range.second << (cleared ? ", cleared" : "") << ", channel " << c;

                EXPECT_EQ (withAvx.hasBeenCleared(), without.hasBeenCleared());
            }
        }
    }
}

} // namespace
} // namespace orvo
