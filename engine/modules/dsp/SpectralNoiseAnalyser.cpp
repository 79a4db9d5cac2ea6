#include "engine/modules/dsp/SpectralNoiseAnalyser.h"

namespace orvo
{

namespace
{
    constexpr int minOrder = 4;
    constexpr int maxOrder = 16;

    /** Hann windows a quarter of their length apart add up to a constant. */
    constexpr int minHopsPerFrame = 4;

    /** More frames per frame length than this gain nothing and cost time without end. */
    constexpr int maxHopsPerFrame = 8;

    /** Below this share of the full window sum a sample's overlap-add is not divided further. */
    constexpr float minWindowSum = 1.0e-3f;

    /** Each bin's mean neighbourhood magnitude, from a running sum. */
    std::vector<float> getNeighbourhoodMeans (const std::vector<float>& magnitudes, int radius)
    {
        const auto numBins = (int) magnitudes.size();
        std::vector<double> sums ((size_t) numBins + 1, 0.0);

        for (int k = 0; k < numBins; ++k)
            sums[(size_t) k + 1] = sums[(size_t) k] + (double) magnitudes[(size_t) k];

        std::vector<float> means ((size_t) numBins);

        for (int k = 0; k < numBins; ++k)
        {
            const auto lo = juce::jmax (0, k - radius);
            const auto hi = juce::jmin (numBins, k + radius + 1);
            means[(size_t) k] = (float) ((sums[(size_t) hi] - sums[(size_t) lo]) / (double) (hi - lo));
        }

        return means;
    }
}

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
    const auto radius = juce::jmax (1, juce::roundToInt (0.5 * settings.freqResolution / binWidth));

    std::vector<float> magnitudes ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
        magnitudes[(size_t) k] = std::abs (bins[k]);

    const auto means = getNeighbourhoodMeans (magnitudes, radius);

    for (int k = 0; k < numBins; ++k)
    {
        const auto mean = means[(size_t) k];
        const auto m = magnitudes[(size_t) k];

        if (m > tonalFactor * mean && m > 0.0f)
            bins[k] *= mean / m;
    }
}

juce::AudioSampleBuffer SpectralNoiseAnalyser::removeNoise (const juce::AudioSampleBuffer& audio) const
{
    const auto numChannels = audio.getNumChannels();
    const auto numSamples = audio.getNumSamples();
    juce::AudioSampleBuffer result (numChannels, numSamples);
    result.clear();

    if (numChannels == 0 || numSamples == 0)
        return result;

    const auto order = juce::jlimit (minOrder, maxOrder, settings.slowFFTOrder);
    const auto frameLength = 1 << order;
    const auto requestedHop = settings.timeResolution * sampleRate;
    const auto hop = std::isfinite (requestedHop) ? juce::jlimit (frameLength / maxHopsPerFrame, frameLength / minHopsPerFrame, (int) juce::jlimit (0.0, (double) frameLength, requestedHop))
                                                  : frameLength / minHopsPerFrame;

    juce::dsp::FFT slowFFT (order);
    std::vector<float> window ((size_t) frameLength), frame ((size_t) (2 * frameLength));
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) frameLength,
                                                              juce::dsp::WindowingFunction<float>::hann, false);

    // The frames start one frame before the audio, so that every sample gets the full overlap.
    std::vector<float> windowSums ((size_t) numSamples, 0.0f);
    float fullSum = 0.0f;

    for (int i = 0; i < frameLength; i += hop)
        fullSum += window[(size_t) i] * window[(size_t) i];

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = audio.getReadPointer (c);
        auto* out = result.getWritePointer (c);

        for (int start = hop - frameLength; start < numSamples; start += hop)
        {
            // A thread asked to exit has no use for the rest: long files take seconds.
            if (juce::Thread::currentThreadShouldExit())
                break;

            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int i = 0; i < frameLength; ++i)
            {
                const auto pos = start + i;

                if (juce::isPositiveAndBelow (pos, numSamples) && std::isfinite (in[pos]))
                    frame[(size_t) i] = in[pos] * window[(size_t) i];
            }

            slowFFT.performRealOnlyForwardTransform (frame.data(), true);
            keepTonalBins (frame.data(), frameLength);
            slowFFT.performRealOnlyInverseTransform (frame.data());

            for (int i = 0; i < frameLength; ++i)
            {
                const auto pos = start + i;

                if (juce::isPositiveAndBelow (pos, numSamples))
                {
                    out[pos] += frame[(size_t) i] * window[(size_t) i];

                    if (c == 0)
                        windowSums[(size_t) pos] += window[(size_t) i] * window[(size_t) i];
                }
            }
        }

        for (int i = 0; i < numSamples; ++i)
            out[i] /= juce::jmax (windowSums[(size_t) i], minWindowSum * fullSum);
    }

    return result;
}

void SpectralNoiseAnalyser::keepTonalBins (float* frame, int frameLength) const
{
    auto* bins = reinterpret_cast<std::complex<float>*> (frame);
    const auto numBins = frameLength / 2 + 1;
    const auto binWidth = sampleRate / (double) frameLength;
    const auto radius = juce::jmax (1, juce::roundToInt (0.5 * settings.freqResolution / binWidth));

    std::vector<float> magnitudes ((size_t) numBins);

    for (int k = 0; k < numBins; ++k)
        magnitudes[(size_t) k] = std::abs (bins[k]);

    const auto means = getNeighbourhoodMeans (magnitudes, radius);

    for (int k = 0; k < numBins; ++k)
        if (! (magnitudes[(size_t) k] > tonalFactor * means[(size_t) k]))
            bins[k] = {};
}

} // namespace orvo
