/*
 * Synthetic signals with known content are split into a tonal, a transient and a noise part, and
 * the parts are checked against the input they came from. Settings are tested first, as JSON and
 * as a struct, because their clamped values fix the frame sizes, hops and median lengths used
 * later. The central rule is that the three parts add up to the input sample by sample, over a
 * length padded to whole slow frames. Processing replaces the parts and the noise grains held by
 * the decomposer, so the tests read them after process has run.
 */
#include "engine/foundation/analysis/SpectralDecomposer.h"

#include <gtest/gtest.h>

#include <cmath>

using orvo::SpectralDecomposer;

namespace
{
    constexpr double sampleRate = 44100.0;

    // Mixes one ingredient for each part: a sine for the tonal one, single-sample clicks for the
    // transient one and low noise for the rest. The sine is 440 Hz in the first channel and 880 Hz
    // in the second, so swapped channels would not cancel out.
    juce::AudioSampleBuffer makeMixture (int numChannels, int numSamples)
    {
        juce::AudioSampleBuffer b (numChannels, numSamples);
        // The fixed seed makes each call with the same size return the same samples, so a failure
        // can be repeated.
        juce::Random random (7);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto sine = 0.4f * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (c + 1) * i / sampleRate);
                // Clicks fall at samples 100, 1600, 3100 and so on, away from the very start of
                // the buffer.
                const auto click = (i % 1500 == 100) ? 0.9f : 0.0f;
                b.setSample (c, i, (float) sine + click + 0.05f * (random.nextFloat() - 0.5f));
            }
        }

        return b;
    }

    // Sums squares in double over start to start + num - 1; the caller must keep that range inside
    // the buffer.
    double energy (const juce::AudioSampleBuffer& b, int channel, int start, int num)
    {
        double sum = 0.0;

        for (int i = start; i < start + num; ++i)
            sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

        return sum;
    }

    // Short frames and windows keep the tests fast on short buffers.
    SpectralDecomposer::Settings smallSettings (bool withTransients)
    {
        // Orders are powers of two: 10 gives a slow frame of 1024 samples and 8 a fast frame of
        // 256. With a hop of an eighth of the frame, that makes hops of 128 and 32, the figures
        // used in the length and grain counts below.
        SpectralDecomposer::Settings s;
        s.slowFFTOrder = 10;
        s.fastFFTOrder = 8;
        s.timeResolution = 0.05;
        s.calculateTransients = withTransients;
        return s;
    }
}

//==============================================================================
TEST (SpectralDecomposerSettings, FromVarReadsClampsAndOrdersTheValues)
{
    struct Case
    {
        const char* json;
        int slowOrder, fastOrder;
        double freq, time;
        bool transients;
        double slowUpper, slowLower, fastUpper, fastLower;
    };

    // A missing key keeps its default and an order outside 5 to 15 is clamped to the nearer end. A
    // threshold pair may come in either order, since the larger value becomes the upper one, and
    // its values are clamped to 0 to 1. A list of three, a bare number or a list holding text is
    // ignored as a whole, so the defaults of that pair stay.
    const Case cases[] =
    {
        { "{}",                                        13, 9, 500, 0.2, true, 0.8, 0.7, 0.85, 0.75 },
        { "{\"SlowFFTOrder\": 20, \"FastFFTOrder\": 2}", 15, 5, 500, 0.2, true, 0.8, 0.7, 0.85, 0.75 },
        { "{\"FreqResolution\": 250.5, \"TimeResolution\": 0.05, \"CalculateTransients\": false}",
                                                       13, 9, 250.5, 0.05, false, 0.8, 0.7, 0.85, 0.75 },
        { "{\"SlowTransientTreshold\": [0.6, 0.9]}",   13, 9, 500, 0.2, true, 0.9, 0.6, 0.85, 0.75 },
        { "{\"FastTransientTreshold\": [0.1, 0.2, 0.3]}", 13, 9, 500, 0.2, true, 0.8, 0.7, 0.85, 0.75 },
        { "{\"FastTransientTreshold\": [1.5, -2]}",    13, 9, 500, 0.2, true, 0.8, 0.7, 1.0, 0.0 },
        { "{\"SlowTransientTreshold\": 0.5}",          13, 9, 500, 0.2, true, 0.8, 0.7, 0.85, 0.75 },
        { "{\"SlowTransientTreshold\": [\"a\", 0.5]}", 13, 9, 500, 0.2, true, 0.8, 0.7, 0.85, 0.75 },
    };

    for (const auto& c : cases)
    {
        const auto s = SpectralDecomposer::Settings::fromVar (juce::JSON::parse (c.json));

        EXPECT_EQ (s.slowFFTOrder, c.slowOrder) << c.json;
        EXPECT_EQ (s.fastFFTOrder, c.fastOrder) << c.json;
        EXPECT_DOUBLE_EQ (s.freqResolution, c.freq) << c.json;
        EXPECT_DOUBLE_EQ (s.timeResolution, c.time) << c.json;
        EXPECT_EQ (s.calculateTransients, c.transients) << c.json;
        EXPECT_DOUBLE_EQ (s.slowThresholds.upper, c.slowUpper) << c.json;
        EXPECT_DOUBLE_EQ (s.slowThresholds.lower, c.slowLower) << c.json;
        EXPECT_DOUBLE_EQ (s.fastThresholds.upper, c.fastUpper) << c.json;
        EXPECT_DOUBLE_EQ (s.fastThresholds.lower, c.fastLower) << c.json;
    }
}

