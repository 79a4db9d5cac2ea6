#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace orvo
{

/** Finds the periods of a signal from the peaks of its normalised autocorrelation. The
    wavetable resynthesis uses it to find a file's cycle length, as the fallback of its root
    pitch detection and to refine the period of each analysed window. Offline work.
*/
struct PeriodicityAnalysis
{
    struct Peak
    {
        double lag = 0.0;
        double height = 0.0;
    };

    /** A correlation peak below this does not count as a period (noise stays far below). */
    static constexpr double minPeriodicity = 0.5;

    /** The normalised correlation of the first numSamples samples with themselves, for the
        lags from minLag to maxLag (limited to the samples), over the overlapping part of at
        most analysisSize samples. Empty for silence or fewer than three samples.
    */
    static std::vector<double> getCorrelation (const float* data, int numSamples, int minLag, int maxLag,
                                               int analysisSize = std::numeric_limits<int>::max());

    /** The local maxima of a correlation that starts at the lag minLag (neighbours taken
        cyclically), each placed between its neighbours by a parabola; highest first.
    */
    static std::vector<Peak> findPeaks (const std::vector<double>& correlation, int minLag);

    /** Drops every peak whose lag is, within the tolerance, a whole multiple or a whole
        fraction of a peak kept before it; keeps at most maxPeaks.
    */
    static std::vector<Peak> removeRelatedPeaks (const std::vector<Peak>& peaksByHeight, double tolerance, int maxPeaks);

    /** The periods of the signal, shortest first: the peaks at least minPeriodicity high and
        within the tolerance of the highest peak, grouped by the shortest lag they are a
        whole multiple of (within the tolerance). Empty when the signal has no period there.
    */
    static std::vector<double> findPeriods (const float* data, int numSamples, int minLag, int maxLag,
                                            int analysisSize, double tolerance);
};

} // namespace orvo
