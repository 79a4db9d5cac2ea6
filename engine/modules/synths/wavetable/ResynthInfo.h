#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/synths/wavetable/ResynthesisOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace orvo
{

/** The working data of one wavetable resynthesis run: turns windows of the source, each
    starting at a zero crossing, into tables of one cycle each, by resampling one period or
    through the spectrum of a few periods with the phase treatment of the options.

    Per table the job processes every channel, then finishes the table. The period of each
    window is refined by autocorrelation first, so that the analysed periods fill the window
    exactly and bin (harmonic * analysis factor) holds each harmonic. Offline work for the
    sample-loading thread.
*/
class ResynthInfo  : public ControlledObject
{
public:
    using PhaseMode = ResynthesisOptions::PhaseMode;

    static constexpr int defaultAnalysisFactor = 4;

    /** How near a whole ratio two correlation peaks must be to count as the same period. */
    static constexpr double refinementTolerance = 0.05;
    static constexpr int maxRefinementPeaks = 5;

    /** The sizes pack the table count in the low half and the window length N (a power of
        two) in the high half. The analysis factor is the number of periods a window holds.
    */
    ResynthInfo (MainController* mc, const juce::AudioBuffer<float>& source, juce::int64 sizes,
                 int analysisFactor = defaultAnalysisFactor);

    static juce::int64 packSizes (int numTables, int windowSize) noexcept;

    //==============================================================================
    /** The analysis factor times the period of the channel's analysis row, refined around the
        estimate by autocorrelation; the estimate itself when no correlation peak is found.
    */
    double refinePeriod (int row, double estimate) const;

    /** Analyses the channel from the start sample with the period estimate: "Resample" keeps
        one period stretched over the window, the other modes the spectrum of analysisFactor
        periods. Without refinement the period is taken as it is (a window of about one period
        is too short to refine it). Returns the length of the analysed periods in samples.
    */
    double processChannel (int channel, int startSample, double period, PhaseMode mode, bool shouldRefine = true);

    /** One table of outputSize samples per channel from the last processed channels; the first
        table of a run stores the phases and the zero-crossing offsets the later ones follow.
    */
    juce::AudioBuffer<float> finishTable (bool isFirstTable, PhaseMode mode, int outputSize);

    //==============================================================================
    /** Writes the run's progress (0..1) to the controller's preload progress. */
    void setProgress (double newProgress);

    int getNumTables() const noexcept       { return numTables; }
    int getWindowSize() const noexcept      { return windowSize; }
    int getAnalysisFactor() const noexcept  { return analysisFactor; }

private:
    float readSource (int channel, double position) const noexcept;
    void buildSpectralTable (int channel, bool isFirstTable, PhaseMode mode, float* table, int outputSize);
    void alignToZeroCrossing (int channel, bool isFirstTable, float* table, int outputSize);

    const int analysisFactor;
    const int numTables, windowSize;
    const int sourceLength;
    const juce::AudioBuffer<float>& source;

    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> analysisBuffer, magnitudeBuffer, phaseBuffer;
    juce::dsp::FFT fft;

    juce::int64 numProcessedChannels = 0, numFinishedTables = 0;
    double progress = 0.0;

    // What the first table of the run leaves for the later ones, per channel.
    juce::AudioBuffer<float> firstPhases;
    std::vector<bool> hasFirstPhases;
    std::vector<int> zeroCrossingOffsets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResynthInfo)
};

} // namespace orvo
