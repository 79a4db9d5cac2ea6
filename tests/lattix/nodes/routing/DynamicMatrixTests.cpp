/*
 * Feeds known channel values through a routing matrix and checks that each output is the sum of
 * the sources routed to it. renderMatrix fills buffers from matrixInput, lets the node overwrite
 * them in place and returns them, so tests can recompute the input for comparison. Other tests
 * carry a routing from one matrix to another through encoded text held in a node's property tree,
 * and check that weak references become null on destruction. Connections have to be set up before
 * rendering starts.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/DynamicMatrix.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

namespace
{
/** Channel c of sample i holds a value unique to both. */
float matrixInput (int c, int i)     { return (float) (c + 1) + (float) i * 0.001f; }

/** Renders numChannels channels in blocks of the given length (0: frame by frame). */
std::vector<std::vector<float>> renderMatrix (routing::dynamic_matrix& m, int numChannels, int n, int blockLength)
{
    std::vector<std::vector<float>> data ((size_t) numChannels, std::vector<float> ((size_t) n));

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            data[(size_t) c][(size_t) i] = matrixInput (c, i);

    // Frame mode passes blockLength 0, and jmax turns that into a step of one sample; a step of 0
    // would never end the loop.
    for (int start = 0; start < n; start += juce::jmax (1, blockLength))
    {
        if (blockLength == 0)
        {
            // Frame calls exist here for one or two channels only, so callers must not ask for
            // block length 0 with more channels than that.
            if (numChannels == 1)
                m.processMonoFrame (data[0][(size_t) start]);
            else
                m.processStereoFrame (data[0][(size_t) start], data[1][(size_t) start]);

            continue;
        }

        // The last block is shortened to what is left: with 5000 samples and blocks of 4096, the
        // second block has 904.
        const auto len = juce::jmin (blockLength, n - start);
        std::vector<float*> ch;

        // The pointers are shifted to the block's start, so the node writes its result straight
        // into data. The reference in the loop matters: a copy would leave pointers to freed
        // memory.
        for (auto& c : data)
            ch.push_back (c.data() + start);

        BlockData d { ch.data(), nullptr, len, 0, numChannels };
        m.process (d);
    }

    return data;
}
}

TEST (DynamicMatrixNode, EachOutputIsTheSumOfTheSourcesRoutedToItAtEveryBlockSize)
{
    struct Connection { int source, destination; bool isSend; };
    struct Case { int numChannels; std::vector<Connection> connections; };

    const std::vector<Case> cases {
        { 2, { { 0, 1, false }, { 0, 0, true } } },                            // L to R, and sent to L
        { 2, { { 0, 1, false }, { 0, 0, true }, { 1, 1, false } } },           // R = L + R
        { 1, { { 0, 0, false } } },
        { 4, { { 0, 3, false }, { 1, 3, false }, { 2, 0, true }, { 3, 2, false } } },
        { 8, { { 7, 0, false }, { 6, 0, true }, { 0, 7, false } } }
    };

    for (const auto& c : cases)
    {
        // 0 selects frame mode. 3, 64, 512 and 4096 do not divide 5000, so these runs also end in
        // a shorter block, such as 2 samples for a length of 3.
        for (auto blockLength : { 0, 1, 3, 64, 512, 4096 })
        {
            if (blockLength == 0 && c.numChannels > 2)
                continue;

            routing::dynamic_matrix m;
            m.prepare ({ 44100.0, 4096, c.numChannels, nullptr });
            // Without this, connections present after prepare would add to the listed ones and
            // spoil the expected sums.
            m.getMatrix().clearAllConnections();

            for (auto con : c.connections)
                con.isSend ? m.getMatrix().addSendConnection (con.source, con.destination)
                           : m.getMatrix().addConnection (con.source, con.destination);

            const auto out = renderMatrix (m, c.numChannels, 5000, blockLength);

            // A step of 7 shares no factor with 64, 512 or 4096, so the checked samples fall on
            // changing positions within the blocks.
            for (int i = 0; i < 5000; i += 7)
            {
                // Channels that are no destination stay at 0, so an unrouted output must be silent
                // instead of passing its input. In the four-channel case at sample 7, channel 3
                // expects 1.007 + 2.007 = 3.014 and channel 1 expects 0.
                std::vector<double> expected ((size_t) c.numChannels, 0.0);

                for (auto con : c.connections)
                    expected[(size_t) con.destination] += matrixInput (con.source, i);

                for (int ch = 0; ch < c.numChannels; ++ch)
                    ASSERT_NEAR (out[(size_t) ch][(size_t) i], expected[(size_t) ch], 1.0e-5)
                        << c.numChannels << " channels, block " << blockLength << ", channel " << ch << ", sample " << i;
            }
        }
    }
}

