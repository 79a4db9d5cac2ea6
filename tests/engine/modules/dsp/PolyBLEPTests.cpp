/*
 * Checks an oscillator's waveforms against known values, and its noise and pitch sweeps by
 * statistics and bounds. The shape tests set a phase and read getValue, so they look at single
 * points of the cycle, while the sweep reads a value and then steps with advancePhase. The
 * constructor and setFrequency take hertz, setCurrentFrequency takes cycles per sample: 480 Hz at
 * a rate of 48000 is 0.01. Noise needs no phase step, as it gives a new value at each reading, in
 * a sequence that follows from the seed.
 */
#include "engine/modules/dsp/PolyBLEP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvo
{
namespace poly_blep_tests
{

using Osc = mf::PolyBLEP;

TEST (PolyBLEP, AwayFromItsEdgesEachWaveformTakesItsPlainShape)
{
    struct Case { int waveform; double pulseWidth, phase, expected; };

    // Phases are in cycles. The sawtooth is 2 * phase - 1, so 0.25 gives -0.5. The triangle climbs
    // from -1 at phase 0 to 1 at 0.5 and falls again, so 0.625 gives 1 - 4 * 0.125 = 0.5. The
    // rectangle is high below its pulse width and low above it.
    const Case cases[] =
    {
        { Osc::sawtooth,          0.5,  0.25,  -0.5 },
        { Osc::sawtooth,          0.5,  0.75,   0.5 },
        { Osc::rectangle,         0.3,  0.15,   1.0 },
        { Osc::rectangle,         0.3,  0.5,   -1.0 },
        { Osc::triangle,          0.5,  0.25,   0.0 },
        { Osc::triangle,          0.5,  0.625,  0.5 },
        { Osc::modifiedSquare,    0.5,  0.1,    1.0 },
        { Osc::modifiedSquare,    0.5,  0.35,   0.0 },
        { Osc::modifiedSquare,    0.5,  0.6,   -1.0 },
        { Osc::triangularPulse,   0.5,  0.125,  0.0 },
        { Osc::triangularPulse,   0.5,  0.75,  -1.0 },
        { Osc::trapezoidFixed,    0.9,  0.125,  0.0 },
        { Osc::trapezoidFixed,    0.9,  0.375,  1.0 },
        { Osc::trapezoidVariable, 0.2,  0.45,   1.0 },
        { Osc::trapezoidVariable, 0.2,  0.2,    0.0 },
        { Osc::sine,              0.5,  0.25,   1.0 },
    };

    for (const auto& c : cases)
    {
        Osc osc (48000.0, c.waveform, 4.8);     // 1e-4 cycles per sample: edges are far away
        osc.setPulseWidth (c.pulseWidth);
        osc.setPhase (c.phase);
        EXPECT_NEAR (osc.getValue(), c.expected, 1.0e-9) << c.waveform << " at " << c.phase;
    }
}

TEST (PolyBLEP, AStepIsHalfWayAtTheEdgeAndSettlesWithinTheKernel)
{
    Osc osc (48000.0, Osc::sawtooth, 480.0);    // 0.01 cycles per sample

    // The sawtooth jumps from 1 to -1 here. The plain ramp would read -1, while the smoothed step
    // passes through the middle of the jump, 0.
    osc.setPhase (0.0);
    EXPECT_NEAR (osc.getValue(), 0.0, 1.0e-6);

    // Just beyond the kernel's reach on either side of the edge the plain ramp is back.
    const auto reach = (Osc::kernelHalfWidth + 0.5) * 0.01;
    osc.setPhase (reach);
    EXPECT_NEAR (osc.getValue(), 2.0 * reach - 1.0, 1.0e-12);
    // The same distance before the edge, as phase 1 is phase 0 again: 2 * (1 - reach) - 1 is 1 - 2
    // * reach.
    osc.setPhase (1.0 - reach);
    EXPECT_NEAR (osc.getValue(), 1.0 - 2.0 * reach, 1.0e-12);
}

TEST (PolyBLEP, EveryWaveformIsASineFromAQuarterOfTheRateOn)
{
    for (const auto waveform : { Osc::sawtooth, Osc::rectangle, Osc::triangle, Osc::trapezoidVariable })
    {
        Osc osc (48000.0, waveform, 12000.0);
        osc.setPhase (0.1);
        EXPECT_NEAR (osc.getValue(), std::sin (juce::MathConstants<double>::twoPi * 0.1), 1.0e-12) << waveform;

        // 11990 / 48000 is just under 0.25, and the waveform's own shape is back at once: the
        // change to the sine is a switch, not a fade.
        osc.setFrequency (11990.0);
        EXPECT_GT (std::abs (osc.getValue() - std::sin (juce::MathConstants<double>::twoPi * 0.1)), 0.05) << waveform;
    }
}

TEST (PolyBLEP, NoiseIsUniformWithinTheUnitRange)
{
    Osc osc (48000.0, Osc::whiteNoise, 440.0);
    double sum = 0.0, sumSquares = 0.0;
    constexpr int n = 100000;

    for (int i = 0; i < n; ++i)
    {
        const auto v = osc.getValue();
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0);
        sum += v;
        sumSquares += v * v;
    }

    EXPECT_NEAR (sum / n, 0.0, 0.01);
    // The mean square of a uniform value between -1 and 1 is 1/3. With 100000 values the standard
    // error is about 0.001 here and 0.002 for the mean, so 0.01 leaves ample room.
    EXPECT_NEAR (sumSquares / n, 1.0 / 3.0, 0.01);
}

TEST (PolyBLEP, ThePhaseWrapsAndSaysSoAndThePulseWidthStaysInTheUnitRange)
{
    Osc osc (48000.0, Osc::sawtooth, 12000.0);
    osc.setPhase (0.5);

    // Each step is 12000 / 48000 = 0.25 cycles: 0.5 goes to 0.75 without a wrap, then to 1, which
    // wraps to 0 and returns true.
    EXPECT_FALSE (osc.advancePhase());
    EXPECT_DOUBLE_EQ (osc.getPhase(), 0.75);
    EXPECT_TRUE (osc.advancePhase());
    EXPECT_DOUBLE_EQ (osc.getPhase(), 0.0);

    osc.setPulseWidth (1.5);
    EXPECT_EQ (osc.getPulseWidth(), 1.0);
    osc.setPulseWidth (-0.5);
    EXPECT_EQ (osc.getPulseWidth(), 0.0);
}

TEST (PolyBLEP, SweepingThePitchAcrossTheWholeRangeKeepsEveryShapeBoundedAndFinite)
{
    // The current frequency sweeps from far below hearing to beyond half the rate and back,
    // as pitch modulation would move it, over a base frequency of each kind.
    struct Case { int waveform; double pulseWidth; };
    // Widths of 0 and 1 make the two edges of a pulse meet, and 0.02 or 0.999999 bring edges so
    // close that their corrections can overlap.
    const Case cases[] =
    {
        { Osc::sawtooth, 0.5 }, { Osc::triangle, 0.5 }, { Osc::rectangle, 0.5 }, { Osc::rectangle, 0.02 },
        { Osc::rectangle, 0.0 }, { Osc::rectangle, 1.0 }, { Osc::modifiedSquare, 0.7 }, { Osc::modifiedSquare, 0.0 },
        { Osc::triangularPulse, 0.05 }, { Osc::triangularPulse, 1.0 }, { Osc::trapezoidFixed, 0.5 },
        { Osc::trapezoidVariable, 0.0 }, { Osc::trapezoidVariable, 1.0 }, { Osc::trapezoidVariable, 0.999999 },
    };

    for (const auto& c : cases)
    {
        for (const auto base : { 1.0e-5, 0.01, 0.2 })
        {
            Osc osc (48000.0, c.waveform, base * 48000.0);
            osc.setPulseWidth (c.pulseWidth);
            constexpr int n = 48000;
            double largest = 0.0;

            for (int i = 0; i < n; ++i)
            {
                // Exponential up and down between 1e-6 and 0.7 cycles per sample.
                const auto position = 1.0 - std::abs (2.0 * i / n - 1.0);
                // The position runs from 0 up to 1 at the middle of the loop and back. A quarter
                // of the way in it is 0.5, which gives 1e-6 * sqrt (0.7e6), about 8.4e-4 cycles
                // per sample.
                osc.setCurrentFrequency (1.0e-6 * std::pow (0.7e6, position));

                const auto v = osc.getValue();
                // This has to stop the test before the maximum is taken: std::max (largest, NaN)
                // returns largest, so a NaN would vanish from the bound below.
                ASSERT_TRUE (std::isfinite (v)) << c.waveform << " " << c.pulseWidth << " " << base << " " << i;
                largest = std::max (largest, std::abs (v));
                osc.advancePhase();
            }

            // A square whose band leaves only its fundamental swings 4/pi; a narrow pulse on
            // its floor of -1 rings a little further.
            EXPECT_LT (largest, 1.5) << c.waveform << " width " << c.pulseWidth << " base " << base;
        }
    }
}

TEST (PolyBLEP, OscillatorsWithTheirOwnNoiseSeedsPlayUncorrelatedNoise)
{
    Osc a (48000.0, Osc::whiteNoise, 440.0), b (48000.0, Osc::whiteNoise, 440.0);
    a.setNoiseSeed (0);
    b.setNoiseSeed (1);

    double product = 0.0;
    constexpr int n = 100000;

    for (int i = 0; i < n; ++i)
        product += a.getValue() * b.getValue();

    // Independent uniform noise: the mean product is 0 within a few 1/(3 sqrt (n)).
    EXPECT_NEAR (product / n, 0.0, 0.01);

    // The same seed plays the same noise.
    Osc c (48000.0, Osc::whiteNoise, 440.0), d (48000.0, Osc::whiteNoise, 440.0);
    c.setNoiseSeed (7);
    d.setNoiseSeed (7);

    // Compared for exact equality, since one seed must give the same sequence bit for bit, not
    // just similar noise.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (c.getValue(), d.getValue()) << i;
}

} // namespace poly_blep_tests
} // namespace orvo
