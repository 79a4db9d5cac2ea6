/*
 * Runs the channel selector on blocks and frames whose samples name their channel, so the result
 * shows where each channel went. The helper sets up one selector, processes a block, checks that
 * channels move as a whole, and repeats narrow cases as frames. A table lists the expected routing
 * for channel index, channel count, direction and clearing. Further tests cover the index held per
 * voice and the node built by its factory path.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/Selector.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

namespace
{
/** Runs one selector over a block whose channel c holds c + 1 (and over frames when it fits). */
std::vector<float> select (int numChannels, double index, double n, bool selectOutput, bool clear)
{
    // The settings are made before prepare, so the results also depend on prepare keeping them.
    routing::selector<1> s;
    s.setChannelIndex (index);
    s.setNumChannels (n);
    s.setSelectOutput (selectOutput ? 1.0 : 0.0);
    s.setClearOtherChannels (clear ? 1.0 : 0.0);
    s.prepare ({ 44100.0, 8, numChannels, nullptr });

    // The outer vector has its final size before pointers into it are collected, so they stay
    // valid.
    std::vector<std::vector<float>> data ((size_t) numChannels);
    std::vector<float*> ch;

    for (int c = 0; c < numChannels; ++c)
    {
        data[(size_t) c].assign (8, (float) (c + 1));
        ch.push_back (data[(size_t) c].data());
    }

    BlockData d { ch.data(), nullptr, 8, 0, numChannels };
    s.process (d);

    std::vector<float> result;

    for (int c = 0; c < numChannels; ++c)
    {
        // Samples 1 to 7 must equal sample 0, which lets one number stand for the channel in the
        // result.
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ (data[(size_t) c][(size_t) i], data[(size_t) c][0]) << "whole channels move";

        result.push_back (data[(size_t) c][0]);
    }

    // the frame forms route the same way
    if (numChannels <= 2)
    {
        // The same inputs as the block, channel c holding c + 1, so the block's result is the
        // expected one here too.
        float f[2] = { 1.0f, 2.0f };

        if (numChannels == 1)
            s.processMonoFrame (f[0]);
        else
            s.processStereoFrame (f[0], f[1]);

        for (int c = 0; c < numChannels; ++c)
            EXPECT_EQ (f[c], result[(size_t) c]) << "frame channel " << c;
    }

    return result;
}
}

TEST (Selector, MovesAndClearsChannelsAsTheTableSays)
{
    struct Case { int channels; double index, n; bool selectOutput, clear; std::vector<float> expected; };

    // Without select output, n channels starting at the index are copied to the front; with it,
    // the first n are copied to the index onwards. Clearing then silences channels outside the n
    // destinations. Row three: 1 2 3 4 becomes 1 1 3 4, then 1 1 1 4, and clearing channels 0 and
    // 3 gives 0 1 1 0.
    const Case cases[] = {
        { 4, 2, 2, false, true,  { 3, 4, 0, 0 } },     // channels 2 and 3 to the front, the rest silenced
        { 4, 2, 2, false, false, { 3, 4, 3, 4 } },
        { 4, 1, 2, true,  true,  { 0, 1, 1, 0 } },     // ascending in place: the moved channel 0 moves on
        { 4, 0, 2, false, true,  { 1, 2, 0, 0 } },     // index 0 moves nothing but still clears
        { 4, 0, 1, true,  true,  { 1, 0, 0, 0 } },
        { 4, 3, 4, false, true,  { 4, 2, 3, 4 } },     // only what exists past the index moves; n channels stay
        { 2, 1, 1, false, true,  { 2, 0 } },
        { 2, 1, 1, true,  true,  { 0, 1 } },
        { 1, 1, 1, false, true,  { 1 } },
        { 4, 2.5, 2, false, true, { 3, 4, 0, 0 } },    // halves round to even
        { 4, 3.5, 1, false, true, { 1, 0, 0, 0 } },    // 4 lies past the last channel: nothing moves
        { 4, 40, 1, false, false, { 1, 2, 3, 4 } },    // held to 16
    };

    for (const auto& c : cases)
        EXPECT_EQ (select (c.channels, c.index, c.n, c.selectOutput, c.clear), c.expected)
            << c.channels << " channels, index " << c.index << ", n " << c.n << ", select output " << c.selectOutput;
}

TEST (Selector, EachVoiceKeepsItsOwnChannelIndex)
{
    VoiceIndexHandler handler (true);
    routing::selector<256> s;
    s.prepare ({ 44100.0, 1, 2, &handler });
    // No voice is active yet, so the value goes to all of them.
    s.setChannelIndex (1);                  // every voice

    handler.setVoiceIndex (7);
    s.setChannelIndex (0);                  // voice 7 only

    float l = 1.0f, r = 2.0f;
    s.processStereoFrame (l, r);
    EXPECT_EQ (l, 1.0f);

    handler.setVoiceIndex (8);
    // The frame was processed in place, so both inputs are set afresh. Voice 8 still has index 1,
    // which brings r to the front.
    l = 1.0f;
    r = 2.0f;
    s.processStereoFrame (l, r);
    EXPECT_EQ (l, 2.0f);
    handler.setVoiceIndex (-1);
}

TEST (Selector, IsCreatedByItsFactoryPathWithItsParameters)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // The first argument is true in both passes, so the expected polyphony follows the
        // holder's flag.
        auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (true, nettest::makeNode ("routing.selector", "sel"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNodeDescription(), "A dynamic router of the first channel (pair)");
        EXPECT_EQ (n->getNumParameters(), 4);
        EXPECT_EQ (n->getParameterFromName ("ClearOtherChannels")->getValue(), 1.0);
    }
}
