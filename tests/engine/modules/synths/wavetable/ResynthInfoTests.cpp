/*
 * Checks the pitch analysis and resynthesis behind the wavetables with signals whose period and
 * harmonic levels are known in advance. ResynthInfo is built over a source buffer with packed
 * sizes, then processChannel analyses a position before refinePeriod or finishTable is asked for a
 * result. PeriodicityAnalysis is tested through its static functions, first with hand-made peaks
 * and then with a sine and with silence.
 */
#include "engine/modules/synths/wavetable/PeriodicityAnalysis.h"
#include "engine/modules/synths/wavetable/ResynthInfo.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{

// The period is in samples and may be fractional. Each phase is computed from i in double, so no
// rounding error builds up along the buffer.
juce::AudioBuffer<float> makeSine (double period, int numSamples = 4096)
{
    juce::AudioBuffer<float> b (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        b.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * i / period));

    return b;
}

TEST (ResynthInfo, PeriodRefinementFindsTheCorrelationPeakNearTheEstimate)
{
    testing::TestMainController mc;

    struct Case { double period; double estimate; double refinedSpan; double tolerance; };
    // refinedSpan covers four periods, not one: 4 * 123.4 = 493.6. A tolerance of 0.5 on the span
    // is therefore an eighth of a sample per period.
    const Case cases[] = {
        { 100.0, 95.0, 400.0, 0.5 },     // the estimate is pulled to the period
        { 100.0, 105.0, 400.0, 0.5 },
        { 123.4, 120.0, 493.6, 0.5 },    // between two samples
    };

    for (const auto& c : cases)
    {
        const auto sine = makeSine (c.period);
        ResynthInfo info (&mc, sine, ResynthInfo::packSizes (8, 1024));
        info.processChannel (0, 0, c.estimate, ResynthesisOptions::PhaseMode::ZeroPhase);
        EXPECT_NEAR (info.refinePeriod (0, c.estimate), c.refinedSpan, c.tolerance) << c.period;
    }

    // Silence has no correlation: the estimate stands.
    juce::AudioBuffer<float> silence (1, 4096);
    // A new AudioBuffer has undefined contents, so without this the silence could be noise.
    silence.clear();
    ResynthInfo quiet (&mc, silence, ResynthInfo::packSizes (8, 1024));
    quiet.processChannel (0, 0, 95.0, ResynthesisOptions::PhaseMode::ZeroPhase);
    EXPECT_DOUBLE_EQ (quiet.refinePeriod (0, 95.0), 4.0 * 95.0);
}

TEST (ResynthInfo, SizesPackTheTableCountAndTheWindow)
{
    testing::TestMainController mc;
    const auto sine = makeSine (100.0);
    const ResynthInfo info (&mc, sine, ResynthInfo::packSizes (512, 2048), 2);

    EXPECT_EQ (info.getNumTables(), 512);
    EXPECT_EQ (info.getWindowSize(), 2048);
    EXPECT_EQ (info.getAnalysisFactor(), 2);
}

TEST (ResynthInfo, SpectralTableHoldsTheHarmonicsOfOneCycleAtTheirLevels)
{
    testing::TestMainController mc;
    juce::AudioBuffer<float> source (1, 8192);

    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const auto p = juce::MathConstants<double>::twoPi * i / 150.0;
        source.setSample (0, i, (float) (0.6 * std::sin (p) + 0.3 * std::sin (2.0 * p + 1.0)));
    }

    ResynthInfo info (&mc, source, ResynthInfo::packSizes (8, 1024));
    info.processChannel (0, 300, 150.0, ResynthesisOptions::PhaseMode::ZeroPhase);

    // The output is longer than the window: the harmonics keep their amplitude.
    for (int size : { 1024, 2048 })
    {
        // Both lengths are finished from one analysis, so finishTable must leave the analysed data
        // usable for the next call.
        const auto table = info.finishTable (true, ResynthesisOptions::PhaseMode::ZeroPhase, size);
        ASSERT_EQ (table.getNumSamples(), size);

        // Correlates the table with a cosine and a sine that run h times through it. Taking the
        // magnitude of both makes the result independent of the harmonic's phase.
        const auto level = [&] (int h)
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < size; ++i)
            {
                re += table.getSample (0, i) * std::cos (juce::MathConstants<double>::twoPi * h * i / size);
                im += table.getSample (0, i) * std::sin (juce::MathConstants<double>::twoPi * h * i / size);
            }

            // A sine of amplitude 0.6 over 1024 samples gives a magnitude of 0.6 * 1024 / 2 =
            // 307.2, and 2 * 307.2 / 1024 is 0.6 again.
            return 2.0 * std::sqrt (re * re + im * im) / size;
        };

        EXPECT_NEAR (level (1), 0.6, 0.02) << size;
        EXPECT_NEAR (level (2), 0.3, 0.02) << size;
        // The source has no third harmonic, so what shows up here is leakage from the other two.
        EXPECT_LT (level (3), 0.01) << size;
    }
}

TEST (PeriodicityAnalysis, RelatedPeaksAreDroppedAndTheShortestStrongPeriodComesFirst)
{
    const std::vector<PeriodicityAnalysis::Peak> peaks = { { 200.0, 0.99 }, { 100.0, 0.98 }, { 301.0, 0.97 }, { 150.0, 0.5 }, { 50.5, 0.4 } };
    const auto kept = PeriodicityAnalysis::removeRelatedPeaks (peaks, 0.05, 5);

    // 100 is half of 200, 150 half of 301 and 50.5 a quarter of 200 within the tolerance.
    ASSERT_EQ (kept.size(), 2u);
    // The stronger peak comes first. 301 stays because 301 / 200 is about 1.5, not near a whole
    // number.
    EXPECT_EQ (kept[0].lag, 200.0);
    EXPECT_EQ (kept[1].lag, 301.0);

    const auto sine = makeSine (100.0, 8192);
    // A sine of period 100 also repeats after 200 and 300 samples, so the front entry shows that
    // the multiples don't win.
    const auto periods = PeriodicityAnalysis::findPeriods (sine.getReadPointer (0), 8192, 30, 1000, 4096, 0.05);
    ASSERT_FALSE (periods.empty());
    EXPECT_NEAR (periods.front(), 100.0, 0.1);

    juce::AudioBuffer<float> silence (1, 8192);
    silence.clear();
    EXPECT_TRUE (PeriodicityAnalysis::findPeriods (silence.getReadPointer (0), 8192, 30, 1000, 4096, 0.05).empty());
}

} // namespace
} // namespace orvo
