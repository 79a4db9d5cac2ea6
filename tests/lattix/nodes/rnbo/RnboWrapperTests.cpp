// The tape saturation patch as a node: its parameters from the patch's records, their
// callbacks reaching the core, its controller events and its processing once prepared.
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/rnbo/RnboTubeTapeSaturationNode.h"

#include <gtest/gtest.h>

namespace rnbo_wrapper_tests
{
using Node = project::RnboTubeTapeSaturation<1>;

TEST (RnboWrapper, ThePatchsParametersBecomeNodeParameters)
{
    Node node;
    lattix::parameter::data::List l;
    node.createParameters (l);

    struct Expected { const char* name; double min, max, initial; };
    const Expected expected[] = { { "KnbDryWet", 0, 100, 50 }, { "KnbInput", -48, 48, 0 }, { "KnbDrive", 0.1, 100, 50 },
                                  { "KnbBlend", 0, 100, 50 }, { "KnbOutput", -24, 12, 0 } };

    ASSERT_EQ (l.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& p = l.getReference (i);
        EXPECT_EQ (p.id, juce::String (expected[i].name));
        EXPECT_DOUBLE_EQ (p.range.start, expected[i].min);
        EXPECT_DOUBLE_EQ (p.range.end, expected[i].max);
        EXPECT_EQ (p.range.interval, 0.0);
        EXPECT_EQ (p.range.skew, 1.0);
        EXPECT_DOUBLE_EQ (p.defaultValue, expected[i].initial);
    }

    // moving a parameter sets the patch's value of its index
    l.getReference (2).callback.call (7.0);
    EXPECT_FLOAT_EQ ((float) node.getCore().getParameterValue (2), 7.0f);
}

TEST (RnboWrapper, AControllerTenEventMovesTheMix)
{
    Node node;
    orvo::OrvoEvent cc { orvo::OrvoEvent::Type::Controller, 10, 127, 5 }, other { orvo::OrvoEvent::Type::Controller, 11, 0, 5 };
    orvo::OrvoEvent note { orvo::OrvoEvent::Type::NoteOn, 10, 100, 5 };
    node.handleOrvoEvent (other);
    node.handleOrvoEvent (note);
    EXPECT_EQ (node.getCore().getParameterValue (0), 50.0);
    node.handleOrvoEvent (cc);
    EXPECT_EQ (node.getCore().getParameterValue (0), 100.0);
}

TEST (RnboWrapper, ItProcessesInPlaceOncePrepared)
{
    lattix::OpaqueNode n;
    n.create<Node>();

    lattix::NodeSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 512;
    specs.numChannels = 2;
    n.prepare (specs);

    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    l[10] = 0.5f;
    float* channels[2] = { l.data(), r.data() };
    lattix::BlockData d { channels, nullptr, 512, 0, 2 };
    n.process (d);

    EXPECT_NE (l[10], 0.0f);
    EXPECT_EQ (r[10], 0.0f);
}

} // namespace rnbo_wrapper_tests
