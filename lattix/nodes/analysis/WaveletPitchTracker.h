#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** A time-domain pitch estimator for monophonic material: the extrema of the signal are found
    at successive halvings of its rate, and the most frequent distance between neighbouring
    extrema, once two levels agree, is the period. A small tracking state smooths successive
    estimates and corrects octave jumps.

    The core computes as if the material were sampled at 44100 Hz; the detectPitch forms
    rescale to the real rate. Used by the loop player's root detection, the wavetable
    resynthesis and buffer scripts. Allocates its working memory per call: never on the
    audio thread.
*/
class WaveletPitchTracker
{
public:
    static constexpr double referenceSampleRate = 44100.0;
    static constexpr double maxFrequency = 3000.0;
    static constexpr double amplitudeThresholdRatio = 0.75;
    static constexpr int maxLevels = 6;

    /** The single-precision 0.2 widened to double. */
    static constexpr double relativeTolerance = (double) 0.2f;

    static constexpr int maxConfidence = 5;

    WaveletPitchTracker() = default;

    /** The raw pitch in Hz (at 44100 Hz) of the largest power-of-two run of samples from the
        start, 0 when none is found.
    */
    static double computeWaveletPitch (const float* samples, int startIndex, int numSamples);

    /** computeWaveletPitch passed through the tracking step; 0 for none. */
    double computePitch (const float* samples, int startIndex, int numSamples);

    /** The median pitch in Hz of half-overlapping windows over the whole array (for longer
        material such as a file). 0 when the array is no longer than one window, and for rates
        whose window can't be computed (above 44100 * 50 Hz or below about 17 Hz).
    */
    double detectPitch (const float* samples, int numSamples, double sampleRate);

    /** The pitch in Hz of one range, two channels averaged first; the tracking state starts
        afresh. 0 for an empty range or a rate of 0 or less, or one that is infinite or no number.
    */
    double detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate);

    /** Forgets the previous pitch and the confidence. */
    void reset() noexcept;

    /** The window of the array form at the rate, or 0 when none can be computed. */
    static int getWindowSizeForSampleRate (double sampleRate) noexcept;

    double getPreviousPitch() const noexcept    { return previousPitch; }
    int getConfidence() const noexcept          { return confidence; }

private:
    double track (double rawPitch) noexcept;

    double previousPitch = -1.0;
    int confidence = -1;

    JUCE_LEAK_DETECTOR (WaveletPitchTracker)
};

/** The frequency in Hz of a range of the buffer (two channels averaged): the engine's pitch
    detector, installed into VariantBuffer where the product starts.
*/
double detectPitchOfRange (juce::AudioSampleBuffer& buffer, int startSample, int numSamples, double sampleRate);

} // namespace orvo
