/*
 * Cuts the audio into back-to-back frames and flattens the spectral peaks of each, so that mainly
 * the noise floor remains. For every channel of a frame, process() runs a forward transform,
 * removeTonalBins() and an inverse transform in one scratch buffer, then copies the result into
 * the slice. The frames are neither windowed nor overlapped, so each slice depends on its own
 * frame alone.
 */
#include "engine/modules/dsp/SpectralNoiseAnalyser.h"

namespace orvo
{

namespace
{
    constexpr int minOrder = 4;
    constexpr int maxOrder = 16;
}

// The order is limited to 4 ... 16, so a slice has 16 to 65536 samples. The copy in settings keeps
// the order as given: use sliceLength instead.
SpectralNoiseAnalyser::SpectralNoiseAnalyser (double newSampleRate, const SpectralNoiseSettings& newSettings)
    : sampleRate (newSampleRate > 0.0 ? newSampleRate : 44100.0),
      settings (newSettings),
      sliceLength (1 << juce::jlimit (minOrder, maxOrder, newSettings.fastFFTOrder)),
      fft (juce::jlimit (minOrder, maxOrder, newSettings.fastFFTOrder))
{
}

void SpectralNoiseAnalyser::process (const juce::AudioSampleBuffer& audio, SliceList& slices)
{
    slices.clear();

    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    // Samples after the last whole frame are dropped: 5000 samples with slices of 2048 give two
    // frames and leave out the last 904.
    const auto numFrames = juce::jmax (1, numSamples / sliceLength);
    std::vector<float> frame ((size_t) (2 * sliceLength));

    slices.reserve ((size_t) numFrames);

    for (int f = 0; f < numFrames; ++f)
    {
        juce::AudioSampleBuffer slice (numChannels, sliceLength);
        const auto start = f * sliceLength;
        const auto available = juce::jmin (sliceLength, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            // The buffer still holds the previous inverse transform, so it is cleared first; this
            // also zero-pads a short frame.
            std::fill (frame.begin(), frame.end(), 0.0f);
            juce::FloatVectorOperations::copy (frame.data(), audio.getReadPointer (c, start), available);

            // One such sample of a damaged file would spread over the whole slice.
            for (int i = 0; i < available; ++i)
                if (! std::isfinite (frame[(size_t) i]))
                    frame[(size_t) i] = 0.0f;

            fft.performRealOnlyForwardTransform (frame.data(), true);
            removeTonalBins (frame.data());
            fft.performRealOnlyInverseTransform (frame.data());

            slice.copyFrom (c, 0, frame.data(), sliceLength);
        }

        slices.push_back (std::move (slice));
    }
}

void SpectralNoiseAnalyser::removeTonalBins (float* frame) const
{
    auto* bins = reinterpret_cast<std::complex<float>*> (frame);
    const auto numBins = sliceLength / 2 + 1;
    const auto binWidth = sampleRate / (double) sliceLength;
    // Half the neighbourhood's width in bins, at least one. At 44.1 kHz with 2048 samples a bin is
    // about 21.5 Hz wide, so 500 Hz gives a radius of 12.
    const auto radius = juce::jmax (1, juce::roundToInt (0.5 * settings.freqResolution / binWidth));

    std::vector<float> magnitudes ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
        magnitudes[(size_t) k] = std::abs (bins[k]);

    // The running sum gives each neighbourhood's mean in one pass.
    std::vector<double> sums ((size_t) numBins + 1, 0.0);

    for (int k = 0; k < numBins; ++k)
        sums[(size_t) k + 1] = sums[(size_t) k] + (double) magnitudes[(size_t) k];

    // The means come from the magnitudes saved above, so lowering one bin doesn't change the
    // verdict on the next. At either end of the spectrum the window shrinks and the division uses
    // its real size.
    for (int k = 0; k < numBins; ++k)
    {
        const auto lo = juce::jmax (0, k - radius);
        const auto hi = juce::jmin (numBins, k + radius + 1);
        const auto mean = (float) ((sums[(size_t) hi] - sums[(size_t) lo]) / (double) (hi - lo));
        const auto m = magnitudes[(size_t) k];

        // The real factor lowers the magnitude to the mean and keeps the phase.
        if (m > tonalFactor * mean && m > 0.0f)
            bins[k] *= mean / m;
    }
}

} // namespace orvo
