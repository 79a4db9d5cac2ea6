/*
 * Estimates the pitch of a signal from the distances between its extrema, at successively halved
 * resolutions. computeWaveletPitch analyses one window without using the tracker's state, and
 * track then smooths its result against earlier windows, so computePitch has to be called in
 * signal order. Both detectPitch forms reset that state first; the array form takes the median
 * over overlapping windows, the buffer form analyses its range in one piece. The analysis assumes
 * referenceSampleRate, so they rescale its result to the real rate. A result of 0 means no pitch.
 */
#include "lattix/nodes/analysis/WaveletPitchTracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo
{

namespace wavelet_pitch_helpers
{
    /** Where the search for the first extremum of a kind starts, so that it passes the distance test. */
    constexpr int noPosition = -1000000;

    /** The window of the array form spans three periods of its lowest frequency, 50 Hz at 44100 Hz. */
    constexpr int windowPeriodSamples = 132300;
    constexpr int lowestFrequencyScaled = 2205000;

    // Expects n >= 1. For 3000 it doubles up to 2048 and stops, since 2048 > 1500; comparing with
    // n / 2 keeps p from overflowing.
    int largestPowerOfTwoNotAbove (int n) noexcept
    {
        int p = 1;

        while (p <= n / 2)
            p *= 2;

        return p;
    }

    // Collects one extremum of a kind per crossing of the mean: a rise through it arms findMax, a
    // fall arms findMin, and storing a position disarms the flag. The position is the sample after
    // the turn, which doesn't matter because only distances are used. With mean 0, the values
    // -0.5, 0.5, 1, 0.8 at k = 1 ... 4 store a maximum at 4 if the threshold is at most 0.8.
    void findExtrema (const std::vector<float>& x, int m, double mean, double threshold, int delta,
                      std::vector<int>& minima, std::vector<int>& maxima)
    {
        minima.clear();
        maxima.clear();

        bool findMax = false, findMin = false;
        int lastMin = noPosition, lastMax = noPosition;
        double previousDv = 0.0;

        for (int k = 2; k < m; ++k)
        {
            const auto s = (double) x[(size_t) k] - mean;
            const auto p = (double) x[(size_t) k - 1] - mean;

            if (p <= 0.0 && s > 0.0)
                findMax = true;

            if (p >= 0.0 && s < 0.0)
                findMin = true;

            const auto dv = s - p;

            // The first pass has no earlier slope to compare with.
            if (k > 2)
            {
                if (findMin && previousDv < 0.0 && dv >= 0.0 && std::abs (s) >= threshold && k > lastMin + delta)
                {
                    minima.push_back (k);
                    lastMin = k;
                    findMin = false;
                }

                if (findMax && previousDv > 0.0 && dv <= 0.0 && std::abs (s) >= threshold && k > lastMax + delta)
                {
                    maxima.push_back (k);
                    lastMax = k;
                    findMax = false;
                }
            }

            previousDv = dv;
        }
    }

    // Counts the distance from each extremum to its next two neighbours. Positions 10, 110 and 210
    // give histogram[100] = 2 and histogram[200] = 1. The histogram must be longer than the
    // largest distance.
    void addDistances (const std::vector<int>& positions, std::vector<int>& histogram)
    {
        const auto num = positions.size();

        for (size_t i = 0; i < num; ++i)
            for (size_t step = 1; step <= 2; ++step)
                if (i + step < num)
                    ++histogram[(size_t) std::abs (positions[i] - positions[i + step])];
    }
}

//==============================================================================
double WaveletPitchTracker::computeWaveletPitch (const float* samples, int startIndex, int numSamples)
{
    using namespace wavelet_pitch_helpers;

    if (samples == nullptr || numSamples < 1)
        return 0.0;

    // A power of two lets the window be halved evenly at each level; samples beyond it are
    // ignored.
    const auto n = largestPowerOfTwoNotAbove (numSamples);
    std::vector<float> x (samples + startIndex, samples + startIndex + n);
    std::vector<int> histogram ((size_t) n), minima, maxima;
    minima.reserve ((size_t) n);
    maxima.reserve ((size_t) n);

    double sum = 0.0, maximum = 0.0, minimum = 0.0;

    for (auto v : x)
    {
        sum += v;
        maximum = juce::jmax (maximum, (double) v);
        minimum = juce::jmin (minimum, (double) v);
    }

    const auto mean = sum / n;
    // Relative to the larger swing around the mean, so the loudness of the input doesn't matter.
    const auto threshold = amplitudeThresholdRatio * juce::jmax (maximum - mean, mean - minimum);

    auto m = n;
    double previousMode = -1.0;

    for (int level = 0; level < maxLevels; ++level)
    {
        // findExtrema needs at least three samples to compare a pair.
        if (m < 3)
            return 0.0;

        const auto scale = (double) (1 << level);
        // The smallest spacing of two extrema of a kind, in samples of this level; it shrinks with
        // the resolution and also serves as the tolerance for grouping distances.
        const auto delta = (int) (referenceSampleRate / (scale * maxFrequency));

        findExtrema (x, m, mean, threshold, delta, minima, maxima);

        if (minima.empty() && maxima.empty())
            return 0.0;

        std::fill (histogram.begin(), histogram.end(), 0);
        addDistances (minima, histogram);
        addDistances (maxima, histogram);

        int mode = 0, bestSum = -1;

        for (int d = 0; d < m; ++d)
        {
            int windowSum = 0;

            for (int i = juce::jmax (0, d - delta); i <= juce::jmin (m - 1, d + delta); ++i)
                windowSum += histogram[(size_t) i];

            // A tie is won by the earlier distance, unless the later one is exactly its double:
            // from 100, an equal count at 200 moves the mode to 200.
            if (windowSum > bestSum || (windowSum == bestSum && d == 2 * mode))
            {
                bestSum = windowSum;
                mode = d;
            }
        }

        double weighted = 0.0, count = 0.0;

        // The mode can lie beside the true distance. With delta 10 and all entries at 100, the
        // first window to reach them is centred on 90; averaging over 80 ... 100 brings the result
        // back to 100.
        for (int i = juce::jmax (0, mode - delta); i <= juce::jmin (n - 1, mode + delta); ++i)
        {
            if (histogram[(size_t) i] > 0)
            {
                weighted += (double) i * histogram[(size_t) i];
                count += histogram[(size_t) i];
            }
        }

        // With no distances at all the mode is 0, which the next level can't accept as a match.
        const auto averaged = count > 0.0 ? weighted / count : (double) mode;

        // Two successive levels have to agree. A distance of 100 followed by 50 at half the
        // resolution matches, since 2 x 50 = 100, and gives referenceSampleRate / 100 at level 1.
        // The earlier distance is used because its resolution is finer.
        if (previousMode > 0.0 && std::abs (2.0 * averaged - previousMode) <= 2.0 * delta)
            return referenceSampleRate / ((scale / 2.0) * previousMode);

        if (level == maxLevels - 1)
            return 0.0;

        previousMode = averaged;
        m /= 2;

        // Halves the resolution in place by averaging pairs. This works front to back because the
        // samples read never lie before the one written.
        for (int i = 0; i < m; ++i)
            x[(size_t) i] = 0.5f * (x[(size_t) (2 * i)] + x[(size_t) (2 * i + 1)]);
    }

    return 0.0;
}

// Follows the pitch from window to window, with confidence counting how far the previous pitch is
// trusted. At confidence 3, readings that fit neither the pitch nor its octaves return the
// previous pitch twice (3 to 2, 2 to 1), then 0 as confidence runs out; a fourth such reading
// becomes the new pitch. Windows without a pitch count down the same way, but end in the state
// without a previous pitch.
double WaveletPitchTracker::track (double r) noexcept
{
    const auto close = [] (double a, double b) { return std::abs (a - b) / b < relativeTolerance; };
    auto estimate = -1.0;

    if (r > 0.0)
    {
        if (previousPitch < 0.0)
        {
            previousPitch = r;
            confidence = 1;
            estimate = r;
        }
        else if (close (previousPitch, r))
        {
            previousPitch = r;
            confidence = juce::jmin (maxConfidence, confidence + 1);
            estimate = r;
        }
        else if (confidence >= 3 && close (previousPitch, 2.0 * r))
        {
            previousPitch = estimate = 2.0 * r;
        }
        else if (confidence >= 3 && close (previousPitch, r / 2.0))
        {
            previousPitch = estimate = r / 2.0;
        }
        else if (confidence >= 1)
        {
            estimate = previousPitch;
            --confidence;
        }
        else
        {
            previousPitch = r;
            confidence = 1;
            estimate = r;
        }
    }
    else if (previousPitch >= 0.0)
    {
        if (confidence >= 1)
        {
            estimate = previousPitch;
            --confidence;
        }
        else
        {
            previousPitch = -1.0;
            confidence = 0;
        }
    }

    return confidence >= 1 && estimate != -1.0 ? estimate : 0.0;
}

double WaveletPitchTracker::computePitch (const float* samples, int startIndex, int numSamples)
{
    return track (computeWaveletPitch (samples, startIndex, numSamples));
}

void WaveletPitchTracker::reset() noexcept
{
    // A negative pitch means there is none yet, so the next positive reading is accepted as it is.
    previousPitch = -1.0;
    confidence = -1;
}

int WaveletPitchTracker::getWindowSizeForSampleRate (double sampleRate) noexcept
{
    using namespace wavelet_pitch_helpers;

    if (! (sampleRate > 0.0))
        return 0;

    // At 44100 Hz this gives 50, a span of 2646 and a window of 4096; at 96000 Hz it gives 22,
    // 6013 and 8192. Rates too high or too low for a whole number return 0.
    const auto lowestFrequency = (int) ((double) lowestFrequencyScaled / sampleRate);

    if (lowestFrequency <= 0)
        return 0;

    const auto span = windowPeriodSamples / lowestFrequency;

    if (span <= 0)
        return 0;

    // At least 2, because detectPitch advances by half a window and a step of 0 would never end.
    return juce::jmax (2, juce::nextPowerOfTwo (span));
}

double WaveletPitchTracker::detectPitch (const float* samples, int numSamples, double sampleRate)
{
    reset();

    const auto window = getWindowSizeForSampleRate (sampleRate);

    if (window == 0 || samples == nullptr)
        return 0.0;

    std::vector<double> estimates;

    // Windows overlap by half, so a size of 4096 starts them at 0, 2048, 4096 and so on. The input
    // has to be longer than one window to give an estimate.
    for (int start = 0; start + window < numSamples; start += window / 2)
        estimates.push_back (computePitch (samples, start, window) * sampleRate / referenceSampleRate);

    if (estimates.empty())
        return 0.0;

    std::sort (estimates.begin(), estimates.end());
    // The median keeps a few stray windows from shifting the result; for an even count it is the
    // upper of the middle two.
    return estimates[estimates.size() / 2];
}

double WaveletPitchTracker::detectPitch (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double sampleRate)
{
    reset();

    // The range is cut to the buffer before a pointer is taken from it.
    const auto start = juce::jlimit (0, buffer.getNumSamples(), startSample);
    const auto num = juce::jmin (numSamples, buffer.getNumSamples() - start);

    if (num <= 0 || buffer.getNumChannels() == 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0;

    std::vector<float> mono (buffer.getReadPointer (0, start), buffer.getReadPointer (0, start) + num);

    // Two channels are averaged; with another count only channel 0 is analysed.
    if (buffer.getNumChannels() == 2)
    {
        const auto* right = buffer.getReadPointer (1, start);

        for (int i = 0; i < num; ++i)
            mono[(size_t) i] = 0.5f * (mono[(size_t) i] + right[i]);
    }

    return computePitch (mono.data(), 0, num) * sampleRate / referenceSampleRate;
}

//==============================================================================
double detectPitchOfRange (juce::AudioSampleBuffer& buffer, int startSample, int numSamples, double sampleRate)
{
    // A tracker of its own keeps calls independent of each other.
    WaveletPitchTracker tracker;
    return tracker.detectPitch (buffer, startSample, numSamples, sampleRate);
}

} // namespace orvo
