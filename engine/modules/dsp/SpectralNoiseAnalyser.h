#pragma once

#include <juce_dsp/juce_dsp.h>

#include <utility>
#include <vector>

namespace orvo
{

/** The settings of a SpectralNoiseAnalyser, under the names the resynthesis and the noise
    grain player give them.
*/
struct SpectralNoiseSettings
{
    /** The order of the long transform that finds the stationary partials. */
    int slowFFTOrder = 13;

    /** The order of the short transform: each noise slice is 2^fastFFTOrder samples long. */
    int fastFFTOrder = 11;

    /** The width in Hz of the neighbourhood a bin is compared with. */
    double freqResolution = 500.0;

    /** The time in seconds over which a partial must last to count as stationary. */
    double timeResolution = 0.2;

    bool calculateTransients = true;
    std::pair<double, double> slowTransientTreshold { 0.8, 0.7 };
    std::pair<double, double> fastTransientTreshold { 0.85, 0.75 };
};

//==============================================================================
/** Splits audio into its residual noise, cut into slices of the short transform's length.

    Each slice is one frame of the input with its tonal bins (those standing well above the
    mean of their neighbourhood of freqResolution Hz) lowered to that mean, so that what is
    left is the noise floor the frame sits on. The noise grain player plays the slices as
    grains; the wavetable resynthesis takes the first as the denoised signal. Allocates: never
    on the audio thread.
*/
class SpectralNoiseAnalyser
{
public:
    using SliceList = std::vector<juce::AudioSampleBuffer>;

    /** How far above the neighbourhood's mean magnitude a bin counts as tonal. */
    static constexpr float tonalFactor = 2.0f;

    SpectralNoiseAnalyser (double sampleRate, const SpectralNoiseSettings& settings);

    /** Analyses the audio into slices of 2^fastFFTOrder samples and as many channels: one per
        whole frame, one zero-padded frame for audio shorter than a frame, none for no audio.
    */
    void process (const juce::AudioSampleBuffer& audio, SliceList& slices);

    int getSliceLength() const noexcept     { return sliceLength; }

private:
    void removeTonalBins (float* frame) const;

    double sampleRate;
    SpectralNoiseSettings settings;
    int sliceLength;
    juce::dsp::FFT fft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralNoiseAnalyser)
};

} // namespace orvo
