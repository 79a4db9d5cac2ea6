/*
 * Turns gain, Q and root frequency into filter coefficients and runs the bands one after another.
 * Gain changes and retuning both end in updateCoefficients(), whose results process() reads for
 * each sample. There is no lock in here, so callers must keep changes from overlapping with
 * process().
 */
#include "engine/modules/filters/HarmonicPeakBank.h"

#include <cmath>

namespace orvo
{

void HarmonicPeakBank::Band::setGain (float gainInDecibels) noexcept
{
    if (gainInDecibels == gainDb)
    {
        changed = false;
        return;
    }

    changed = true;
    gainDb = gainInDecibels;
    // Dividing by 40 gives the square root of the linear gain: 12 dB becomes about 2, and its
    // square, about 4, is the boost at the band's centre.
    amplitude = std::pow (10.0f, gainInDecibels / 40.0f);
    sqrtAmplitude = std::sqrt (amplitude);
    updateCoefficients();
}

void HarmonicPeakBank::Band::updateCoefficients() noexcept
{
    // Q must be above 0, as it divides here. At 0 dB the amplitude is 1, so m1 becomes 0 and the
    // band adds nothing.
    k = 1.0f / (amplitude * (float) q);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    m1 = (amplitude * amplitude - 1.0f) * k;
}

//==============================================================================
HarmonicPeakBank::HarmonicPeakBank()
{
    for (auto& b : bands)
    {
        b.q = q;
        b.updateCoefficients();
    }

    clearStates();
}

void HarmonicPeakBank::setNumBands (int newNumBands) noexcept
{
    numBands = juce::jlimit (1, maxBands, newNumBands);
    // Set before clearStates(), which covers only active bands, so bands joining after a rise from
    // 4 to 8 start from silence too.
    numActiveBands = numBands;
    clearStates();
}

void HarmonicPeakBank::setBaseFrequency (double newRootFrequency) noexcept
{
    // Clearing before the recount also resets bands that are about to drop out, so they are silent
    // when a lower note brings them back.
    clearStates();
    rootFrequency = newRootFrequency;

    auto ratio = rootFrequency > 0.0 ? highestHarmonicRatio * sampleRate / rootFrequency : 1.0;

    // Checked as a double first: a huge or NaN ratio must not reach the integer conversion.
    if (! (ratio >= 1.0))
        ratio = 1.0;

    // At 44100 Hz a 2000 Hz root gives a ratio of 8.82, rounded to 9 bands; a 100 Hz root gives
    // 176.4, cut to 16.
    const auto harmonics = (int) std::nearbyint (juce::jmin (ratio, (double) maxBands));
    numActiveBands = juce::jmin (numBands, juce::jlimit (1, maxBands, harmonics));

    for (int i = 0; i < numActiveBands; ++i)
    {
        auto& b = bands[(size_t) i];
        // A root past the Nyquist frequency (a high note transposed), or the rounded count
        // keeping a band just above it, must not reach the tangent's other branch.
        const auto f = juce::jmin (rootFrequency * (double) (i + 1), highestBandRatio * sampleRate);
        b.g = std::tan (juce::MathConstants<float>::pi * (float) (f / sampleRate));
        b.q = q;
        b.updateCoefficients();
    }
}

void HarmonicPeakBank::setGain (int bandIndex, float gainInDecibels) noexcept
{
    // Checked against maxBands rather than the active count, so an inactive band keeps its gain
    // for the next note that uses it.
    if (juce::isPositiveAndBelow (bandIndex, maxBands))
        bands[(size_t) bandIndex].setGain (gainInDecibels);
}

void HarmonicPeakBank::clearStates() noexcept
{
    for (int i = 0; i < numActiveBands; ++i)
    {
        bands[(size_t) i].s1 = 0.0f;
        bands[(size_t) i].s2 = 0.0f;
    }
}

//==============================================================================
void HarmonicPeakBank::process (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        auto x = left[n];

        for (int i = 0; i < numActiveBands; ++i)
        {
            auto& b = bands[(size_t) i];
            const auto d = x - b.s2;
            const auto band = b.a1 * b.s1 + b.a2 * d;
            const auto low = b.s2 + b.a2 * b.s1 + b.a3 * d;
            b.s1 = 2.0f * band - b.s1;
            b.s2 = 2.0f * low - b.s2;
            // The boosted band signal is added to x, which is the next band's input, so the gains
            // of overlapping bands multiply.
            x += b.m1 * band;
        }

        left[n] = x;

        if (right != nullptr)
            right[n] = x;
    }

    for (int i = 0; i < numActiveBands; ++i)
    {
        // Decaying states would otherwise shrink into denormal numbers, which can slow the loop
        // down heavily on Intel processors.
        JUCE_SNAP_TO_ZERO (bands[(size_t) i].s1);
        JUCE_SNAP_TO_ZERO (bands[(size_t) i].s2);
    }

    buffer.setNotClear();
}

} // namespace orvo
