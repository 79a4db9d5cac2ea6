/*
 * Feeds synthetic tones, noise and silence to the wavelet pitch detection and compares the result
 * with the known frequency. Three entry points are covered: detectPitchOfRange() on a buffer
 * range, detectPitch() on a whole array, and the raw estimate of computeWaveletPitch(). A result
 * of 0 stands for no pitch. computePitch() also carries a previous pitch and a confidence from
 * call to call, so the order of calls matters in the tracking test, while the other tests use a
 * new tracker where an earlier result could interfere.
 */
#include "lattix/nodes/analysis/WaveletPitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvo
{
namespace
{

enum class Shape { sine, saw };

// Both shapes stay within -0.5 to 0.5. The saw rises from -0.5 at phase 0 towards 0.5 and then
// jumps back, which gives it the strong overtones a sine lacks.
std::vector<float> makeTone (Shape shape, double frequency, double sampleRate, int numSamples)
{
    std::vector<float> v ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is counted in cycles and wrapped to 0 up to 1. For 441 Hz at 44100, sample 150
        // is 1.5 cycles in, so the phase is 0.5 and both shapes are at about 0.
        const auto phase = std::fmod (frequency * i / sampleRate, 1.0);
        v[(size_t) i] = shape == Shape::sine ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * phase))
                                             : (float) (0.5 * (2.0 * phase - 1.0));
    }

    return v;
}

// Each channel gets the same samples, so averaging the channels gives the tone back unless a test
// changes one of them.
juce::AudioBuffer<float> toBuffer (const std::vector<float>& v, int numChannels = 1)
{
    juce::AudioBuffer<float> b (numChannels, (int) v.size());

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, v.data(), (int) v.size());

    return b;
}

TEST (WaveletPitchTracker, SinesAndSawsAreFoundAtSeveralRates)
{
    struct Case { Shape shape; double frequency; double sampleRate; };
    const Case cases[] = {
        { Shape::sine, 441.0, 44100.0 }, { Shape::sine, 220.0, 48000.0 }, { Shape::sine, 1000.0, 96000.0 },
        { Shape::saw, 441.0, 44100.0 },  { Shape::saw, 110.0, 48000.0 },  { Shape::saw, 330.0, 96000.0 },
        { Shape::sine, 82.41, 44100.0 }, { Shape::sine, 1000.0, 44100.0 }
    };

    for (const auto& c : cases)
    {
        // One second of samples, which is several analysis windows at each of these rates. The
        // range form below reads only the first 8192.
        const auto tone = makeTone (c.shape, c.frequency, c.sampleRate, (int) c.sampleRate);
        auto buffer = toBuffer (tone);

        // Two percent is 8.82 Hz at 441 Hz, tight enough that an estimate an octave off fails.
        EXPECT_NEAR (detectPitchOfRange (buffer, 0, 8192, c.sampleRate), c.frequency, c.frequency * 0.02)
            << c.frequency << " Hz at " << c.sampleRate;

        // A new tracker for each case, since a remembered pitch from the case before could pull
        // the result.
        WaveletPitchTracker tracker;
        EXPECT_NEAR (tracker.detectPitch (tone.data(), (int) tone.size(), c.sampleRate), c.frequency, c.frequency * 0.02)
            << "array form: " << c.frequency << " Hz at " << c.sampleRate;
    }
}

TEST (WaveletPitchTracker, RateOnlyScalesTheResult)
{
    const auto tone = makeTone (Shape::sine, 441.0, 44100.0, 4096);

    // No rate is passed here, and the result is in Hz as if the samples were played at 44100.
    EXPECT_NEAR (WaveletPitchTracker::computeWaveletPitch (tone.data(), 0, 4096), 441.0, 4.41);

    auto buffer = toBuffer (tone);
    EXPECT_NEAR (detectPitchOfRange (buffer, 0, 4096, 44100.0), 441.0, 4.41);
    // The period stays at 100 samples, so at 88200 it reads as 88200 / 100 = 882 Hz. The tolerance
    // doubles with it.
    EXPECT_NEAR (detectPitchOfRange (buffer, 0, 4096, 88200.0), 882.0, 8.82);
}

TEST (WaveletPitchTracker, SilenceAndNoiseHaveNoPitch)
{
    std::vector<float> silence (8192, 0.0f);
    EXPECT_EQ (WaveletPitchTracker::computeWaveletPitch (silence.data(), 0, 8192), 0.0);

    // Noise with a bell-shaped spread, as recorded noise has: few samples come near its peak.
    juce::Random r (4711);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> noise ((size_t) rate);

        // Four values from 0 up to 1 add up to 0 up to 4. Less 2 and times 0.3, that is -0.6 up to
        // 0.6, with most samples near 0.
        for (auto& s : noise)
            s = 0.3f * (r.nextFloat() + r.nextFloat() + r.nextFloat() + r.nextFloat() - 2.0f);

        auto buffer = toBuffer (noise);
        EXPECT_EQ (detectPitchOfRange (buffer, 0, buffer.getNumSamples(), rate), 0.0) << rate;

        WaveletPitchTracker tracker;
        EXPECT_EQ (tracker.detectPitch (noise.data(), (int) noise.size(), rate), 0.0) << rate;
    }
}

