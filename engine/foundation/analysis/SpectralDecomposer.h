#pragma once

#include "engine/foundation/analysis/ProgressReporter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace orvo
{

/** Splits a multichannel buffer into a tonal, a transient and a noise part that add up to
    the input.

    A short-time FFT with a long window separates stable partials from the rest; an optional
    second one with a short window splits that rest into short broadband events and noise.
    Each stage smooths its magnitude spectrogram with running medians along time (sustained
    partials survive) and along frequency (broadband clicks survive) and turns the ratio of
    the two into three soft masks. Offline only: the wavetable resynthesis, the script
    buffers and the noise-grain node build one decomposer per buffer, process it once and
    read the parts.
*/
class SpectralDecomposer
{
public:
    /** The three parts, as indexes of getComponent(). */
    enum Component
    {
        Tonal = 0,
        Transient,
        Noise,
        numComponents
    };

    //==============================================================================
    /** The upper and lower mask threshold of one stage (upper >= lower, both 0..1). */
    struct Thresholds
    {
        double upper, lower;
    };

    /** The analysis settings, stored as a JSON object by scripts and nodes. */
    struct Settings
    {
        static constexpr int minFFTOrder = 5;
        static constexpr int maxFFTOrder = 15;

        /** Settings from a JSON object: missing keys keep their defaults, orders and
            thresholds are clamped, and a threshold pair is always stored upper first.
        */
        static Settings fromVar (const juce::var& object);

        /** The JSON form that fromVar() reads back. */
        juce::var toVar() const;

        /** These settings with the orders and thresholds clamped into their ranges. */
        Settings withClampedRanges() const;

        int slowFFTOrder = 13;
        int fastFFTOrder = 9;
        double freqResolution = 500.0;      // Hz
        double timeResolution = 0.2;        // seconds
        bool calculateTransients = true;
        Thresholds slowThresholds { 0.8, 0.7 };
        Thresholds fastThresholds { 0.85, 0.75 };
    };

    //==============================================================================
    /** One short-time FFT stage: analysis into stored spectra, median-filtered magnitudes,
        soft masks, and the overlap-add resynthesis of a mask.
    */
    class Stft
    {
    public:
        Stft (int fftOrder, double sampleRate);

        int getSize() const noexcept            { return size; }
        int getHopSize() const noexcept         { return hopSize; }
        int getNumBins() const noexcept         { return numBins; }
        int getNumFrames() const noexcept       { return numFrames; }

        /** The median window across frames, in frames (always odd). */
        int getTimeMedianLength (double timeResolution) const noexcept;

        /** The median window across bins, in bins (always odd). */
        int getFrequencyMedianLength (double freqResolution) const noexcept;

        /** Windows and transforms every full frame of the samples and keeps the spectra. */
        void analyse (const float* samples, int numSamples);

        /** Median-filters the magnitudes and derives the three masks from their ratio. */
        void computeMasks (Thresholds thresholds, double freqResolution, double timeResolution);

        /** Adds the part that one mask keeps to output (the analysed length). With a grain
            list, each frame's part is also written, without overlap, into grain j's channel;
            the grains are appended while channel 0 is processed.
        */
        void resynthesise (Component mask, float* output,
                           std::vector<juce::AudioSampleBuffer>* grains = nullptr,
                           int channel = 0, int numChannels = 1);

        /** The soft mask curve: 1 from upper on, 0 below lower, a sine-squared ramp between. */
        static float getSoftMaskValue (double v, double upper, double lower) noexcept;

    private:
        void applyMedianFilters (double freqResolution, double timeResolution);
        void computeRatio();
        void computeSoftMasks (double upper, double lower);

        using Complex = std::complex<float>;

        juce::dsp::FFT fft;
        const int size, hopSize, numBins;
        const double sampleRate;
        int numFrames = 0;

        std::vector<float> window;
        std::vector<Complex> fftInput, fftOutput;
        std::vector<Complex> spectra;                       // frames x size
        std::vector<float> timeSmoothed, frequencySmoothed; // frames x bins (H and P)
        std::vector<float> ratio;                           // frames x bins
        std::array<std::vector<float>, numComponents> masks; // frames x size

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stft)
    };

    //==============================================================================
    SpectralDecomposer (double sampleRate, const Settings& settings);
    ~SpectralDecomposer();

    /** Computes the three parts of the input (any number of channels and samples). */
    void process (const juce::AudioSampleBuffer& input);

    /** The part at an index of Component: the input's channels, getPaddedLength() samples;
        the first samples of the input's length add up to the input.
    */
    const juce::AudioSampleBuffer& getComponent (int index) const;

    /** The length the parts have for an input: whole slow frames around the input, with one
        slow hop of room before it.
    */
    int getPaddedLength (const juce::AudioSampleBuffer& input) const noexcept;

    /** One buffer (input channels x fast FFT size) per frame of the fast stage, holding that
        frame's noise; empty when transients are not calculated.
    */
    const std::vector<juce::AudioSampleBuffer>& getNoiseGrains() const noexcept     { return noiseGrains; }

    const Settings& getSettings() const noexcept        { return settings; }

    void setProgressReporter (ProgressReporter::Ptr newReporter);

private:
    const Settings settings;
    Stft slowStage, fastStage;
    std::vector<float> gains;
    std::vector<juce::AudioSampleBuffer> noiseGrains;
    juce::AudioSampleBuffer workBuffer, lastInput;
    std::array<juce::AudioSampleBuffer, numComponents> outputs;
    ProgressReporter::Ptr progressReporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralDecomposer)
};

} // namespace orvo
