/*
 * Checks the gains jpanner applies to blocks and to single frames, and the names its rule
 * parameter offers.
 */
#include "lattix/nodes/jdsp/JPanner.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (JPanner, BalancedRulePansAStereoBlockAndFrame)
{
    jdsp::jpanner<1> node;
    // Rule and pan are set before prepare, and the full gain is expected from the first sample, so
    // no ramp may be left when processing starts.
    node.setRule (1.0);
    node.setPan (0.5);
    node.prepare ({ 44100.0, 16, 2, nullptr });

    // balanced: 2 min (0.5, 1 - p), 2 min (0.5, p) with p = (pan + 1) / 2
    std::vector<float> l (16, 1.0f), r (16, 1.0f);
    float* ch[2] = { l.data(), r.data() };
    BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 16;
    node.process (d);

    // Pan 0.5 gives p = 0.75: left is 2 * min (0.5, 0.25) = 0.5 and right is 2 * min (0.5, 0.75) =
    // 1.
    EXPECT_EQ (l, std::vector<float> (16, 0.5f));
    EXPECT_EQ (r, std::vector<float> (16, 1.0f));

    float fl = 1.0f, fr = 1.0f;
    node.processStereoFrame (fl, fr);
    EXPECT_FLOAT_EQ (fl, 0.5f);
    EXPECT_FLOAT_EQ (fr, 1.0f);
}

TEST (JPanner, OneChannelPassesUnchanged)
{
    jdsp::jpanner<256> node;
    node.setPan (-1.0);
    node.prepare ({ 44100.0, 8, 1, nullptr });

    std::vector<float> m (8, 0.7f);
    float* ch[1] = { m.data() };
    BlockData d;
    d.channels = ch;
    d.numChannels = 1;
    d.numSamples = 8;
    node.process (d);

    float f = 0.7f;
    node.processMonoFrame (f);

    EXPECT_EQ (m, std::vector<float> (8, 0.7f));
    EXPECT_EQ (f, 0.7f);
}

TEST (JPanner, RuleParameterOffersSevenNamesAndStartsBalanced)
{
    jdsp::jpanner<1> node;
    parameter::data::List list;
    node.createParameters (list);

    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[1].valueNames.size(), 7);
    // The default value doubles as an index into the names, so reordering the names means changing
    // the default too.
    EXPECT_EQ (list[1].valueNames[(int) list[1].defaultValue], "Balanced");
    EXPECT_EQ (list[1].valueNames[3], "Sine4.5dB");
    EXPECT_EQ (list[1].valueNames[6], "Sqrt4p5dB");
}