TEST (DynamicMatrixNode, BlocksOfMoreThanEightChannelsPassUnchanged)
{
    routing::dynamic_matrix m;
    m.prepare ({ 44100.0, 512, 10, nullptr });
    m.getMatrix().clearAllConnections();
    // If this connection were applied, channel 5 would carry channel 0's values, so the exact
    // comparison below would notice it.
    m.getMatrix().addConnection (0, 5);

    const auto out = renderMatrix (m, 10, 256, 64);

    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], matrixInput (c, i));
}

TEST (DynamicMatrixNode, TheRoutingTravelsThroughItsStoredText)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto tree = nettest::makeNode ("routing.matrix", "m");
    auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, tree, true));
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getNodeDescription(), "A dynamic routing matrix for any arbitrary channel routing");

    routing::dynamic_matrix source;
    source.prepare ({ 44100.0, 512, 4, nullptr });
    source.getMatrix().clearAllConnections();
    source.getMatrix().addConnection (0, 2);
    source.getMatrix().addSendConnection (3, 1);
    const auto text = routing::dynamic_matrix::encode (source.getMatrix().exportState());

    // the text is JUCE's own base-64 form of a gzipped tree, which reads back
    EXPECT_TRUE (text.containsChar ('.'));
    EXPECT_TRUE (routing::dynamic_matrix::decode (text).isEquivalentTo (source.getMatrix().exportState()));

    routing::dynamic_matrix restored;
    // The matrix is tied to the node's property tree here, which has to come before the stored
    // text is replaced below.
    restored.initialise (n);
    restored.prepare ({ 44100.0, 512, 4, nullptr });
    auto properties = n->getValueTree().getChildWithName ("Properties");
    juce::ValueTree entry;

    for (auto child : properties)
        if (child["ID"].toString() == "EmbeddedData")
            entry = child;

    ASSERT_TRUE (entry.isValid());
    // The restored matrix gets no direct call: changing the property alone has to update its
    // routing before the next lines read it.
    entry.setProperty ("Value", text, nullptr);

    EXPECT_EQ (restored.getDestination (0), 2);
    EXPECT_EQ (restored.getSend (3), 1);
    // Source 1 has no connection in the text, and -1 stands for no destination.
    EXPECT_EQ (restored.getDestination (1), -1);

    // an edit writes the text back
    restored.getMatrix().addConnection (1, 3);
    EXPECT_TRUE (routing::dynamic_matrix::decode (entry["Value"].toString()).isEquivalentTo (restored.getMatrix().exportState()));
    EXPECT_EQ (restored.getDestination (1), 3);
}

TEST (DynamicMatrixNode, ItsDestroyStepLeavesWeakReferencesNull)
{
    OpaqueNode node;
    node.create<routing::dynamic_matrix>();
    juce::WeakReference<routing::dynamic_matrix> reference (static_cast<routing::dynamic_matrix*> (node.getObjectPtr()));
    ASSERT_NE (reference.get(), nullptr);

    // The destructor is run explicitly while the OpaqueNode is still in scope, so the reference
    // can be read right after the object's end.
    node.callDestructor();
    EXPECT_EQ (reference.get(), nullptr);
}
