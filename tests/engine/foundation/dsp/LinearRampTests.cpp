/*
 * Checks that setTarget stores the target and a step of (target - start) / length, so 1 to 0 over
 * 4 gives -0.25.
 */
#include "engine/foundation/dsp/LinearRamp.h"

#include <gtest/gtest.h>

using orvo::LinearRamp;

TEST (LinearRamp, SetTargetComputesTheStepOverTheGivenOrStoredLength)
{
    LinearRamp ramp;
    EXPECT_FALSE (ramp.ramping);
    EXPECT_EQ (ramp.rampLength, -1);

    ramp.setTarget (0.0f, 1.0f, 100);
    EXPECT_FLOAT_EQ (ramp.step, 0.01f);
    EXPECT_EQ (ramp.target, 1.0f);
    EXPECT_TRUE (ramp.ramping);

    ramp.setTarget (1.0f, 0.0f, 4);
    EXPECT_FLOAT_EQ (ramp.step, -0.25f);

    ramp.rampLength = 10;
    // Without a length argument the stored 10 is used: 2 / 10 = 0.2.
    ramp.setTarget (0.0f, 2.0f);
    EXPECT_FLOAT_EQ (ramp.step, 0.2f);
    EXPECT_EQ (ramp.rampLength, 10);
}
