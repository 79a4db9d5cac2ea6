/*
 * Checks that switching on the signal display leaves the rendered samples bit for bit the same,
 * and that the peak meters of nested nodes agree with their neighbours. Each case builds a frame
 * container around a chain of gains and renders it once without metering as the reference. It then
 * builds a fresh metered network for each of four block sizes, so no state carries over between
 * runs. The cases differ in whether the nodes inside the chain are metered too, or just the chain
 * itself.
 */
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A network whose root holds one frame container with a chain of gains in it; the chain may
    hold a split with gains, and may be bypassed.
*/
struct FrameChainNetwork
{
    FrameChainNetwork (const juce::String& framePath, int numGains, bool withSplit, bool bypassChain, int numChannels)
    {
        auto chain = makeNode ("container.chain", "chain");
        juce::ValueTree nodes ("Nodes");

        // The children's list is built by hand because its length and the split depend on the
        // case. The gains come first, so g0 to the last one are direct neighbours and the split
        // follows them.
        for (int i = 0; i < numGains; ++i)
            nodes.addChild (makeNode ("core.gain", "g" + juce::String (i)), -1, nullptr);

        if (withSplit)
            nodes.addChild (makeNode ("container.split", "split", { makeNode ("core.gain", "sa"), makeNode ("core.gain", "sb") }), -1, nullptr);

        chain.addChild (nodes, -1, nullptr);

        if (bypassChain)
            chain.setProperty ("Bypassed", true, nullptr);

        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode (framePath, "frame", { chain }) })));
        network->setChannelCount (numChannels);
        // 4096 is the largest block size rendered below, so every call stays within the prepared
        // size.
        network->prepareToPlay (44100.0, 4096);

        for (int i = 0; i < numGains; ++i)
        {
            auto* g = network->findNodeById ("g" + juce::String (i));
            // Smoothing goes to zero before the gain changes, so that the gain applies at once. A
            // ramp would make the output depend on time as well as on the settings.
            g->getParameterFromName ("Smoothing")->setValueSync (0.0);
            // Neighbouring gains differ, so a meter that shows the wrong node's level is noticed.
            // The alternation also keeps long chains audible: 64 gains add up to 32 * -0.25 = -8
            // dB.
            g->getParameterFromName ("Gain")->setValueSync (i % 2 == 0 ? -0.5 : 0.25);
        }
    }

    juce::AudioBuffer<float> render (int blockSize, int length = 4500)
    {
        const int numChannels = network->getRootNode()->getCurrentSpecs().numChannels;
        juce::AudioBuffer<float> b (numChannels, length);

        // Each channel gets a sine of its own frequency, so exchanged channels would not compare
        // equal.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, 0.5f * std::sin (0.01f * (float) i * (float) (c + 1)));

        for (int pos = 0; pos < length; pos += blockSize)
        {
            // The last piece may be shorter: 4500 samples in blocks of 4096 give one of 4096 and
            // one of 404.
            const int n = juce::jmin (blockSize, length - pos);
            // The part refers to the memory of b and copies nothing, so the network's output lands
            // directly in the buffer that is returned.
            juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), numChannels, pos, n);
            network->process (part, nullptr, 0);
        }

        return b;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

TEST (MeteredFrameChildren, MeteringKeepsTheSamplesForNestedChainsSplitsBypassAndTheNodeLimit)
{
    // nestedMetered tells whether meters inside the chain are expected to move; the audio must
    // match in either case.
    struct Case { const char* path; int numGains; bool split; bool bypass; int channels; bool nestedMetered; };

    // the frame container's chain is one entry, its gains the others: 63 gains fill the 64
    // places; with 64 gains only the frame container's own child is metered
    const Case cases[] = {
        { "container.frame2_block", 3, true, false, 2, true },
        { "container.frame1_block", 3, true, false, 1, true },
        { "container.framex_block", 2, true, false, 2, true },
        { "container.framex_block", 2, false, false, 1, true },
        { "container.framex_block", 2, false, false, 3, false },  // chains pass frames of three channels
        { "container.frame2_block", 3, false, true, 2, false },
        { "container.frame2_block", 63, false, false, 2, true },
        { "container.frame2_block", 64, false, false, 2, false },
    };

    for (const auto& c : cases)
    {
        FrameChainNetwork plain (c.path, c.numGains, c.split, c.bypass, c.channels);
        // The reference is rendered in blocks of 512, a size the metered runs do not use, so the
        // comparison also requires a result that is independent of the block size.
        const auto expected = plain.render (512);

        for (int blockSize : { 1, 7, 64, 4096 })
        {
            FrameChainNetwork metered (c.path, c.numGains, c.split, c.bypass, c.channels);
            metered.network->setSignalDisplayEnabled (true);
            const auto out = metered.render (blockSize);
            const auto where = juce::String (c.path) + " gains " + juce::String (c.numGains) + " channels "
                               + juce::String (c.channels) + " block " + juce::String (blockSize);

            // The comparison is exact, without a tolerance, because metering may read the signal
            // but not change a single bit.
            for (int ch = 0; ch < expected.getNumChannels(); ++ch)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << where << " sample " << i;

            // The last gain is the one to look at: a level at its output means that metering
            // reached the end of the chain.
            auto* last = metered.network->findNodeById ("g" + juce::String (c.numGains - 1));

            if (c.nestedMetered)
            {
                EXPECT_GT (last->getPeakMeterValue (1, 0), 0.0f) << where;

                // each nested node got what the one before it gave, the first what the chain got
                auto* previous = metered.network->findNodeById ("chain");
                // Side 0 is a node's input and side 1 its output. The first gain is compared with
                // the chain's input, since both receive the same signal.
                int previousSide = 0;

                for (int i = 0; i < c.numGains; ++i)
                {
                    auto* g = metered.network->findNodeById ("g" + juce::String (i));

                    for (int ch = 0; ch < c.channels; ++ch)
                        EXPECT_FLOAT_EQ (g->getPeakMeterValue (0, ch), previous->getPeakMeterValue (previousSide, ch)) << where << " g" << i;

                    // From here on each gain's input is compared with the output of the gain
                    // before it, so g1's input must equal g0's output.
                    previous = g;
                    previousSide = 1;
                }
            }
            else
                EXPECT_EQ (last->getPeakMeterValue (1, 0), 0.0f) << where;

            if (c.split && c.nestedMetered)
            {
                // The split is the chain's last child, behind all gains, so its output meter moves
                // when metering also covers a child that is itself a container.
                EXPECT_GT (metered.network->findNodeById ("split")->getPeakMeterValue (1, 0), 0.0f) << where;
            }

            // the frame container's own children are metered whenever it has room for them
            EXPECT_GT (metered.network->findNodeById ("chain")->getPeakMeterValue (0, 0), 0.0f) << where;
        }
    }
}
