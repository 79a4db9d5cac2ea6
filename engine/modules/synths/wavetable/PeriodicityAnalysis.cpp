/*
 * Turns a block of samples into candidate period lengths in samples. findPeriods drives the work:
 * it takes the normalised correlation per lag, extracts interpolated peaks sorted by height, then
 * reduces the strong ones to the shortest unrelated lags. The steps share no state and pass
 * vectors by value, and an empty vector from one step carries through to an empty result.
 * removeRelatedPeaks is a separate filter on the same peak list that findPeriods does not call.
 */
#include "engine/modules/synths/wavetable/PeriodicityAnalysis.h"

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace periodicity_helpers
{
    constexpr double silenceEnergy = 1.0e-10;
    constexpr double correlationFloor = 1.0e-10;

    // The tolerance is relative, since it grows with the whole number: 201 / 100 gives 2.01, and
    // with a tolerance of 0.02 the error 0.01 is within 0.04. A ratio that rounds to 0 fails, so
    // callers that don't know the order must test both ways.
    bool isWholeRatio (double larger, double smaller, double tolerance)
    {
        if (smaller <= 0.0)
            return false;

        const auto ratio = larger / smaller;
        const auto whole = std::round (ratio);
        return whole >= 1.0 && std::abs (ratio - whole) <= tolerance * whole;
    }
}

std::vector<double> PeriodicityAnalysis::getCorrelation (const float* data, int numSamples, int minLag, int maxLag, int analysisSize)
{
    using namespace periodicity_helpers;

    std::vector<double> result;

    if (data == nullptr || numSamples <= 2)
        return result;

    const auto lo = juce::jmax (1, minLag);
    // Stopping at numSamples - 1 leaves at least one overlapping pair for the longest lag.
    const auto hi = juce::jmin (maxLag, numSamples - 1);

    double mean = 0.0;

    for (int i = 0; i < numSamples; ++i)
        mean += data[i];

    mean /= numSamples;

    double energy = 0.0;

    for (int i = 0; i < numSamples; ++i)
        energy += (data[i] - mean) * (data[i] - mean);

    if (energy < silenceEnergy)
        return result;

    for (int k = lo; k <= hi; ++k)
    {
        const auto overlap = juce::jmin (analysisSize, numSamples - k);
        double product = 0.0, a2 = 0.0, b2 = 0.0;

        for (int n = 0; n < overlap; ++n)
        {
            const auto a = data[n] - mean;
            const auto b = data[n + k] - mean;
            product += a * b;
            a2 += a * a;
            b2 += b * b;
        }

        // Dividing by the energy of both segments keeps lags with a short overlap comparable to
        // the others; the floor prevents a division by zero.
        result.push_back (product / (std::sqrt (a2 * b2) + correlationFloor));
    }

    return result;
}

std::vector<PeriodicityAnalysis::Peak> PeriodicityAnalysis::findPeaks (const std::vector<double>& r, int minLag)
{
    std::vector<Peak> peaks;
    const auto num = (int) r.size();

    if (num < 3)
        return peaks;

    for (int i = 0; i < num; ++i)
    {
        const auto wrapsLeft = i == 0;
        const auto wrapsRight = i == num - 1;
        const auto l = r[(size_t) (wrapsLeft ? num - 1 : i - 1)];
        const auto c = r[(size_t) i];
        const auto rr = r[(size_t) (wrapsRight ? 0 : i + 1)];

        if (! (c > l && c > rr))
            continue;

        // With l = 0.5, c = 0.9 and rr = 0.7, e is -0.6, the offset about 0.17 and the height
        // about 0.908.
        const auto e = l - 2.0 * c + rr;
        const auto offset = e != 0.0 ? 0.5 * (l - rr) / e : 0.0;
        const auto height = (wrapsLeft || wrapsRight) ? c : c - 0.25 * (l - rr) * offset;
        peaks.push_back ({ minLag + i + offset, height });
    }

    // Stable, so equally high peaks stay in order of lag.
    std::stable_sort (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.height > b.height; });
    return peaks;
}

std::vector<PeriodicityAnalysis::Peak> PeriodicityAnalysis::removeRelatedPeaks (const std::vector<Peak>& peaksByHeight,
                                                                               double tolerance, int maxPeaks)
{
    using namespace periodicity_helpers;
    std::vector<Peak> kept;

    for (const auto& p : peaksByHeight)
    {
        if ((int) kept.size() >= maxPeaks)
            break;

        // Tested both ways because the input is ordered by height, so a kept peak may have the
        // longer lag.
        const auto related = std::any_of (kept.begin(), kept.end(), [&] (const Peak& k)
        {
            return isWholeRatio (p.lag, k.lag, tolerance) || isWholeRatio (k.lag, p.lag, tolerance);
        });

        if (! related)
            kept.push_back (p);
    }

    return kept;
}

std::vector<double> PeriodicityAnalysis::findPeriods (const float* data, int numSamples, int minLag, int maxLag,
                                                      int analysisSize, double tolerance)
{
    using namespace periodicity_helpers;

    // The same clamp as in getCorrelation, so that index 0 of the correlation matches the lag
    // findPeaks counts from.
    const auto lo = juce::jmax (1, minLag);
    const auto peaks = findPeaks (getCorrelation (data, numSamples, lo, maxLag, analysisSize), lo);
    std::vector<double> groups;

    if (peaks.empty() || peaks.front().height < minPeriodicity)
        return groups;

    // The highest peak and those nearly as high; a signal of period p peaks at every multiple
    // of p, so the shortest of them is the period.
    std::vector<double> candidates;

    for (const auto& p : peaks)
        if (p.height >= juce::jmax (minPeriodicity, (1.0 - tolerance) * peaks.front().height))
            candidates.push_back (p.lag);

    // Ascending order lets each group start with its shortest lag: at a tolerance of 0.02, 100,
    // 150 and 200 leave 100 and 150.
    std::sort (candidates.begin(), candidates.end());

    for (auto lag : candidates)
        if (std::none_of (groups.begin(), groups.end(), [&] (double g) { return isWholeRatio (lag, g, tolerance); }))
            groups.push_back (lag);

    return groups;
}

} // namespace orvo
