/*
 * Checks a follower whose times mean 99 % of a step: the coefficient is exp (ln 0.01 / samples).
 * The tests pass the times to the constructor, give the sample rate, feed steps through process()
 * and read the value back; the last one leaves out the rate and finds the input unsmoothed.
 */
#include "engine/modules/dsp/EnvelopeFollowerCore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{

TEST (EnvelopeFollowerCore, CoefficientsReachNinetyNinePercentWithinTheTime)
{
    struct Case { float ms; double rate; double expected; };

    const Case cases[] = {
        { 10.0f, 44100.0, std::exp (std::log (0.01) / 441.0) },
        { 100.0f, 48000.0, std::exp (std::log (0.01) / 4800.0) },
        { 0.0f, 44100.0, 0.0 },         // follows at once
        { -5.0f, 44100.0, 0.0 },        // a negative time is no time
    };

    for (const auto& c : cases)
    {
        EnvelopeFollowerCore f (c.ms, c.ms);
        f.setSampleRate (c.rate);
        EXPECT_NEAR (f.getAttackCoefficient(), c.expected, 1.0e-12) << c.ms;
        EXPECT_NEAR (f.getReleaseCoefficient(), c.expected, 1.0e-12) << c.ms;
    }

    EnvelopeFollowerCore tenMs (10.0f, 10.0f);
    tenMs.setSampleRate (44100.0);
    EXPECT_NEAR (tenMs.getAttackCoefficient(), 0.98961, 1.0e-5);

    // 441 steps of a unit step reach 99 %.
    for (int i = 0; i < 441; ++i)
        tenMs.process (1.0);

    EXPECT_NEAR (tenMs.getCurrentValue(), 0.99, 1.0e-9);
}

TEST (EnvelopeFollowerCore, RisesWithTheAttackAndFallsWithTheRelease)
{
    // 1 ms is 44.1 samples, so 10000 samples settle the attack; the release of 100 s is 4.41
    // million samples, and 100 of them lose only about 0.0001.
    EnvelopeFollowerCore f (1.0f, 100000.0f);
    f.setSampleRate (44100.0);

    for (int i = 0; i < 10000; ++i)
        f.process (1.0);

    EXPECT_NEAR (f.getCurrentValue(), 1.0, 1.0e-9);
    EXPECT_LE (f.getCurrentValue(), 1.0);

    // A long release barely moves in a short silence.
    for (int i = 0; i < 100; ++i)
        f.process (0.0);

    EXPECT_GT (f.getCurrentValue(), 0.999);

    // The new release has to take effect without another setSampleRate(); 441 samples are then ten
    // release times.
    f.setRelease (1.0f);

    for (int i = 0; i < 441; ++i)
        f.process (0.0);

    EXPECT_LT (f.getCurrentValue(), 1.0e-4);
}

TEST (EnvelopeFollowerCore, WithoutASampleRateTheCoefficientsStayUnsetAndTheInputPasses)
{
    EnvelopeFollowerCore f (10.0f, 50.0f);
    f.setAttack (20.0f);

    EXPECT_EQ (f.getAttackCoefficient(), -1.0);
    EXPECT_EQ (f.getReleaseCoefficient(), -1.0);
    // The first input rises and the second falls, so both directions are seen to pass unsmoothed.
    EXPECT_EQ (f.process (0.5), 0.5);
    EXPECT_EQ (f.process (0.25), 0.25);
}

} // namespace
} // namespace orvo