TEST (SpectralDecomposerSettings, ToVarWritesEveryKeyAndReadsBack)
{
    SpectralDecomposer::Settings s;
    s.slowFFTOrder = 12;
    s.fastFFTOrder = 7;
    s.freqResolution = 300.0;
    s.timeResolution = 0.1;
    s.calculateTransients = false;
    s.slowThresholds = { 0.9, 0.5 };
    s.fastThresholds = { 0.6, 0.6 };

    const auto v = s.toVar();
    // Comparing the whole text pins the key names, their order and the number format. The round
    // trip below could not notice a key renamed in both directions, but settings stored under the
    // old name would no longer be read.
    EXPECT_EQ (juce::JSON::toString (v, true),
               "{\"SlowFFTOrder\": 12, \"FastFFTOrder\": 7, \"FreqResolution\": 300.0, \"TimeResolution\": 0.1, "
               "\"CalculateTransients\": false, \"SlowTransientTreshold\": [0.9, 0.5], \"FastTransientTreshold\": [0.6, 0.6]}");

    const auto back = SpectralDecomposer::Settings::fromVar (juce::JSON::parse (juce::JSON::toString (v)));
    EXPECT_EQ (back.slowFFTOrder, 12);
    EXPECT_EQ (back.fastFFTOrder, 7);
    EXPECT_FALSE (back.calculateTransients);
    EXPECT_DOUBLE_EQ (back.slowThresholds.lower, 0.5);
    EXPECT_DOUBLE_EQ (back.fastThresholds.upper, 0.6);
}

TEST (SpectralDecomposerSettings, TheDecomposerClampsSettingsItIsGiven)
{
    SpectralDecomposer::Settings s;
    s.slowFFTOrder = 30;
    s.fastFFTOrder = -1;
    // The pair is given upper first, so 0.2 and 0.4 are the wrong way round and have to be
    // swapped. No JSON is involved here, which shows that the constructor does its own clamping
    // and ordering.
    s.slowThresholds = { 0.2, 0.4 };

    SpectralDecomposer d (sampleRate, s);

    EXPECT_EQ (d.getSettings().slowFFTOrder, 15);
    EXPECT_EQ (d.getSettings().fastFFTOrder, 5);
    EXPECT_DOUBLE_EQ (d.getSettings().slowThresholds.upper, 0.4);
}

//==============================================================================
TEST (SpectralDecomposerStft, MedianWindowsAtTheDefaultsFollowTheResolutions)
{
    const SpectralDecomposer::Settings defaults;
    const SpectralDecomposer::Stft slow (defaults.slowFFTOrder, sampleRate);
    const SpectralDecomposer::Stft fast (defaults.fastFFTOrder, sampleRate);

    EXPECT_EQ (slow.getHopSize(), 1024);
    EXPECT_EQ (slow.getNumBins(), 4097);
    // A median needs a middle element, so lengths go up to the next odd number. Here 0.2 s spans
    // 0.2 * 44100 / 1024 = 8.6 hops, which gives 9, and 500 Hz spans 500 / (44100 / 8192) = 92.9
    // bins, which gives 93.
    EXPECT_EQ (slow.getTimeMedianLength (defaults.timeResolution), 9);
    EXPECT_EQ (slow.getFrequencyMedianLength (defaults.freqResolution), 93);

    EXPECT_EQ (fast.getSize(), 512);
    EXPECT_EQ (fast.getHopSize(), 64);
    // 0.2 * 44100 / 64 is 137.8, and the next odd number is 139, not 138. In the same way 500 Hz
    // covers 5.8 of the wider fast bins and becomes 7.
    EXPECT_EQ (fast.getTimeMedianLength (defaults.timeResolution), 139);
    EXPECT_EQ (fast.getFrequencyMedianLength (defaults.freqResolution), 7);
}

