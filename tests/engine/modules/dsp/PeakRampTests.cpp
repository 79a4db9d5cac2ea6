#include "engine/modules/dsp/PeakRamp.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

TEST (PeakRamp, RampsToEachBlocksPeakOverTheNextBlock)
{
    PeakRamp p;
    p.prepare (4);

    const float inputs[] = { 0.0f, 0.5f, -1.0f, 0.25f,     // the first block: peak 1
                             0.0f, 0.1f, 0.2f, 0.0f,       // call 5 measures, then stores three
                             0.0f, 0.0f };
    const float expected[] = { 0.0f, 0.0f, 0.0f, 0.0f,
                               0.25f, 0.5f, 0.75f, 1.0f,
                               1.25f,                      // the step goes on past the target
                               1.25f - 0.2625f };          // peak 0.2: step (0.2 - 1.25) / 4

    for (int i = 0; i < (int) std::size (inputs); ++i)
        EXPECT_NEAR (p.process (inputs[i]), expected[i], 1.0e-6f) << "call " << i + 1;
}

TEST (PeakRamp, KeepsItsLastStepUntilTheNextBlockAndReportsRamping)
{
    PeakRamp p;
    p.prepare (2);

    p.process (0.3f);
    p.process (0.3f);
    EXPECT_FALSE (p.isRamping());

    EXPECT_NEAR (p.process (0.0f), 0.15f, 1.0e-6f);     // ramp to 0.3 in steps of 0.15
    EXPECT_TRUE (p.isRamping());
    EXPECT_NEAR (p.process (0.0f), 0.3f, 1.0e-6f);
    EXPECT_FALSE (p.isRamping());
}

TEST (PeakRamp, PreparingAgainRestartsFromZeroWithoutTheOldRamp)
{
    PeakRamp p;
    p.prepare (4);

    for (float x : { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f })
        p.process (x);

    ASSERT_GT (p.getValue(), 0.0f);

    p.prepare (2);      // shrinks; the new first block reads nothing of the old run

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (p.process (0.0f), 0.0f) << i;

    EXPECT_EQ (p.process (0.0f), 0.0f) << "a silent block ramps to 0";
}

TEST (PeakRamp, AnUnpreparedRampStaysAtZero)
{
    PeakRamp p;

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.process (1.0f), 0.0f);
}

} // namespace
} // namespace orvo
