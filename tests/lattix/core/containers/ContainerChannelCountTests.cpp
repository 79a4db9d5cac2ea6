/*
 * Changes the channel count directly on a container and watches, through a probe child, what the
 * children are prepared with and what they are handed. A prepared container has to pass the new
 * count on at once, while an unprepared one only keeps it for later.
 */
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::ProbeNode;
using nettest::SingleContainerNetwork;

TEST (ContainerChannelCount, APreparedContainerPreparesItsChildrenAgainWithTheNewCount)
{
    for (auto path : { "container.fix32_block", "container.fix8_block", "container.frame1_block", "container.frame2_block",
                       "container.framex_block", "container.oversample2x", "container.oversample" })
    {
        // Relative to an inner block of 32 samples, 16 is smaller, 100 leaves a remainder of 4 and
        // 512 is an exact multiple.
        for (int blockSize : { 16, 100, 512 })
        {
            SingleContainerNetwork rig (path);
            auto* probe = rig.add<ProbeNode> ("p");
            rig.prepare (2, blockSize);
            // A copy taken before the change. The child's block size and sample rate can differ
            // from the rig's inside these containers, so they are compared with their own earlier
            // values.
            const auto before = probe->getCurrentSpecs();
            ASSERT_EQ (before.numChannels, 2) << path;

            rig.node()->setNumChannels (1);

            const auto after = probe->getCurrentSpecs();
            EXPECT_EQ (after.numChannels, 1) << path << " " << blockSize;
            EXPECT_EQ (after.blockSize, before.blockSize) << path << " " << blockSize;
            EXPECT_EQ (after.sampleRate, before.sampleRate) << path << " " << blockSize;
            EXPECT_EQ (rig.node()->getCurrentSpecs().numChannels, 1) << path;
            EXPECT_EQ (rig.errorCode (rig.node()), 0u) << path;
        }
    }
}

TEST (ContainerChannelCount, AnUnpreparedContainerOnlyStoresTheCount)
{
    for (auto path : { "container.fix32_block", "container.frame2_block", "container.oversample4x" })
    {
        SingleContainerNetwork rig (path);
        auto* probe = rig.add<ProbeNode> ("p");
        rig.node()->setNumChannels (1);

        EXPECT_EQ (rig.node()->getCurrentSpecs().numChannels, 1) << path;
        EXPECT_EQ (probe->getCurrentSpecs().numChannels, 0) << path << ": not prepared";
    }
}

TEST (ContainerChannelCount, AFixedBlockHandsItsChildrenNoMoreChannelsThanTheyWerePreparedFor)
{
    for (int blockSize : { 32, 100, 256 })
    {
        SingleContainerNetwork rig ("container.fix32_block");
        auto* probe = rig.add<ProbeNode> ("p");
        rig.prepare (2, blockSize);
        rig.node()->setNumChannels (1);
        // Drops the counts recorded so far, so only the block processed below is judged.
        probe->channels.clear();

        // The buffer still has two channels, more than the container now has; the extra one must
        // not reach the child.
        auto buffer = SingleContainerNetwork::ramp (2, blockSize);
        rig.process (buffer);

        // Without a recorded call the loop below would pass with nothing checked.
        ASSERT_FALSE (probe->channels.empty()) << blockSize;

        for (auto c : probe->channels)
            EXPECT_EQ (c, 1) << blockSize;
    }
}

TEST (ContainerChannelCount, TheOversamplerIsRebuiltForTheNewCount)
{
    SingleContainerNetwork rig ("container.oversample2x");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (2, 64);
    rig.node()->setNumChannels (1);
    probe->channels.clear();

    // a block of the prepared count reaches the children at twice the rate
    auto mono = SingleContainerNetwork::ramp (1, 64);
    float* channels[] = { mono.getWritePointer (0) };
    BlockData d { channels, nullptr, 64, 0, 1 };
    // Calls the container itself with a block of one channel, as the rig was prepared with two.
    rig.node()->process (d);

    ASSERT_EQ (probe->channels, std::vector<int> { 1 });
    // Twice the rate turns 64 samples into 128, delivered in a single call.
    EXPECT_EQ (probe->lengths, std::vector<int> { 128 });
}
