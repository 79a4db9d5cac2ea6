/*
 * Turns stretches of a source recording into single-cycle tables, one channel at a time.
 * processChannel resamples the source from a start sample into the channel's row, and finishTable
 * builds a table from those rows, so the channels have to be processed first and in the same mode.
 * In the spectral modes the bins at multiples of the analysis factor become the table's harmonics.
 * The first table leaves phases and a rotation offset behind, so it has to be finished before the
 * tables that follow them.
 */
#include "engine/modules/synths/wavetable/ResynthInfo.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/synths/wavetable/PeriodicityAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace orvo
{

namespace resynth_info_helpers
{
    // Limits of the lag search as fractions of the estimated period: an estimate of 100 samples is
    // searched from 80 to 120.
    constexpr double lowestRefinedPeriod = 0.8, highestRefinedPeriod = 1.2;

    // The smallest order whose power of two reaches n: 2048 gives 11, and 1 or less gives 0.
    int getOrder (int n) noexcept
    {
        int order = 0;

        while ((1 << order) < n)
            ++order;

        return order;
    }

    // Takes whole turns away and leaves -pi to pi, so 3.5 becomes about -2.78.
    double wrapPhase (double p) noexcept
    {
        return std::remainder (p, juce::MathConstants<double>::twoPi);
    }
}

// The source is held by reference and must outlive this object. The window length is rounded up to
// a power of two, 1500 to 2048 for example, because the transform takes an order. At least one
// channel is allocated, even for a source without any.
ResynthInfo::ResynthInfo (MainController* mc, const juce::AudioBuffer<float>& sourceToUse, juce::int64 sizes, int factor)
    : ControlledObject (mc),
      analysisFactor (juce::jmax (1, factor)),
      numTables ((int) (sizes & 0xffffffff)),
      windowSize (juce::jmax (2, juce::nextPowerOfTwo ((int) (sizes >> 32)))),
      sourceLength (sourceToUse.getNumSamples()),
      source (sourceToUse),
      workBuffer (juce::jmax (1, sourceToUse.getNumChannels()), 2 * windowSize),
      analysisBuffer (juce::jmax (1, sourceToUse.getNumChannels()), windowSize),
      magnitudeBuffer (juce::jmax (1, sourceToUse.getNumChannels()), windowSize),
      phaseBuffer (juce::jmax (1, sourceToUse.getNumChannels()), windowSize),
      fft (resynth_info_helpers::getOrder (windowSize)),
      firstPhases (juce::jmax (1, sourceToUse.getNumChannels()), windowSize),
      hasFirstPhases ((size_t) juce::jmax (1, sourceToUse.getNumChannels()), false),
      zeroCrossingOffsets ((size_t) juce::jmax (1, sourceToUse.getNumChannels()), 0)
{
    workBuffer.clear();
    analysisBuffer.clear();
    magnitudeBuffer.clear();
    phaseBuffer.clear();
    firstPhases.clear();
}

juce::int64 ResynthInfo::packSizes (int numTablesToUse, int windowSizeToUse) noexcept
{
    // The cast through an unsigned type keeps a negative table count from spreading its sign bits
    // over the window size in the high half.
    return ((juce::int64) windowSizeToUse << 32) | (juce::int64) (juce::uint32) numTablesToUse;
}

//==============================================================================
double ResynthInfo::refinePeriod (int row, double x) const
{
    using namespace resynth_info_helpers;

    const auto lo = juce::roundToInt (lowestRefinedPeriod * x);
    const auto hi = juce::jmin (windowSize, juce::roundToInt (highestRefinedPeriod * x));
    // The row is padded with zeros after the end of the source, so a short source limits the
    // correlated length.
    const auto length = juce::jmin (sourceLength, windowSize);

    const auto correlation = PeriodicityAnalysis::getCorrelation (analysisBuffer.getReadPointer (row), length, lo, hi);
    const auto peaks = PeriodicityAnalysis::removeRelatedPeaks (PeriodicityAnalysis::findPeaks (correlation, juce::jmax (1, lo)),
                                                                refinementTolerance, maxRefinementPeaks);

    // The lag is that of one period: with a factor of 4 and a peak at 101.5 the result is 406.
    return analysisFactor * (peaks.empty() ? x : peaks.front().lag);
}

// Linear interpolation: position 10.25 gives three quarters of sample 10 and one quarter of sample
// 11. Positions outside the source yield its first or last sample. The source must not be empty,
// which processChannel checks beforehand.
float ResynthInfo::readSource (int channel, double position) const noexcept
{
    const auto* data = source.getReadPointer (channel);
    const auto i = juce::jlimit (0, sourceLength - 1, (int) position);
    const auto next = juce::jmin (sourceLength - 1, i + 1);
    const auto alpha = (float) juce::jlimit (0.0, 1.0, position - (double) i);
    return data[i] + alpha * (data[next] - data[i]);
}

double ResynthInfo::processChannel (int channel, int startSample, double period, PhaseMode mode, bool shouldRefine)
{
    // Returning here leaves the channel's rows as the previous call filled them.
    if (! juce::isPositiveAndBelow (channel, source.getNumChannels()) || sourceLength == 0 || period <= 0.0)
        return 0.0;

    ++numProcessedChannels;
    auto* row = analysisBuffer.getWritePointer (channel);

    // refinePeriod correlates this row, so it has to be filled with the unstretched source first.
    for (int i = 0; i < windowSize; ++i)
        row[i] = startSample + i < sourceLength ? source.getSample (channel, startSample + i) : 0.0f;

    // The refined length of the analysed periods; one that would read past the end falls
    // back to the estimate.
    auto span = shouldRefine ? refinePeriod (channel, period) : analysisFactor * period;

    // With 1405 samples, a start of 1000 and a refined span of 410, the estimate's 400 is used
    // instead. If that runs over as well, readSource repeats the last sample.
    if (startSample + span > sourceLength)
        span = analysisFactor * period;

    if (mode == PhaseMode::Resample)
    {
        // Source samples per window sample for one period: a span of 400 with factor 4 and a
        // window of 2048 gives 100 / 2048.
        const auto step = span / analysisFactor / windowSize;
        // Moves the start back until a whole period fits: with 1000 samples and a period of 100, a
        // start of 950 becomes 900. A source shorter than one period starts at 0.
        const auto start = juce::jmin ((double) startSample, sourceLength - windowSize * step);

        for (int i = 0; i < windowSize; ++i)
            row[i] = readSource (channel, juce::jmax (0.0, start) + i * step);

        return span;
    }

    // The transform works in place and needs twice the window length. Its result stays in this
    // row, because buildSpectralTable takes the mean from bin 0.
    auto* work = workBuffer.getWritePointer (channel);
    juce::FloatVectorOperations::clear (work, 2 * windowSize);

    // The position for i = windowSize would already be the start of the next repetition, so it is
    // left out.
    for (int i = 0; i < windowSize; ++i)
        work[i] = readSource (channel, startSample + i * span / windowSize);

    fft.performRealOnlyForwardTransform (work, true);

    const auto* bins = reinterpret_cast<const std::complex<float>*> (work);
    auto* magnitudes = magnitudeBuffer.getWritePointer (channel);
    auto* phases = phaseBuffer.getWritePointer (channel);

    for (int k = 0; k <= windowSize / 2 && k < windowSize; ++k)
    {
        magnitudes[k] = std::abs (bins[k]);
        phases[k] = std::arg (bins[k]);
    }

    return span;
}

//==============================================================================
juce::AudioBuffer<float> ResynthInfo::finishTable (bool isFirstTable, PhaseMode mode, int outputSize)
{
    // The mode decides which rows are read: Resample takes the waveform in analysisBuffer, the
    // other modes the magnitudes and phases.
    const auto numChannels = source.getNumChannels();
    juce::AudioBuffer<float> table (juce::jmax (1, numChannels), outputSize);
    table.clear();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = table.getWritePointer (c);

        if (mode == PhaseMode::Resample)
        {
            // One period over the window, stretched to the output when that differs.
            const auto* row = analysisBuffer.getReadPointer (c);

            for (int i = 0; i < outputSize; ++i)
            {
                // A window of 2048 and an output of 4096 put sample 3 at 1.5, halfway between two
                // entries. The neighbour of the last entry is the first, since the row is one
                // closed cycle.
                const auto pos = (double) i * windowSize / outputSize;
                const auto j = (int) pos;
                const auto alpha = (float) (pos - j);
                out[i] = row[j] + alpha * (row[(j + 1) % windowSize] - row[j]);
            }

            continue;
        }

        buildSpectralTable (c, isFirstTable, mode, out, outputSize);

        if (mode == PhaseMode::StaticPhase)
            alignToZeroCrossing (c, isFirstTable, out, outputSize);
    }

    ++numFinishedTables;
    return table;
}