TEST (SpectralDecomposerStft, SoftMaskRampsFromLowerToUpperThreshold)
{
    using Stft = SpectralDecomposer::Stft;

    struct Case { double v, upper, lower; float expected; };

    // Between the thresholds the mask is (v - lower) / (upper - lower), so 0.75 gives 0.05 / 0.1 =
    // 0.5. With equal thresholds that division has no meaning, and a value equal to both must
    // count as passed.
    const Case cases[] =
    {
        { 0.69, 0.8, 0.7, 0.0f },
        { 0.70, 0.8, 0.7, 0.0f },
        { 0.75, 0.8, 0.7, 0.5f },
        { 0.80, 0.8, 0.7, 1.0f },
        { 1.00, 0.8, 0.7, 1.0f },
        { 0.49, 0.5, 0.5, 0.0f },   // equal thresholds: a hard mask
        { 0.50, 0.5, 0.5, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Stft::getSoftMaskValue (c.v, c.upper, c.lower), c.expected, 1.0e-6f) << c.v;
}

//==============================================================================
TEST (SpectralDecomposer, PartsSumToTheInputOverItsLength)
{
    const auto input = makeMixture (2, 4000);

    for (bool withTransients : { true, false })
    {
        SpectralDecomposer d (sampleRate, smallSettings (withTransients));
        d.process (input);

        const auto padded = d.getPaddedLength (input);
        // With the slow frame of 1024 and hop of 128 this is 1024 * (4128 / 1024 + 1) = 1024 * 5 =
        // 5120, the division being an integer one.
        EXPECT_EQ (padded, 1024 * ((4000 + 128) / 1024 + 1));

        for (int part = 0; part < 3; ++part)
        {
            EXPECT_EQ (d.getComponent (part).getNumChannels(), 2);
            EXPECT_EQ (d.getComponent (part).getNumSamples(), padded);
        }

        // Keeps the worst sample of both channels, so one misplaced sample fails the test instead
        // of vanishing in an average.
        float largestError = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                largestError = juce::jmax (largestError, std::abs (input.getSample (c, i)
                                                                   - d.getComponent (SpectralDecomposer::Tonal).getSample (c, i)
                                                                   - d.getComponent (SpectralDecomposer::Transient).getSample (c, i)
                                                                   - d.getComponent (SpectralDecomposer::Noise).getSample (c, i)));

        EXPECT_LT (largestError, 1.0e-5f) << "transients " << withTransients;
    }
}

TEST (SpectralDecomposer, SteadySineGoesToTheTonalPartAndClicksDoNot)
{
    const int length = 6000;
    juce::AudioSampleBuffer sine (1, length), clicks (1, length);
    clicks.clear();

    for (int i = 0; i < length; ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));

    // Clicks at 1000, 3000 and 5000 have an energy of 1 apiece, so the total is 3. The limits
    // below are therefore 0.3 for the tonal part and 1.5 for the transient part.
    for (int i = 1000; i < length; i += 2000)
        clicks.setSample (0, i, 1.0f);

    SpectralDecomposer sineDecomposer (sampleRate, smallSettings (true));
    sineDecomposer.process (sine);

    // Sample by sample, so that a tonal part out of place with the input fails too.
    juce::AudioSampleBuffer tonalError (1, length);
    // The component is padded beyond the input, so just the first 6000 samples are compared.
    tonalError.copyFrom (0, 0, sineDecomposer.getComponent (SpectralDecomposer::Tonal), 0, 0, length);
    tonalError.addFrom (0, 0, sine, 0, 0, length, -1.0f);
    // The first and last 1000 samples are left out, because the sine starts and stops abruptly
    // there and is not steady. The remaining 4000 hold an energy of about 0.125 * 4000 = 500,
    // which allows an error of 25.
    EXPECT_LT (energy (tonalError, 0, 1000, 4000), 0.05 * energy (sine, 0, 1000, 4000));

    SpectralDecomposer clickDecomposer (sampleRate, smallSettings (true));
    clickDecomposer.process (clicks);

    const auto clickTotal = energy (clicks, 0, 0, length);
    EXPECT_LT (energy (clickDecomposer.getComponent (SpectralDecomposer::Tonal), 0, 0, length), 0.1 * clickTotal);
    EXPECT_GT (energy (clickDecomposer.getComponent (SpectralDecomposer::Transient), 0, 0, length), 0.5 * clickTotal);
}

