#include "engine/foundation/dsp/ModulationBufferHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using orvo::ModulationBufferHelpers;

TEST (ModulationBufferHelpers, ExpandRampsEachGroupFromThePreviousValue)
{
    std::vector<float> data (16, -99.0f);
    data[0] = 1.0f;
    data[1] = 1.0f;
    float lastValue = 0.0f;

    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 0, 16, lastValue));

    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ (data[(size_t) j], 0.125f * (float) j);

    for (int j = 8; j < 16; ++j)
        EXPECT_FLOAT_EQ (data[(size_t) j], 1.0f);

    EXPECT_EQ (lastValue, 1.0f);
}

TEST (ModulationBufferHelpers, ExpandReadsTheCompactValuesOfAnOffsetRange)
{
    // Range 16..48: its four control values sit at data[2..5], inside the range they expand into.
    std::vector<float> data (48, -99.0f);
    const float control[] = { 8.0f, 0.0f, 4.0f, 4.0f };

    for (int k = 0; k < 4; ++k)
        data[(size_t) (2 + k)] = control[k];

    float lastValue = 0.0f;
    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 16, 32, lastValue));

    float previous = 0.0f;

    for (int k = 0; k < 4; ++k)
    {
        for (int j = 0; j < 8; ++j)
            EXPECT_FLOAT_EQ (data[(size_t) (16 + 8 * k + j)], previous + (float) j * (control[k] - previous) / 8.0f) << k << " " << j;

        previous = control[k];
    }

    EXPECT_EQ (lastValue, 4.0f);
    EXPECT_EQ (data[0], -99.0f);
    EXPECT_EQ (data[15], -99.0f) << "samples before the range stay untouched";
}

TEST (ModulationBufferHelpers, ExpandLeavesAFlatBlockAlone)
{
    std::vector<float> data (16, 5.0f);
    data[0] = 1.0004f;
    data[1] = 1.0002f;
    float lastValue = 1.0003f;

    EXPECT_FALSE (ModulationBufferHelpers::expand (data.data(), 0, 16, lastValue));
    EXPECT_EQ (lastValue, 1.0004f);
    EXPECT_EQ (data[1], 1.0002f);
    EXPECT_EQ (data[2], 5.0f);
}

TEST (ModulationBufferHelpers, ExpandRampsWhenTheLastValueLiesOutsideFlatValues)
{
    std::vector<float> data (8, 0.0f);
    data[0] = 1.0f;
    float lastValue = 0.5f;

    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 0, 8, lastValue));
    EXPECT_FLOAT_EQ (data[0], 0.5f);
    EXPECT_FLOAT_EQ (data[4], 0.75f);
}

TEST (ModulationBufferHelpers, IsConstantNeedsASmallSpanAroundTheValue)
{
    struct Case { float value; float a; float b; bool constant; };

    const Case cases[] = {
        { 1.0003f, 1.0004f, 1.0002f, true },
        { 1.0004f, 1.0004f, 1.0002f, true },
        { 1.0f, 1.0004f, 1.0002f, false },
        { 1.0f, 1.0f, 1.002f, false },
    };

    for (const auto& c : cases)
    {
        const float values[] = { c.a, c.b };
        EXPECT_EQ (ModulationBufferHelpers::isConstant (c.value, values, 2), c.constant) << c.value;
    }
}
