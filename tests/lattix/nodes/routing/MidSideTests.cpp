/*
 * Proves that the mid/side encoder and decoder undo each other on a block, handle a stereo frame
 * with the same sums, and leave mono frames and three-channel blocks alone. A second test builds
 * both nodes by path in a network and checks their descriptions and that they have no parameters.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/MidSide.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

TEST (MidSide, EncodingAndDecodingFollowTheSumsAndRestoreTheSignal)
{
    juce::Random random (3);
    std::vector<float> l (97), r (97);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = random.nextFloat() * 2.0f - 1.0f;
        r[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    // The coders work in place, so l and r stay untouched as the reference for both comparisons.
    auto a = l, b = r;
    float* ch[2] = { a.data(), b.data() };
    // The block only points at a and b, so the decoder later reads what the encoder left there.
    BlockData d { ch, nullptr, 97, 0, 2 };

    routing::ms_encode encode;
    encode.process (d);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (a[i], 0.5f * (l[i] + r[i]));
        ASSERT_FLOAT_EQ (b[i], 0.5f * (l[i] - r[i]));
    }

    // The factor 0.5 sits in the encoder alone: 0.5(l + r) + 0.5(l - r) = l. The tolerance covers
    // float rounding.
    routing::ms_decode decode;
    decode.process (d);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (a[i], l[i], 1.0e-6f);
        ASSERT_NEAR (b[i], r[i], 1.0e-6f);
    }

    // a stereo frame is coded like a block sample; mono frames and other widths pass
    float fl = 0.25f, fr = -0.75f;
    // 0.25 + (-0.75) = -0.5 and 0.25 - (-0.75) = 1.0, without halving.
    decode.processStereoFrame (fl, fr);
    EXPECT_FLOAT_EQ (fl, -0.5f);
    EXPECT_FLOAT_EQ (fr, 1.0f);

    float mono = 0.3f;
    encode.processMonoFrame (mono);
    EXPECT_EQ (mono, 0.3f);

    std::vector<float> c0 (4, 1.0f), c1 (4, 2.0f), c2 (4, 3.0f);
    float* three[3] = { c0.data(), c1.data(), c2.data() };
    BlockData wide { three, nullptr, 4, 0, 3 };
    encode.process (wide);
    EXPECT_EQ (c0[0], 1.0f);
    EXPECT_EQ (c1[0], 2.0f);
}

TEST (MidSide, BothCodersAreCreatedByTheirFactoryPaths)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto [path, text] : { std::pair { "routing.ms_encode", "A MS encoder (`L-R -> M-S`)" }, std::pair { "routing.ms_decode", "A MS decoder (`M-S -> L-R`)" } })
    {
        // The node's id is the path after its first dot, so "routing.ms_encode" gets "ms_encode".
        auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (true, nettest::makeNode (path, juce::String (path).fromFirstOccurrenceOf (".", false, false)), true));
        ASSERT_NE (n, nullptr) << path;
        EXPECT_EQ (n->getNodeDescription(), text);
        EXPECT_EQ (n->getNumParameters(), 0);
    }
}
