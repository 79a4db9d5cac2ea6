#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo
{

//==============================================================================
/** Up to 16 resonant peak filters tuned to a root frequency and its harmonics, run in series
    on one channel. The harmonic filter effects own one bank per voice (or one in all for the
    monophonic form), retune it at each note start and set the band gains per sub-block.

    Each band is the bell response of a trapezoidal state-variable filter. Bands above 40 % of
    the sample rate are left out, so a higher note uses fewer bands.

    Tuning and gain changes are cheap enough for the audio thread; nothing allocates.
*/
class HarmonicPeakBank
{
public:
    static constexpr int maxBands = 16;

    /** No band lies above this fraction of the sample rate. */
    static constexpr double highestHarmonicRatio = 0.4;

    /** A band is never tuned above this fraction of the sample rate: past the Nyquist
        frequency the prewarped g turns negative and the band unstable.
    */
    static constexpr double highestBandRatio = 0.49;

    /** One peak band: single-precision coefficients and state. */
    struct Band
    {
        /** Sets the gain in decibels; an unchanged value only clears the changed flag. */
        void setGain (float gainInDecibels) noexcept;

        /** Recomputes the damping and the coefficients from g, Q and the stored amplitude. */
        void updateCoefficients() noexcept;

        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, m1 = 0.0f;
        float amplitude = 1.0f, sqrtAmplitude = 1.0f;
        float s1 = 0.0f, s2 = 0.0f;
        float g = 0.0f, k = 1.0f;
        double q = 1.0;
        float gainDb = 0.0f;
        bool changed = false;
    };

    /** 16 bands at 0 dB (no effect), Q 1. */
    HarmonicPeakBank();

    //==============================================================================
    void setSampleRate (double newSampleRate) noexcept      { sampleRate = newSampleRate; }

    /** Takes effect at the next setBaseFrequency(). */
    void setQ (double newQ) noexcept                        { q = newQ; }

    /** Sets the configured and the active band count, limited to 1 ... 16, and clears the
        states of those bands.
    */
    void setNumBands (int newNumBands) noexcept;

    /** Clears the states of the active bands, then tunes band i to f0 * (i + 1). The active
        count is the configured one, or fewer so that no band lies above 40 % of the sample
        rate (at least one band). A root of 0 Hz or less counts as very high: one band.
    */
    void setBaseFrequency (double newRootFrequency) noexcept;

    /** The gain of a band in decibels; an index outside the bands is ignored. */
    void setGain (int bandIndex, float gainInDecibels) noexcept;

    /** Clears the integrator states of the active bands. */
    void clearStates() noexcept;

    //==============================================================================
    /** Runs the left channel of the range through the active bands in series and writes the
        result to the first two channels; the right input is not read. Audio thread.
    */
    void process (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;

    //==============================================================================
    int getNumBands() const noexcept                        { return numBands; }
    int getNumActiveBands() const noexcept                  { return numActiveBands; }
    double getQ() const noexcept                            { return q; }
    double getSampleRate() const noexcept                   { return sampleRate; }
    double getBaseFrequency() const noexcept                { return rootFrequency; }
    const Band& getBand (int index) const noexcept          { return bands[(size_t) index]; }

private:
    int numBands = maxBands;
    int numActiveBands = maxBands;
    double q = 1.0;
    double sampleRate = 44100.0;
    double rootFrequency = 0.0;
    std::array<Band, maxBands> bands;

    JUCE_LEAK_DETECTOR (HarmonicPeakBank)
};

} // namespace orvo