TEST (SpectralDecomposer, WithoutTransientsTheTransientPartIsSilentAndNoGrainsAreMade)
{
    const auto input = makeMixture (1, 3000);
    SpectralDecomposer d (sampleRate, smallSettings (false));
    d.process (input);

    const auto& transient = d.getComponent (SpectralDecomposer::Transient);
    EXPECT_EQ (transient.getMagnitude (0, 0, transient.getNumSamples()), 0.0f);
    // The noise part must still carry signal, otherwise a decomposer that did nothing at all would
    // pass the silence check above.
    EXPECT_GT (d.getComponent (SpectralDecomposer::Noise).getMagnitude (0, 0, 3000), 0.0f);
    EXPECT_TRUE (d.getNoiseGrains().empty());
}

TEST (SpectralDecomposer, SilentInputGivesSilentParts)
{
    juce::AudioSampleBuffer silence (2, 2000);
    silence.clear();

    SpectralDecomposer d (sampleRate, smallSettings (true));
    d.process (silence);

    for (int part = 0; part < 3; ++part)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (d.getComponent (part).getMagnitude (c, 0, d.getComponent (part).getNumSamples()), 0.0f);
}

TEST (SpectralDecomposer, NoiseGrainsCoverEveryFastFrameOfEveryChannel)
{
    const auto input = makeMixture (2, 2500);
    SpectralDecomposer d (sampleRate, smallSettings (true));

    for (int run = 0; run < 2; ++run)   // a second run must not keep the first run's grains
    {
        d.process (input);

        const auto padded = d.getPaddedLength (input);
        const auto& grains = d.getNoiseGrains();

        // 2500 samples are padded to 3072, so there are (3072 - 256) / 32 + 1 = 89 frames. Grains
        // are counted by frame and not by channel, as each one holds both channels.
        ASSERT_EQ ((int) grains.size(), (padded - 256) / 32 + 1);

        for (const auto& g : grains)
        {
            EXPECT_EQ (g.getNumChannels(), 2);
            EXPECT_EQ (g.getNumSamples(), 256);
        }

        // A grain from the middle lies well inside the signal, whereas the last ones cover padding
        // and may be silent.
        const auto& middle = grains[grains.size() / 2];
        EXPECT_GT (middle.getMagnitude (0, 0, 256), 0.0f);
        EXPECT_GT (middle.getMagnitude (1, 0, 256), 0.0f);
    }
}

TEST (SpectralDecomposer, InputShorterThanTheSlowFrameIsPaddedToOneFrame)
{
    juce::AudioSampleBuffer input (1, 100);

    for (int i = 0; i < 100; ++i)
        input.setSample (0, i, (float) (i % 7) * 0.1f - 0.3f);

    SpectralDecomposer d (sampleRate, {});
    d.process (input);

    // The default slow order of 13 gives frames of 8192 samples. The 100 samples and the hop of
    // 1024 do not fill one, so the result is a single frame.
    EXPECT_EQ (d.getPaddedLength (input), 8192);
    EXPECT_EQ (d.getComponent (SpectralDecomposer::Tonal).getNumSamples(), 8192);

    for (int i = 0; i < 100; ++i)
    {
        const auto sum = d.getComponent (0).getSample (0, i) + d.getComponent (1).getSample (0, i)
                       + d.getComponent (2).getSample (0, i);
        EXPECT_NEAR (sum, input.getSample (0, i), 1.0e-6f) << i;
    }
}

//==============================================================================
TEST (SpectralDecomposer, ReportsProgressThroughItsSteps)
{
    double progress = -1.0;
    const auto input = makeMixture (2, 1500);

    SpectralDecomposer d (sampleRate, smallSettings (true));
    d.setProgressReporter (new orvo::ProgressReporter (&progress));
    // Within a channel the fast phase is the second half, so its step 2 of 3 gives (2 / 3 + 1) / 2
    // = 5 / 6. The second of two channels turns that into (5 / 6 + 1) / 2 = 11 / 12, so the value
    // rests at about 0.917 and not at 1.
    d.process (input);

    // The last step reported is step 2 of 3 in the fast phase of the second channel.
    EXPECT_NEAR (progress, (((0.0 + 2.0) / 3.0 + 1.0) / 2.0 + 1.0) / 2.0, 1.0e-12);
}
