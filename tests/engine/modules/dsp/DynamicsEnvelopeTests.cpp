/*
 * Pins down the smoothing maths behind the dynamics envelopes: a coefficient is exp (-1000 / (ms *
 * rate)), so after the set time a step still has 1/e of its way to go. The first test holds
 * DynamicsTimes against that formula over a table of times and rates; the second feeds a step to a
 * default DynamicsEnvelope and checks where it stands after 10 ms.
 */
#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace dynamics_envelope_tests
{

TEST (DynamicsTimes, CoefficientsMatchTheTimesFromConstructionOn)
{
    struct Case { const char* name; double attackMs, releaseMs, sampleRate; bool setRate; double rateUsed; };

    const Case cases[] = {
        { "as constructed",                  1.0, 100.0, 0.0,     false, DynamicsTimes::defaultSampleRate },
        { "at a set rate",                   20.0, 200.0, 48000.0, true,  48000.0 },
        { "a rate of 0 means the default",   5.0, 50.0,  0.0,     true,  DynamicsTimes::defaultSampleRate },
        { "a negative rate too",             5.0, 50.0,  -1.0,    true,  DynamicsTimes::defaultSampleRate },
        { "0 ms follows at once",            0.0, 0.0,   48000.0, true,  48000.0 },
    };

    for (const auto& c : cases)
    {
        DynamicsTimes times (c.attackMs, c.releaseMs);

        // The first row skips this call, so its coefficients can only come from the constructor.
        if (c.setRate)
            times.setSampleRate (c.sampleRate);

        const auto expected = [&] (double ms) { return ms > 0.0 ? std::exp (-1000.0 / (ms * c.rateUsed)) : 0.0; };

        EXPECT_EQ (times.getSampleRate(), c.rateUsed) << c.name;
        EXPECT_NEAR (times.getAttackCoefficient(), expected (c.attackMs), 1.0e-12) << c.name;
        EXPECT_NEAR (times.getReleaseCoefficient(), expected (c.releaseMs), 1.0e-12) << c.name;
    }
}

TEST (DynamicsEnvelope, AnEnvelopeNeverSetTakesItsTenMillisecondAttack)
{
    DynamicsEnvelope envelope;
    const auto attackSamples = (int) std::round (0.01 * DynamicsTimes::defaultSampleRate);

    EXPECT_LT (envelope.process (12.0), 1.0) << "the first sample of a step is smoothed, not taken whole";

    for (int i = 1; i < attackSamples; ++i)
        envelope.process (12.0);

    // With 1/e left to go, the envelope has covered 1 - 0.368 = 0.632 of the step to 12, about
    // 7.59.
    EXPECT_NEAR (envelope.getValue() / 12.0, 1.0 - std::exp (-1.0), 0.01);
}

} // namespace dynamics_envelope_tests
} // namespace orvo
