#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** Static FFT helpers shared by the spectrogram, the script FFT object and the analyser nodes:
    window functions, the logarithmic frequency axis, complex, phase and magnitude spectra and
    spectrum scaling. Spectra hold interleaved (real, imaginary) pairs as JUCE's FFT writes them.
*/
struct SpectralTools
{
    /** The window functions; the values are stored and edited as numbers, so any int may arrive. */
    enum WindowType : int
    {
        Rectangle = 0,
        Triangle,
        Hamming,
        Hann,
        BlackmanHarris,
        Kaiser,
        FlatTop,
        numWindowTypes
    };

    static constexpr float kaiserBeta = 15.0f;

    static juce::Array<WindowType> listWindowTypes();

    /** The display name of a window type; empty for values outside the list. */
    static juce::String getWindowTypeName (WindowType type);

    /** Multiplies a block with the window; an unknown type zeroes the block. */
    static void multiplyWithWindow (WindowType type, float* data, int numSamples, bool normalise);

    /** Windows the first half of the channel (the second half is the FFT's work space). */
    static void multiplyWithWindow (WindowType type, juce::AudioSampleBuffer& buffer, bool normalise, int channel = 0);

    /** The frequency at x on a logarithmic axis from 20 Hz to 20 kHz with 2.5 px margins. */
    static float getFrequencyForLogX (float x, float width);

    /** The inverse of getFrequencyForLogX(). */
    static float getLogXForFrequency (float frequency, float width);

    /** Builds interleaved (real, imaginary) pairs from phases and magnitudes. */
    static void buildComplexSpectrum (const juce::AudioSampleBuffer& phases, const juce::AudioSampleBuffer& magnitudes,
                                      juce::AudioSampleBuffer& output, int channel = 0);

    static void computePhaseSpectrum (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int channel = 0);
    static void computeMagnitudeSpectrum (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int channel = 0);

    /** Scales an FFT magnitude spectrum to amplitudes (optionally in decibels, floor -100 dB), or
        back with the inverse flag. */
    static void scaleSpectrum (juce::AudioSampleBuffer& buffer, bool toDecibels, bool inverse, int channel = 0);
};

} // namespace orvo