TEST (WaveletPitchTracker, OnlyTheLargestPowerOfTwoPrefixIsAnalysed)
{
    // 4096 samples of a sine, then a tone an octave up that a longer analysis would see.
    auto tone = makeTone (Shape::sine, 441.0, 44100.0, 4096);
    // Together there are 4096 + 3000 = 7096 samples. The next power of two, 8192, does not fit, so
    // only the first 4096 count and both calls must agree exactly.
    const auto rest = makeTone (Shape::sine, 882.0, 44100.0, 3000);
    tone.insert (tone.end(), rest.begin(), rest.end());

    EXPECT_EQ (WaveletPitchTracker::computeWaveletPitch (tone.data(), 0, (int) tone.size()),
               WaveletPitchTracker::computeWaveletPitch (tone.data(), 0, 4096));
}

TEST (WaveletPitchTracker, StereoRangesAreAveragedAndRangesAreLimitedToTheBuffer)
{
    const auto tone = makeTone (Shape::saw, 441.0, 44100.0, 8192);
    auto stereo = toBuffer (tone, 2);

    // The second channel cancels the first: the average is silence.
    stereo.applyGain (1, 0, stereo.getNumSamples(), -1.0f);
    EXPECT_EQ (detectPitchOfRange (stereo, 0, 8192, 44100.0), 0.0);

    auto mono = toBuffer (tone);
    // From 4000 only 8192 - 4000 = 4192 samples are left of the 100000 asked for, which still
    // holds a full 4096.
    EXPECT_NEAR (detectPitchOfRange (mono, 4000, 100000, 44100.0), 441.0, 8.82);
    // The start lies past the 8192 samples, so nothing is left to analyse.
    EXPECT_EQ (detectPitchOfRange (mono, 9000, 100, 44100.0), 0.0);
    EXPECT_EQ (detectPitchOfRange (mono, 0, 8192, 0.0), 0.0);

    // A script passes the rate: one that is no number or infinite has no pitch.
    for (const auto rate : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -1.0 })
    {
        EXPECT_EQ (detectPitchOfRange (mono, 0, 8192, rate), 0.0) << rate;
        EXPECT_EQ (detectPitchOfRange (stereo, 0, 8192, rate), 0.0) << rate;

        WaveletPitchTracker tracker;
        EXPECT_EQ (tracker.detectPitch (tone.data(), (int) tone.size(), rate), 0.0) << rate;
    }
}

TEST (WaveletPitchTracker, ArrayWindowFollowsTheRateAndShortArraysGiveNoPitch)
{
    // The window grows with the rate to cover a similar time: 4096 at 48000 and 8192 at 96000 are
    // both about 85 ms. A rate with no usable window gives 0.
    struct Case { double rate; int window; };
    const Case cases[] = { { 44100.0, 4096 }, { 48000.0, 4096 }, { 96000.0, 8192 }, { 3000000.0, 0 }, { 10.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (WaveletPitchTracker::getWindowSizeForSampleRate (c.rate), c.window) << c.rate;

    const auto tone = makeTone (Shape::sine, 441.0, 44100.0, 4096);
    WaveletPitchTracker tracker;
    // The array holds exactly one window of 4096 samples, and that is still too short for the
    // array form.
    EXPECT_EQ (tracker.detectPitch (tone.data(), 4096, 44100.0), 0.0);
    EXPECT_EQ (tracker.detectPitch (tone.data(), 4096, 3000000.0), 0.0);
}

TEST (WaveletPitchTracker, TrackingKeepsThePreviousPitchThroughAGapAndCorrectsOctaveJumps)
{
    const auto low = makeTone (Shape::sine, 441.0, 44100.0, 4096);
    const auto high = makeTone (Shape::sine, 882.0, 44100.0, 4096);
    const std::vector<float> silence (4096, 0.0f);

    WaveletPitchTracker tracker;

    // Each estimate that agrees with the one before raises the confidence by one.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (tracker.computePitch (low.data(), 0, 4096), 441.0, 4.41);

    EXPECT_EQ (tracker.getConfidence(), 3);

    // Confident at 441 Hz, an estimate an octave up is folded back.
    EXPECT_NEAR (tracker.computePitch (high.data(), 0, 4096), 441.0, 4.41);
    // The folded estimate neither raises nor lowers the confidence, so the gap below starts from
    // 3.
    EXPECT_EQ (tracker.getConfidence(), 3);

    // A gap keeps the previous pitch while the confidence lasts, then forgets it.
    for (int expectedConfidence = 2; expectedConfidence >= 0; --expectedConfidence)
    {
        // The confidence goes 2, 1, 0. The pitch is still returned at 2 and 1, and the step that
        // reaches 0 already returns 0.
        const auto p = tracker.computePitch (silence.data(), 0, 4096);
        EXPECT_EQ (tracker.getConfidence(), expectedConfidence);
        EXPECT_EQ (p > 0.0, expectedConfidence >= 1);
    }

    EXPECT_EQ (tracker.computePitch (silence.data(), 0, 4096), 0.0);
    // -1 marks that no previous pitch is known, which differs from the 0 returned for no pitch.
    EXPECT_EQ (tracker.getPreviousPitch(), -1.0);

    // The same tone was folded to 441 Hz before. With nothing remembered it is taken as it is and
    // starts the confidence at 1.
    EXPECT_NEAR (tracker.computePitch (high.data(), 0, 4096), 882.0, 8.82);
    EXPECT_EQ (tracker.getConfidence(), 1);
}

} // namespace
} // namespace orvo
