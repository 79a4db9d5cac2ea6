/*
 * Runs one block, one frame and a reset through several control nodes created in a chain network,
 * and checks that the audio comes out exactly as it went in.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (ControlNodeBases, ANodeOutsideTheSignalPathLeavesBlocksAndFramesUntouched)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto path : { "control.xfader", "control.xy", "control.bang", "control.minmax" })
    {
        // The node's name is the path after the first dot, so "control.xfader" becomes "xfader".
        auto* n = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nettest::makeNode (path, juce::String (path).fromFirstOccurrenceOf (".", false, false)), true));
        ASSERT_NE (n, nullptr) << path;
        n->prepare ({ 44100.0, 8, 2 });

        float l[8], r[8];

        for (int i = 0; i < 8; ++i)
        {
            // Sample 0 is zero in both channels, so a node that cleared its block would show up
            // only from sample 1 on.
            l[i] = 0.1f * (float) i;
            r[i] = -0.2f * (float) i;
        }

        float* ch[2] = { l, r };
        // The block points at l and r themselves, so whatever a node wrote would land in the
        // arrays compared below.
        BlockData d { ch, nullptr, 8, 0, 2 };
        n->process (d);

        float frame[2] = { 0.25f, -0.5f };
        FrameSamples f { 2, frame };
        n->processFrame (f);
        n->reset();

        for (int i = 0; i < 8; ++i)
        {
            // Exact comparison works because the same expression is computed again from i.
            EXPECT_EQ (l[i], 0.1f * (float) i) << path;
            EXPECT_EQ (r[i], -0.2f * (float) i) << path;
        }

        EXPECT_EQ (frame[0], 0.25f) << path;
        EXPECT_EQ (frame[1], -0.5f) << path;
    }
}
