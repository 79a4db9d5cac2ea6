/*
 * Checks the built-in presets field by field against a fixed table, then writes one preset to its
 * tree form and reads it back to see which fields travel with it.
 */
#include "lattix/core/parameter/RangePreset.h"

#include <gtest/gtest.h>

using lattix::RangePreset;

TEST (RangePreset, BuiltInListPutsEachMiddleValueAtTheNormalisedHalf)
{
    struct Case { const char* name; double start, end, interval; bool inverted; double skew; const char* converter; };
    // Each skew follows from the value that should sit at 0.5, as log (0.5) / log ((middle -
    // start) / (end - start)). For "Osc Freq" the middle is 1000: 980 / 19980 is about 0.04905,
    // which gives 0.229905.
    const Case cases[] = {
        { "0-1", 0.0, 1.0, 0.0, false, 1.0, "NormalizedPercentage" },
        { "Inverted 0-1", 0.0, 1.0, 0.0, true, 1.0, "NormalizedPercentage" },
        { "Decibel Gain", -100.0, 0.0, 0.1, false, 5.42227, "Decibel" },
        { "1-16 steps", 1.0, 16.0, 1.0, false, 1.0, "Undefined" },
        { "Osc LFO", 0.0, 10.0, 0.0, false, 0.30103, "Undefined" },
        { "Osc Freq", 20.0, 20000.0, 0.0, false, 0.229905, "Frequency" },
        { "Linear 0-20k Hz", 0.0, 20000.0, 0.0, false, 1.0, "Frequency" },
        { "Freq Ratio Harmonics", 1.0, 16.0, 1.0, false, 1.0, "Undefined" },
        { "Freq Ratio Detune Coarse", 0.5, 2.0, 0.0, false, 0.63093, "NormalizedPercentage" },
        { "Freq Ratio Detune Fine", 1.0 / 1.1, 1.1, 0.0, false, 0.934240, "Undefined" },
    };

    const auto list = RangePreset::createPresetList();
    // A fatal check, since the loop below uses one index for both lists and would run past the
    // table if the preset list were longer.
    ASSERT_EQ (list.size(), (int) std::size (cases));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& p = list.getReference (i);
        const auto& c = cases[i];
        EXPECT_EQ (p.name, c.name);
        EXPECT_EQ (p.index, i + 1);
        EXPECT_DOUBLE_EQ (p.range.start, c.start) << c.name;
        EXPECT_DOUBLE_EQ (p.range.end, c.end) << c.name;
        EXPECT_EQ (p.range.interval, c.interval) << c.name;
        EXPECT_EQ (p.range.inverted, c.inverted) << c.name;
        EXPECT_NEAR (p.range.skew, c.skew, 1e-5) << c.name;
        EXPECT_EQ (p.converterName, c.converter) << c.name;
    }

    EXPECT_NEAR (list[5].range.convertFrom0to1 (0.5), 1000.0, 1e-6);
}

TEST (RangePreset, TreeFormKeepsNameAndRangeButNotIndexOrConverter)
{
    auto p = RangePreset::createPresetList()[2];
    const auto t = p.toValueTree();
    EXPECT_EQ (t.getType().toString(), "Range");
    EXPECT_EQ (t["ID"].toString(), "Decibel Gain");
    EXPECT_FALSE (t.hasProperty ("TextToValueConverter"));

    RangePreset read;
    // Set beforehand to a value that the preset at list position 2 doesn't have, so that an index
    // changed by reading would show.
    read.index = 7;
    read.fromValueTree (t);
    EXPECT_EQ (read.name, "Decibel Gain");
    EXPECT_EQ (read.index, 7);
    EXPECT_TRUE (read.converterName.isEmpty());
    EXPECT_NEAR (read.range.skew, p.range.skew, 1e-9);
    EXPECT_EQ (read.range.start, -100.0);
}
