// The AHDSR core's stages against their closed forms, computed in double precision from the
// envelope's settings alone: the attack as L (b^(n/N) - 1) / (b - 1), the decay and the
// release as exponentials towards S - r and -r with the coefficient of their times.
#include "engine/modules/modulators/ahdsr_base.h"

#include <gtest/gtest.h>

#include <cmath>

using lattix::envelope::pimpl::ahdsr_base;

namespace
{
constexpr double rate = 48000.0;

// The voice takes the attack level and the stage times at the moment of this call, so the core's
// settings must come before it. The returned state keeps a pointer to the core, which has to
// outlive it.
ahdsr_base::state_base voiceOf (ahdsr_base& core)
{
    core.setSampleRate (rate);
    ahdsr_base::state_base s;
    s.envelope = &core;
    s.attackLevel = core.attackLevel;
    s.applyAttackTime (core.attack);
    s.applyDecayTime (core.decay);
    s.applyReleaseTime (core.release);
    return s;
}

// Factor per sample of an exponential that aims ratio past its target. A full drop of 1 starts 1 +
// ratio above the asymptote and ends ratio above it, so the factor to the power of N samples is
// ratio / (1 + ratio); 200 ms give N = 9600.
double coefficientOf (double timeMs, double ratio)
{
    return std::exp (-std::log ((ratio + 1.0) / ratio) / (rate * 0.001 * timeMs));
}
}

TEST (AhdsrStageClosedForm, AttackFollowsThePowerOfItsBase)
{
    for (float curve : { 0.0f, 0.25f, 0.75f, 1.0f })
    {
        ahdsr_base core;
        core.setAttackTime (50.0f);
        core.setAttackCurve (curve);
        auto s = voiceOf (core);
        s.currentState = ahdsr_base::Attack;

        const double b = core.attackBase;
        const double numSamples = rate * 50.0 / 1000.0;

        // 50 ms are 2400 samples; stopping at 2299 keeps the ticks inside the attack.
        for (int n = 1; n < 2300; ++n)
        {
            const auto v = s.tick();
            const auto expected = (std::pow (b, n / numSamples) - 1.0) / (b - 1.0);
            ASSERT_NEAR (v, expected, 2.0e-3) << "curve " << curve << " sample " << n;
        }
    }
}

TEST (AhdsrStageClosedForm, DecayAndReleaseAreExponentialsPastTheirTargets)
{
    for (float decayCurve : { 0.0f, 0.5f, 1.0f })
    {
        ahdsr_base core;
        core.setAttackTime (0.0f);
        core.setHoldTime (0.0f);
        core.setDecayTime (200.0f);
        core.setSustainLevel (0.4f);
        core.setReleaseTime (120.0f);
        core.setDecayCurve (decayCurve);
        auto s = voiceOf (core);
        s.currentState = ahdsr_base::Attack;

        const double r = core.targetRatio;
        const double sustain = 0.4;

        // attack 0 and hold 0: the first tick lands on the level and takes one decay step
        const auto decayCoef = coefficientOf (200.0, r);
        double v = s.tick();
        ASSERT_NEAR (v, (sustain - r) + (1.0 - sustain + r) * decayCoef, 1.0e-5);

        // The tick above was step 1, so the count goes on from 2.
        for (int n = 2; s.currentState == ahdsr_base::Decay; ++n)
        {
            v = s.tick();

            // The tick that leaves the stage is not held to the exponential, as it may already
            // return the sustain level.
            if (s.currentState == ahdsr_base::Decay)
            {
                ASSERT_NEAR (v, (sustain - r) + (1.0 - sustain + r) * std::pow (decayCoef, n), 1.0e-4) << "decay sample " << n;
            }
        }

        ASSERT_EQ (s.currentState, ahdsr_base::Sustain);
        EXPECT_NEAR (s.tick(), sustain, 1.0e-6);

        s.currentState = ahdsr_base::Release;
        const auto releaseCoef = coefficientOf (120.0, r);
        // The release falls from wherever the voice stands, here the sustain level, so the start
        // is read and not assumed to be 1.
        const auto start = (double) s.currentValue;

        for (int n = 1; s.currentState == ahdsr_base::Release; ++n)
        {
            v = s.tick();

            if (s.currentState == ahdsr_base::Release)
                ASSERT_NEAR (v, -r + (start + r) * std::pow (releaseCoef, n), 1.0e-4) << "release sample " << n;
            else
                EXPECT_EQ (v, 0.0f);
        }
    }
}