// Bin j * analysisFactor of the window becomes bin j of the output spectrum, which reduces several
// periods to one cycle.
void ResynthInfo::buildSpectralTable (int channel, bool isFirstTable, PhaseMode mode, float* table, int outputSize)
{
    using namespace resynth_info_helpers;

    const auto* magnitudes = magnitudeBuffer.getReadPointer (channel);
    const auto* phases = phaseBuffer.getReadPointer (channel);
    auto* stored = firstPhases.getWritePointer (channel);

    // The count includes the mean at j = 0. A window of 2048 with factor 4 offers 256, while an
    // output of 256 samples takes only 128.
    const auto numHarmonics = juce::jmin (windowSize / 2 / analysisFactor, outputSize / 2);
    const auto fundamental = juce::jmin (windowSize / 2, analysisFactor);

    if (numHarmonics <= 0)
    {
        juce::FloatVectorOperations::clear (table, outputSize);
        return;
    }

    if (isFirstTable)
    {
        float total = 0.0f;

        for (int j = 0; j < numHarmonics; ++j)
        {
            // Phases are stored by harmonic number, not by bin.
            stored[j] = phases[j * analysisFactor];
            total += magnitudes[j * analysisFactor];
        }

        // A silent first table leaves phases of 0, which the later tables follow all the
        // same: their own phases would differ from table to table.
        if (! (total > 0.0f))
            juce::FloatVectorOperations::clear (stored, numHarmonics);

        hasFirstPhases[(size_t) channel] = true;
    }

    // A harmonic keeps its amplitude whatever the two transform lengths are.
    const auto gain = (float) outputSize / (float) windowSize;
    // Shifting a waveform in time turns harmonic j by j times the angle of the fundamental. With a
    // stored phase of 1.0 and a current one of 0.4, harmonic 3 is turned by 1.8, so the harmonics
    // keep their relation to each other.
    const auto phaseShift = wrapPhase ((double) stored[juce::jmin (1, numHarmonics - 1)] - (double) phases[fundamental]);

    std::vector<float> spectrum ((size_t) (2 * outputSize), 0.0f);
    auto* bins = reinterpret_cast<std::complex<float>*> (spectrum.data());

    for (int j = 0; j < numHarmonics; ++j)
    {
        const auto m = gain * magnitudes[j * analysisFactor];

        // The mean is no harmonic: it keeps its sign.
        if (j == 0)
        {
            // The magnitude would turn a mean of -0.1 into +0.1, so the real part of the bin is
            // used.
            bins[0] = { gain * reinterpret_cast<const std::complex<float>*> (workBuffer.getReadPointer (channel))[0].real(), 0.0f };
            continue;
        }

        double phase = phases[j * analysisFactor];

        // StaticPhase leaves only the amplitudes to differ between tables, while DynamicPhase
        // keeps the table's own phases and lines up the fundamental. The first table keeps its own
        // phases in both.
        if (mode == PhaseMode::ZeroPhase)
            phase = 0.0;
        else if (mode == PhaseMode::StaticPhase && ! isFirstTable && hasFirstPhases[(size_t) channel])
            phase = stored[j];
        else if (mode == PhaseMode::DynamicPhase && ! isFirstTable && hasFirstPhases[(size_t) channel])
            phase += j * phaseShift;

        bins[j] = std::polar (m, (float) phase);
    }

    if (outputSize == windowSize)
    {
        fft.performRealOnlyInverseTransform (spectrum.data());
    }
    else
    {
        // The member transform is fixed to the window length. The output size must be a power of
        // two, as getOrder rounds others up.
        juce::dsp::FFT outputFFT (getOrder (outputSize));
        outputFFT.performRealOnlyInverseTransform (spectrum.data());
    }

    juce::FloatVectorOperations::copy (table, spectrum.data(), outputSize);
}

void ResynthInfo::alignToZeroCrossing (int channel, bool isFirstTable, float* table, int outputSize)
{
    auto& offset = zeroCrossingOffsets[(size_t) channel];

    // Only the first table searches; later ones turn by the same offset, which preserves the phase
    // relation between tables. Values 0.5, -0.3, -0.1, 0.4 give offset 2, the last sample before
    // the rise. A table without a rise, such as a silent one, gives 0.
    if (isFirstTable)
    {
        offset = 0;

        for (int j = 0; j < outputSize; ++j)
        {
            if (table[j] <= 0.0f && table[(j + 1) % outputSize] > 0.0f)
            {
                offset = j;
                break;
            }
        }
    }

    std::rotate (table, table + (offset % outputSize), table + outputSize);
}

//==============================================================================
void ResynthInfo::setProgress (double newProgress)
{
    progress = juce::jlimit (0.0, 1.0, newProgress);

    // Without a controller the progress is kept only in the member.
    if (auto* mc = getMainController())
        mc->getSampleManager().getPreloadProgressValue().store (progress);
}

} // namespace orvo
