/*
 * Checks expand, which turns one control value per eight samples into a ramp in the same buffer,
 * and isConstant, which tells whether values are flat around a given one. The control values for a
 * range lie at its start sample / 8. expand returns true when it has written the ramp; on false
 * the samples are left as they are and the caller uses lastValue, which carries the end of one
 * range into the next.
 */
#include "engine/foundation/dsp/ModulationBufferHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using orvo::ModulationBufferHelpers;

TEST (ModulationBufferHelpers, ExpandRampsEachGroupFromThePreviousValue)
{
    // The -99 marks samples that have not been written.
    std::vector<float> data (16, -99.0f);
    data[0] = 1.0f;
    data[1] = 1.0f;
    float lastValue = 0.0f;

    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 0, 16, lastValue));

    // A group starts at the previous value and stops one step short of its own: 0, 0.125 and so on
    // to 0.875. The next group then starts at 1.0.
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
    // Kept apart from the buffer, so the expected ramps do not depend on what expand does to its
    // input.
    const float control[] = { 8.0f, 0.0f, 4.0f, 4.0f };

    for (int k = 0; k < 4; ++k)
        data[(size_t) (2 + k)] = control[k];

    float lastValue = 0.0f;
    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 16, 32, lastValue));

    float previous = 0.0f;

    for (int k = 0; k < 4; ++k)
    {
        // In the second group previous is 8 and the control value 0, so its samples fall 8, 7, 6
        // down to 1.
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
    data[1] = 1.0004f;
    float lastValue = 1.0004f;

    EXPECT_FALSE (ModulationBufferHelpers::expand (data.data(), 0, 16, lastValue));
    EXPECT_EQ (lastValue, 1.0004f);
    EXPECT_EQ (data[1], 1.0004f);
    // Sample 2 still holds its old 5.0: on a false return the buffer is not a usable signal.
    EXPECT_EQ (data[2], 5.0f);
}

TEST (ModulationBufferHelpers, ExpandedValuesDoNotDependOnHowTheRangeIsSplit)
{
    // 64 control values, expanded as one range or as several ranges one after another, the way
    // a voice renders them at different host block sizes. A constant range reads as lastValue,
    // as the chains read it.
    struct Case { const char* name; float start; float stepPerValue; };

    // The slow cases move by 63 * 0.00001 = 0.00063 in all. If small movements were dropped for a
    // whole range, the result would depend on where the ranges are cut.
    const Case cases[] = {
        { "constant", 0.5f, 0.0f },
        { "slow rise, below 0.001 in all", 0.5f, 1.0e-5f },
        { "slow fall, below 0.001 in all", 0.5f, -1.0e-5f },
        { "fast rise", 0.0f, 0.01f },
    };

    constexpr int numValues = 64;
    const std::vector<int> splits[] = { { 64 }, { 1, 63 }, { 2, 30, 32 }, std::vector<int> (64, 1), { 13, 7, 44 } };

    for (const auto& c : cases)
    {
        const auto render = [&c] (const std::vector<int>& split)
        {
            std::vector<float> data ((size_t) numValues * 8, -99.0f);
            std::vector<float> output (data.size());
            // Carried across all ranges of one split, so that each range ramps on from where the
            // last one ended.
            float lastValue = c.start;
            int startValue = 0;

            for (auto n : split)
            {
                // A range reads its compact control values at its start sample / 8, which lies
                // inside the ranges already expanded: write them just before expanding.
                for (int k = 0; k < n; ++k)
                    data[(size_t) (startValue + k)] = c.start + c.stepPerValue * (float) (startValue + k);

                const auto startSample = startValue * 8;

                // Copied out at once, because the next range's control values are written over
                // samples expanded here.
                if (ModulationBufferHelpers::expand (data.data(), startSample, n * 8, lastValue))
                    std::copy (data.begin() + startSample, data.begin() + startSample + n * 8, output.begin() + startSample);
                else
                    std::fill (output.begin() + startSample, output.begin() + startSample + n * 8, lastValue);

                startValue += n;
            }

            return output;
        };

        const auto reference = render (splits[0]);

        for (const auto& split : splits)
        {
            const auto output = render (split);

            // Compared exactly, not within a tolerance, against the run with a single range.
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], reference[i]) << c.name << ", split into " << split.size() << " ranges, sample " << i;
        }
    }
}

TEST (ModulationBufferHelpers, ExpandRampsWhenTheLastValueLiesOutsideFlatValues)
{
    std::vector<float> data (8, 0.0f);
    data[0] = 1.0f;
    // One control value is flat in itself, but 0.5 is not near it, so a ramp is needed: 0.5 + 4 *
    // 0.5 / 8 = 0.75 at sample 4.
    float lastValue = 0.5f;

    EXPECT_TRUE (ModulationBufferHelpers::expand (data.data(), 0, 8, lastValue));
    EXPECT_FLOAT_EQ (data[0], 0.5f);
    EXPECT_FLOAT_EQ (data[4], 0.75f);
}

TEST (ModulationBufferHelpers, IsConstantNeedsASmallSpanAroundTheValue)
{
    struct Case { float value; float a; float b; bool constant; };

    // The value may lie on the edge of the span, as in the second row. In the third the values are
    // close together but 1.0 lies below both, and in the last the span of 0.002 is too wide.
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
