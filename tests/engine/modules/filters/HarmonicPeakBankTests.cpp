#include "engine/modules/filters/HarmonicPeakBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace orvo
{
namespace harmonic_peak_bank_tests
{
using Complex = std::complex<double>;

constexpr double sampleRate = 44100.0;

/** The bell response of one band at f, from its design (not from its coefficients). */
Complex designResponse (double f, double centre, double gainDb, double q)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto k = 1.0 / (a * q);
    const auto w = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                 / std::tan (juce::MathConstants<double>::pi * centre / sampleRate);
    const Complex s (0.0, w);
    return 1.0 + (a * a - 1.0) * k * s / (s * s + k * s + 1.0);
}

/** The magnitude of the impulse response at f, in dB. */
double measuredDb (const std::vector<float>& impulseResponse, double f)
{
    Complex sum;

    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) n / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}

TEST (HarmonicPeakBank, MeasuredResponseAtEachHarmonicMatchesThePeakDesign)
{
    constexpr double root = 440.0, q = 12.0;
    const float gains[] = { 6.0f, -6.0f, 12.0f, 0.0f, -12.0f, 3.0f, 9.0f, -3.0f };

    HarmonicPeakBank bank;
    bank.setSampleRate (sampleRate);
    bank.setQ (q);
    bank.setNumBands (8);
    bank.setBaseFrequency (root);

    for (int i = 0; i < 8; ++i)
        bank.setGain (i, gains[i]);

    juce::AudioSampleBuffer buffer (2, (int) sampleRate);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    bank.process (buffer, 0, buffer.getNumSamples());

    const std::vector<float> ir (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());

    // Each harmonic and the points halfway between them.
    for (double multiple = 1.0; multiple <= 8.5; multiple += 0.5)
    {
        const auto f = root * multiple;
        Complex expected (1.0, 0.0);

        for (int i = 0; i < 8; ++i)
            expected *= designResponse (f, root * (i + 1), gains[i], q);

        EXPECT_NEAR (measuredDb (ir, f), 20.0 * std::log10 (std::abs (expected)), 0.1) << f << " Hz";
    }

    EXPECT_NEAR (measuredDb (ir, root * 3.0), 12.0, 0.3) << "the third harmonic carries its own gain";

    for (int n = 0; n < buffer.getNumSamples(); ++n)
        ASSERT_EQ (buffer.getSample (1, n), buffer.getSample (0, n)) << "the right output is the left one";
}

TEST (HarmonicPeakBank, HarmonicsStopBelowFortyPercentOfTheSampleRate)
{
    struct Case { double root; int configured; int expectedActive; };

    const Case cases[] = {
        { 440.0,    16, 16 },   // 40.1 harmonics fit: limited to 16
        { 2000.0,   16, 9 },    // 17640 / 2000 = 8.82
        { 7056.0,   16, 2 },    // exactly 2.5: halves go to the even neighbour
        { 5040.0,   16, 4 },    // exactly 3.5
        { 40000.0,  16, 1 },    // above 40 %: still one band
        { 0.0,      16, 1 },    // no root at all
        { 440.0,    4,  4 },    // the configured count limits low notes
        { 2000.0,   4,  4 },
    };

    for (const auto& c : cases)
    {
        HarmonicPeakBank bank;
        bank.setSampleRate (sampleRate);
        bank.setNumBands (c.configured);
        bank.setBaseFrequency (c.root);

        EXPECT_EQ (bank.getNumActiveBands(), c.expectedActive) << c.root << " Hz, " << c.configured << " bands";
    }
}

TEST (HarmonicPeakBank, BandsAtZeroDecibelsPassTheLeftInputToBothChannels)
{
    HarmonicPeakBank bank;
    bank.setSampleRate (sampleRate);
    bank.setQ (12.0);
    bank.setBaseFrequency (220.0);

    juce::AudioSampleBuffer buffer (2, 256);
    juce::Random random (7);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 256; ++n)
            buffer.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

    juce::AudioSampleBuffer input (buffer);
    bank.process (buffer, 0, 256);

    for (int n = 0; n < 256; ++n)
    {
        ASSERT_FLOAT_EQ (buffer.getSample (0, n), input.getSample (0, n));
        ASSERT_FLOAT_EQ (buffer.getSample (1, n), input.getSample (0, n));
    }
}

TEST (HarmonicPeakBank, AnUnchangedGainKeepsTheCoefficientsAndClearsTheChangedFlag)
{
    HarmonicPeakBank bank;
    bank.setSampleRate (sampleRate);
    bank.setBaseFrequency (440.0);

    bank.setGain (0, 6.0f);
    const auto first = bank.getBand (0);
    EXPECT_TRUE (first.changed);
    EXPECT_FLOAT_EQ (first.amplitude, std::pow (10.0f, 6.0f / 40.0f));

    bank.setGain (0, 6.0f);
    const auto& second = bank.getBand (0);
    EXPECT_FALSE (second.changed);
    EXPECT_EQ (second.m1, first.m1);
    EXPECT_EQ (second.a1, first.a1);
}

TEST (HarmonicPeakBank, RootsAtAndAboveHalfTheSampleRateStayStable)
{
    // Notes high up with a transpose reach past the Nyquist frequency, and at 0.26 of the
    // sample rate the rounded count keeps a second band at 0.52: no band may blow up.
    const double roots[] = { 0.26 * sampleRate, 0.45 * sampleRate, 0.5 * sampleRate, 0.6 * sampleRate, 0.99 * sampleRate, 1.5 * sampleRate };

    for (auto root : roots)
    {
        for (auto gainDb : { -24.0f, 24.0f })
        {
            HarmonicPeakBank bank;
            bank.setSampleRate (sampleRate);
            bank.setQ (12.0);
            bank.setBaseFrequency (root);

            for (int band = 0; band < bank.getNumActiveBands(); ++band)
                bank.setGain (band, gainDb);

            juce::AudioSampleBuffer buffer (2, 44100);
            juce::Random random (3);

            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (0, n, random.nextFloat() * 2.0f - 1.0f);

            bank.process (buffer, 0, buffer.getNumSamples());

            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_TRUE (std::abs (buffer.getSample (0, n)) < 100.0f)
                    << root << " Hz, " << gainDb << " dB, sample " << n << ": " << buffer.getSample (0, n);
        }
    }
}

TEST (HarmonicPeakBank, ANewRootStartsEveryBandItUsesFromSilence)
{
    HarmonicPeakBank bank;
    bank.setSampleRate (sampleRate);
    bank.setQ (12.0);

    // A low note rings all 16 bands, a high one leaves only the first in use ...
    bank.setBaseFrequency (110.0);

    for (int band = 0; band < HarmonicPeakBank::maxBands; ++band)
        bank.setGain (band, 12.0f);

    juce::AudioSampleBuffer buffer (2, 512);
    juce::Random random (4);

    for (int n = 0; n < 512; ++n)
        buffer.setSample (0, n, random.nextFloat() * 2.0f - 1.0f);

    bank.process (buffer, 0, 512);
    bank.setBaseFrequency (12000.0);
    ASSERT_EQ (bank.getNumActiveBands(), 1);

    // ... so that the next low note must not hear the rest of the first one's ringing.
    bank.setBaseFrequency (110.0);
    buffer.clear();
    bank.process (buffer, 0, 512);

    EXPECT_EQ (buffer.getMagnitude (0, 0, 512), 0.0f);
}

} // namespace harmonic_peak_bank_tests
} // namespace orvo
