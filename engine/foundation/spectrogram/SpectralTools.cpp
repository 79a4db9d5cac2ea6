/*
 * Prepares and converts the data around an FFT: it windows the input, splits interleaved pairs
 * into phases or magnitudes, joins them again and scales magnitudes. The functions share no state,
 * and those that take a buffer work on one channel, returning without a change when it does not
 * exist. Where buffer sizes differ, the conversions stop at the shorter one and leave the rest of
 * the output as it was.
 */
#include "engine/foundation/spectrogram/SpectralTools.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvo
{

namespace
{
    // Stands for silence in scaleSpectrum(): zero becomes this value on the way to decibels, and
    // this value becomes exact zero on the way back.
    constexpr float decibelFloor = -100.0f;

    bool hasChannel (const juce::AudioSampleBuffer& buffer, int channel) noexcept
    {
        return juce::isPositiveAndBelow (channel, buffer.getNumChannels());
    }
}

juce::Array<SpectralTools::WindowType> SpectralTools::listWindowTypes()
{
    return { Rectangle, Triangle, Hamming, Hann, BlackmanHarris, Kaiser, FlatTop };
}

juce::String SpectralTools::getWindowTypeName (WindowType type)
{
    switch (type)
    {
        case Rectangle:       return "Rectangle";
        case Triangle:        return "Triangle";
        case Hamming:         return "Hamming";
        case Hann:            return "Hann";
        case BlackmanHarris:  return "Blackman Harris";
        case Kaiser:          return "Kaiser";
        case FlatTop:         return "FlatTop";
        case numWindowTypes:
        default:              return {};
    }
}

void SpectralTools::multiplyWithWindow (WindowType type, float* data, int numSamples, bool normalise)
{
    using Windowing = juce::dsp::WindowingFunction<float>;

    // A rectangle window is all ones, so the data stays as it is, whatever the normalise flag
    // says.
    if (data == nullptr || numSamples <= 0 || type == Rectangle)
        return;

    Windowing::WindowingMethod method;

    switch (type)
    {
        case Triangle:        method = Windowing::triangular; break;
        case Hamming:         method = Windowing::hamming; break;
        case Hann:            method = Windowing::hann; break;
        case BlackmanHarris:  method = Windowing::blackmanHarris; break;
        case Kaiser:          method = Windowing::kaiser; break;
        case FlatTop:         method = Windowing::flatTop; break;
        case Rectangle:
        case numWindowTypes:
        default:
            juce::FloatVectorOperations::clear (data, numSamples);
            return;
    }

    // The table is allocated and computed on every call. For many blocks of one size it is cheaper
    // to window a block of ones once and multiply with that, as
    // Spectrum2D::computeSpectrumBuffer() does.
    juce::HeapBlock<float> window ((size_t) numSamples);
    Windowing::fillWindowingTables (window.get(), (size_t) numSamples, method, normalise, kaiserBeta);
    juce::FloatVectorOperations::multiply (data, window.get(), numSamples);
}

void SpectralTools::multiplyWithWindow (WindowType type, juce::AudioSampleBuffer& buffer, bool normalise, int channel)
{
    if (! hasChannel (buffer, channel))
        return;

    multiplyWithWindow (type, buffer.getWritePointer (channel), buffer.getNumSamples() / 2, normalise);
    buffer.setNotClear();
}

//==============================================================================
float SpectralTools::getFrequencyForLogX (float x, float width)
{
    // For a width of 1005, x = 2.5 gives 20 Hz, 502.5 about 632 Hz and 1002.5 gives 20 kHz. x is
    // not clamped, so the margins yield frequencies outside that range. The width must be above 5.
    return (float) (20.0 * std::pow (1000.0, ((double) x - 2.5) / ((double) width - 5.0)));
}

float SpectralTools::getLogXForFrequency (float frequency, float width)
{
    // The frequency must be above zero for the logarithm to be finite.
    return (float) (std::log ((double) frequency / 20.0) / std::log (1000.0) * ((double) width - 5.0) + 2.5);
}

//==============================================================================
void SpectralTools::buildComplexSpectrum (const juce::AudioSampleBuffer& phases, const juce::AudioSampleBuffer& magnitudes,
                                          juce::AudioSampleBuffer& output, int channel)
{
    if (! hasChannel (phases, channel) || ! hasChannel (magnitudes, channel) || ! hasChannel (output, channel))
        return;

    // Shorter magnitude or output buffers limit the pairs written, so nothing is touched past an end.
    const auto numBins = juce::jmin (phases.getNumSamples(), magnitudes.getNumSamples(), output.getNumSamples() / 2);
    const auto* phase = phases.getReadPointer (channel);
    const auto* magnitude = magnitudes.getReadPointer (channel);
    auto* out = output.getWritePointer (channel);

    for (int i = 0; i < numBins; ++i)
    {
        // Polar to rectangular form: magnitude 2 at phase 0 becomes the pair (2, 0).
        out[2 * i]     = std::cos (phase[i]) * magnitude[i];
        out[2 * i + 1] = std::sin (phase[i]) * magnitude[i];
    }
}

void SpectralTools::computePhaseSpectrum (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int channel)
{
    if (! hasChannel (input, channel) || ! hasChannel (output, channel))
        return;

    // Two input values make one bin, so 2048 input samples fill at most 1024 output samples.
    const auto numBins = juce::jmin (output.getNumSamples(), input.getNumSamples() / 2);
    const auto* in = input.getReadPointer (channel);
    auto* out = output.getWritePointer (channel);

    // The phase lies between -pi and pi; an empty bin (0, 0) gives 0.
    for (int i = 0; i < numBins; ++i)
        out[i] = std::atan2 (in[2 * i + 1], in[2 * i]);
}

void SpectralTools::computeMagnitudeSpectrum (const juce::AudioSampleBuffer& input, juce::AudioSampleBuffer& output, int channel)
{
    if (! hasChannel (input, channel) || ! hasChannel (output, channel))
        return;

    const auto numBins = juce::jmin (output.getNumSamples(), input.getNumSamples() / 2);
    const auto* in = input.getReadPointer (channel);
    auto* out = output.getWritePointer (channel);

    for (int i = 0; i < numBins; ++i)
        out[i] = std::sqrt (in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1]);
}

void SpectralTools::scaleSpectrum (juce::AudioSampleBuffer& buffer, bool toDecibels, bool inverse, int channel)
{
    const auto size = buffer.getNumSamples();

    if (size == 0 || ! hasChannel (buffer, channel))
        return;

    auto* data = buffer.getWritePointer (channel);

    if (! inverse)
    {
        // The size is divided out before the logarithm: with 1024 values, a magnitude of 512
        // becomes 1.0 and then 0 dB.
        juce::FloatVectorOperations::multiply (data, 2.0f / (float) size, size);

        // The test for a positive value keeps zero away from log10(); NaN fails it as well and
        // ends at the floor.
        if (toDecibels)
            for (int i = 0; i < size; ++i)
                data[i] = data[i] > 0.0f ? juce::jmax (20.0f * std::log10 (data[i]), decibelFloor) : decibelFloor;
    }
    else
    {
        // Here the decibels are undone first, so -20 dB is 0.1 again before the size is multiplied
        // in.
        if (toDecibels)
            for (int i = 0; i < size; ++i)
                data[i] = data[i] > decibelFloor ? std::pow (10.0f, data[i] / 20.0f) : 0.0f;

        juce::FloatVectorOperations::multiply (data, (float) size / 4.0f, size);
    }

    buffer.setNotClear();
}

} // namespace orvo
