/*
 * Tests the smoothers directly, without a node: the step count of the linear ramp, the coefficient
 * of the low pass, and the dynamic smoother that passes its calls on to the selected one. The
 * pattern is to set a time, prepare with a rate and block size, set a target and advance once per
 * control step. Some cases read the per voice state to check derived values.
 */
#include "lattix/nodes/control/Smoothers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace
{
PrepareSpecs specsAt (double rate, int blockSize)
{
    // Two channels and no voice handler, so no single voice is selected.
    return { rate, blockSize, 2, nullptr };
}
}

TEST (Smoothers, TheLinearRampTakesTheNearestWholeNumberOfControlStepsOverItsTime)
{
    struct Case { double timeMs; double rate; int blockSize; int steps; };

    // The last case rounds down to nothing: a block of 4096 samples lasts about 93 ms, far longer
    // than 5 ms. A sample rate of 0 gives zero steps as well.
    for (auto c : { Case { 100.0, 44100.0, 512, 9 }, Case { 20.0, 48000.0, 1, 960 }, Case { 0.0, 44100.0, 64, 0 },
                    Case { 100.0, 0.0, 512, 0 }, Case { 5.0, 44100.0, 4096, 0 } })
    {
        smoothers::linear_ramp<256> r;
        r.setSmoothingTime (c.timeMs);
        r.prepare (specsAt (c.rate, c.blockSize));

        for (auto& s : r.state.getAll())
        {
            ASSERT_EQ (s.numSteps, c.steps) << c.timeMs << " ms at " << c.rate << "/" << c.blockSize;
            // With zero steps the factor is 0, which avoids a division by zero.
            ASSERT_DOUBLE_EQ (s.stepFactor, c.steps > 0 ? 1.0 / c.steps : 0.0);
        }
    }

    // a new time refreshes the prepared steps
    smoothers::linear_ramp<1> r;
    // The reverse order of the loop above: prepare first, then the time.
    r.prepare (specsAt (44100.0, 512));
    r.setSmoothingTime (100.0);
    EXPECT_EQ (r.state.getFirst().numSteps, 9);
}

TEST (Smoothers, ADisabledLinearRampReportsItsTargetWhileARampRuns)
{
    smoothers::linear_ramp<256> r;
    r.setSmoothingTime (100.0);
    r.prepare (specsAt (44100.0, 64));
    r.set (1.0);
    r.advance();
    // 100 ms at 64 samples make 69 steps, so two steps leave the ramp well inside its range.
    r.advance();
    ASSERT_GT (r.get(), 0.0f);
    ASSERT_LT (r.get(), 1.0f);

    r.enabled = false;
    EXPECT_EQ (r.get(), 1.0f);

    r.enabled = true;
    r.reset();
    EXPECT_EQ (r.get(), 1.0f) << "reset jumps to the target";
    EXPECT_EQ (r.state.getFirst().stepsLeft, 0);
    EXPECT_EQ (r.state.getFirst().delta, 0.0);
}

TEST (Smoothers, TheLowPassCoefficientFollowsItsTimeAtTheControlRateAndZeroFollowsAtOnce)
{
    smoothers::low_pass<1> lp;
    lp.setSmoothingTime (50.0);
    lp.prepare (specsAt (44100.0, 512));
    // 50 ms correspond to a cutoff of 1000 / 50 = 20 Hz.
    EXPECT_FLOAT_EQ (lp.coefficient.load(), (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 20.0 / (44100.0 / 512.0)));

    lp.set (1.0);
    EXPECT_LT (lp.advance(), 1.0f);

    lp.setSmoothingTime (0.0);
    lp.set (0.25);
    // Exact equality: with a time of 0 the step lands on the target itself.
    EXPECT_EQ (lp.advance(), 0.25f);

    lp.setSmoothingTime (50.0);
    lp.set (0.75);
    lp.advance();
    lp.reset();
    EXPECT_EQ (lp.get(), 0.75f);
    EXPECT_FALSE (lp.state.getFirst().moving);
}

TEST (Smoothers, TheDynamicSmootherGivesItsTimeToTheSelectedOneAndReportsItsLastStep)
{
    smoothers::dynamic<1> d;
    d.prepare (specsAt (44100.0, 512));
    d.setSmoothingTime (100.0);
    EXPECT_EQ (d.getSelected().smoothingTimeMs, 100.0);

    d.set (1.0);
    const auto first = d.advance();
    d.advance();
    const auto second = d.getLastValue();
    ASSERT_NE (first, second);
    EXPECT_EQ (d.get(), second);

    d.reset();
    EXPECT_EQ (d.getSelected().get(), 1.0f) << "reset jumps the selected smoother";
    // get returns the value stored by the last advance, which reset leaves alone. Only the
    // selected smoother's own value jumps.
    EXPECT_EQ (d.get(), second) << "the value reported stays the last step's";

    d.setMode ("Low Pass");
    EXPECT_EQ (d.getSelected().smoothingTimeMs, 100.0) << "a newly selected smoother takes the time";
}
