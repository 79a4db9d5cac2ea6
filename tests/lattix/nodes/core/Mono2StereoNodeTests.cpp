/*
 * Sends audio through core.mono2stereo, first inside a network with one, two and three channels at
 * several block sizes, then through its frame functions directly. Only the second channel may
 * change: it becomes a copy of the first.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/Mono2StereoNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

TEST (Mono2StereoNode, TheSecondChannelBecomesTheFirstAndEverythingElseStays)
{
    NodeLibrary::registerFactories();

    for (int numChannels : { 1, 2, 3 })
    {
        for (auto blockSize : { 1, 13, 512 })
        {
            nettest::TestNetworkHolder holder (false);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("core.mono2stereo", "m") })));
            network->setChannelCount (numChannels);
            network->prepareToPlay (44100.0, blockSize);

            // Each channel has its own slope, so a copied channel can't pass for an untouched one:
            // sample 0 is 0.01, 0.02 and 0.03 in channels 0, 1 and 2.
            const auto input = [] (int c, int i) { return (float) (c + 1) * 0.01f * (float) (i + 1); };
            juce::AudioBuffer<float> buffer (numChannels, blockSize);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, input (c, i));

            network->process (buffer, nullptr, 0);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), input (c == 1 ? 0 : c, i)) << numChannels << " channels, channel " << c;
        }
    }

    // The frame calls need no prepare; a mono frame has no second channel and stays as it is.
    core::mono2stereo m;
    float l = 0.3f, r = -0.6f, mono = 0.9f;
    m.processStereoFrame (l, r);
    m.processMonoFrame (mono);
    EXPECT_EQ (r, 0.3f);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (mono, 0.9f);
}
