/*
 * Covers the containers that hand their input to several children or to one of them: split, multi,
 * branch and sidechain. Each test sets up a network, runs a known ramp or frame through it and
 * compares the result with the children's formulas applied to the same input. The children use
 * different gains, so a wrong child, a wrong channel group or a wrong order of processing changes
 * the numbers. Where the signal alone is not enough, the tests also read the children's specs,
 * call counters or the error record.
 */
#include "lattix/core/containers/BranchNode.h"
#include "lattix/core/containers/MultiChannelNode.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::AffineNode;
using nettest::ProbeNode;
using nettest::SingleContainerNetwork;

namespace
{
constexpr int blockSize = 64;
}

TEST (SplitNode, OutputIsTheFirstChildsResultPlusEachOtherChildAppliedToTheSameInput)
{
    // The cases mix mono, stereo and three channels with monophonic and polyphonic networks; the
    // sum must be the same rule in each.
    struct Case { int channels; bool poly; };

    for (auto c : { Case { 1, false }, Case { 2, false }, Case { 3, true }, Case { 2, true } })
    {
        SingleContainerNetwork rig ("container.split", c.poly);
        auto* a = rig.add<AffineNode> ("a", 2.0f, 0.5f);
        auto* b = rig.add<AffineNode> ("b", -1.0f, 0.25f);
        auto* d = rig.add<AffineNode> ("d", 0.5f, 0.0f);
        rig.prepare (c.channels, blockSize);

        auto buffer = SingleContainerNetwork::ramp (c.channels, blockSize);
        rig.process (buffer);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = SingleContainerNetwork::input (ch, i);
                // Every child starts from the original x. For x = 0.01 the three give 0.52 + 0.24
                // + 0.005 = 0.765; running them one after the other would give a different number.
                // The tolerance covers the rounding of the sum.
                ASSERT_NEAR (buffer.getSample (ch, i), a->apply (x) + b->apply (x) + d->apply (x), 1e-5f)
                    << c.channels << " channels, poly " << c.poly << ", channel " << ch << " sample " << i;
            }
    }
}

TEST (SplitNode, SilentFirstChildAndPassingSecondGiveTheInput)
{
    SingleContainerNetwork rig ("container.split");
    // The silent child comes first on purpose. If the second child received the first one's output
    // and not the untouched input, the sum would be 0.
    rig.add<AffineNode> ("zero", 0.0f, 0.0f);
    rig.add<AffineNode> ("pass", 1.0f, 0.0f);
    rig.prepare (2, blockSize);

    auto buffer = SingleContainerNetwork::ramp (2, blockSize);
    rig.process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 33), SingleContainerNetwork::input (1, 33));
}

TEST (SplitNode, BypassedChildrenDoNotCountAndABypassedSplitRunsNoChild)
{
    SingleContainerNetwork rig ("container.split");
    auto* a = rig.add<AffineNode> ("a", 3.0f, 0.0f);
    auto* b = rig.add<AffineNode> ("b", 5.0f, 0.0f);
    rig.prepare (1, blockSize);

    // A bypassed child adds nothing, not even its dry input: the result is 5x, where a
    // pass-through would make it 6x.
    a->setBypassed (true);
    auto buffer = SingleContainerNetwork::ramp (1, blockSize);
    rig.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 9), 5.0f * SingleContainerNetwork::input (0, 9), 1e-5f);   // b became the first

    // With no active child left, the split leaves the block as it came and does not silence it.
    b->setBypassed (true);
    buffer = SingleContainerNetwork::ramp (1, blockSize);
    rig.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 9), SingleContainerNetwork::input (0, 9));

    // Both children are active again, so if their counters stand still in the last step, the
    // split's own bypass is the reason.
    a->setBypassed (false);
    b->setBypassed (false);
    rig.node()->setBypassed (true);
    const int blocksBefore = a->numBlocks + b->numBlocks;
    buffer = SingleContainerNetwork::ramp (1, blockSize);
    rig.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 9), SingleContainerNetwork::input (0, 9));
    EXPECT_EQ (a->numBlocks + b->numBlocks, blocksBefore);
}

TEST (SplitNode, FramesAreSummedLikeBlocks)
{
    SingleContainerNetwork rig ("container.split");
    auto* a = rig.add<AffineNode> ("a", 2.0f, 1.0f);
    auto* b = rig.add<AffineNode> ("b", 3.0f, 0.0f);
    rig.prepare (2, blockSize);

    // The frame is processed in place. Its first value becomes (2 * 0.5 + 1) + 3 * 0.5 = 3.5.
    float frame[2] = { 0.5f, -0.25f };
    lattix::FrameSamples f { 2, frame };
    rig.node()->processFrame (f);
    EXPECT_FLOAT_EQ (frame[0], a->apply (0.5f) + b->apply (0.5f));
    EXPECT_FLOAT_EQ (frame[1], a->apply (-0.25f) + b->apply (-0.25f));

    // The mono call takes a single float by reference and must follow the same rule: 0.1 becomes
    // 1.2 + 0.3 = 1.5.
    float mono = 0.1f;
    rig.node()->processMonoFrame (mono);
    EXPECT_FLOAT_EQ (mono, a->apply (0.1f) + b->apply (0.1f));
}

TEST (MultiChannelNode, EachChildProcessesItsOwnGroupOfChannels)
{
    // The group size is the four channels divided by the number of children, rounded down. Three
    // children get one channel each, which leaves the fourth channel without a child.
    struct Case { int numChildren; int channelsPerChild; };

    for (auto c : { Case { 2, 2 }, Case { 3, 1 }, Case { 4, 1 }, Case { 1, 4 } })
    {
        SingleContainerNetwork rig ("container.multi");
        juce::Array<AffineNode*> children;

        // Gains start at 2 and every child has its own offset, so no child looks like a
        // pass-through or like its neighbour.
        for (int k = 0; k < c.numChildren; ++k)
            children.add (rig.add<AffineNode> ("n" + juce::String (k), (float) (k + 2), (float) k * 0.1f));

        rig.prepare (4, blockSize);

        auto buffer = SingleContainerNetwork::ramp (4, blockSize);
        rig.process (buffer);

        for (int ch = 0; ch < 4; ++ch)
        {
            // Integer division finds the child: with groups of two, channel 3 belongs to child 1.
            // With three children of one channel, channel 3 gives owner 3, which is past the list,
            // so the sample must come through unchanged.
            const int owner = ch / c.channelsPerChild;

            for (int i = 0; i < blockSize; ++i)
            {
                const float x = SingleContainerNetwork::input (ch, i);
                const float expected = owner < c.numChildren ? children[owner]->apply (x) : x;
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-5f) << c.numChildren << " children, channel " << ch;
            }
        }

        // The children are prepared with the size of their group, not with the network's four
        // channels.
        for (auto* child : children)
            EXPECT_EQ (child->getCurrentSpecs().numChannels, c.channelsPerChild);
    }
}

TEST (MultiChannelNode, MoreChildrenThanChannelsIsError9)
{
    SingleContainerNetwork rig ("container.multi");

    // Three children on two channels cannot each have a channel.
    for (auto id : { "a", "b", "c3" })
        rig.add<AffineNode> (id, 1.0f, 0.0f);

    rig.prepare (2, blockSize);

    // The error is recorded for the container and carries both numbers: expected is the channel
    // count, actual the number of children.
    const auto e = rig.network->getErrorHandler().getErrorForNode (rig.node());
    EXPECT_EQ (e.code, (uint32_t) Error::TooManyChildNodes);
    EXPECT_EQ (e.expected, 2);
    EXPECT_EQ (e.actual, 3);
}

TEST (MultiChannelNode, FramesAreSplitByTheChannelRanges)
{
    SingleContainerNetwork rig ("container.multi");
    auto* a = rig.add<AffineNode> ("a", 2.0f, 0.0f);
    auto* b = rig.add<AffineNode> ("b", 3.0f, 0.0f);
    rig.prepare (4, blockSize);

    // With an input of ones each output value is simply the gain of the child that handled it.
    float frame[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    lattix::FrameSamples f { 4, frame };
    rig.node()->processFrame (f);
    EXPECT_EQ (std::vector<float> (frame, frame + 4), (std::vector<float> { 2.0f, 2.0f, 3.0f, 3.0f }));
    EXPECT_EQ (a->lastChannels, 2);
    EXPECT_EQ (b->lastChannels, 2);
}

TEST (BranchNode, RunsOnlyTheChildAtTheRoundedIndex)
{
    SingleContainerNetwork rig ("container.branch");
    juce::Array<AffineNode*> children;

    for (int k = 0; k < 3; ++k)
        children.add (rig.add<AffineNode> ("n" + juce::String (k), (float) (k + 2), 0.0f));

    rig.prepare (2, blockSize);
    auto* index = rig.node()->getParameterFromName ("Index");
    ASSERT_NE (index, nullptr);

    struct Case { double value; int expectedChild; };

    // The values jump back and forth instead of rising, so each step has to switch the child. 1.4
    // rounds down to child 1 with gain 3, and 1.6 rounds up to child 2 with gain 4.
    for (auto c : { Case { 1.4, 1 }, Case { 0.0, 0 }, Case { 1.6, 2 } })
    {
        // The new index must be in effect by the end of the process call below, as the buffer is
        // checked straight after it.
        index->setValueAsync (c.value);
        auto buffer = SingleContainerNetwork::ramp (2, blockSize);
        rig.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (buffer.getSample (ch, 7), children[c.expectedChild]->apply (SingleContainerNetwork::input (ch, 7)), 1e-5f) << c.value;
    }

    // outside the child list nothing runs
    dynamic_cast<BranchNode*> (rig.node())->setIndex (7.0);
    // Index 7 with three children must leave the block as it came: no child is picked in its place
    // and the output is not silenced.
    auto buffer = SingleContainerNetwork::ramp (2, blockSize);
    rig.process (buffer);
    EXPECT_EQ (buffer.getSample (1, 7), SingleContainerNetwork::input (1, 7));

    // every child was prepared, not only the current one
    for (auto* child : children)
        EXPECT_EQ (child->getCurrentSpecs().blockSize, blockSize);
}

TEST (BranchNode, IndexMaximumFollowsTheChildCountAndPullsTheValueBack)
{
    {
        SingleContainerNetwork rig ("container.branch");
        // A branch without children has a maximum of 10; the child count takes over once there are
        // children.
        EXPECT_EQ ((double) rig.node()->getParameterFromName ("Index")->getTreeData()["MaxValue"], 10.0);
    }

    // a stored branch of three children whose index was 5
    auto tree = nettest::makeNode ("container.branch", "c", { nettest::makeNode ("core.gain", "g0"), nettest::makeNode ("core.gain", "g1"),
                                                             nettest::makeNode ("core.gain", "g2") });
    // The parameter is written into the tree before the network is created, as a saved network
    // would bring it along, with a value above what three children allow.
    juce::ValueTree parameters ("Parameters"), index ("Parameter");
    index.setProperty ("ID", "Index", nullptr);
    index.setProperty ("MinValue", 0.0, nullptr);
    index.setProperty ("MaxValue", 10.0, nullptr);
    index.setProperty ("Value", 5.0, nullptr);
    parameters.addChild (index, -1, nullptr);
    tree.addChild (parameters, -1, nullptr);

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { tree })));
    auto* branch = dynamic_cast<BranchNode*> (network->findNodeById ("c"));
    ASSERT_NE (branch, nullptr);

    // A ValueTree is a handle to shared data, so pt also shows the changes made further down, when
    // a child is added.
    auto pt = branch->getParameterFromName ("Index")->getTreeData();
    // Three children have the indices 0 to 2, so the maximum becomes 2 and the stored 5 is pulled
    // back to 2, in the tree as well as in the node.
    EXPECT_EQ ((int) pt["MaxValue"], 2);
    EXPECT_EQ ((double) pt["Value"], 2.0);
    EXPECT_EQ (branch->getCurrentIndex(), 2);

    // one child more raises the maximum; the value stays
    branch->getNodeTree().addChild (nettest::makeNode ("core.gain", "g3"), -1, nullptr);
    // Adding the tree alone describes the child; this call creates its node. The new child is at
    // position 3, which makes 3 the highest index.
    network->createFromValueTree (false, branch->getNodeTree().getChild (3), true);
    EXPECT_EQ ((int) pt["MaxValue"], 3);
    EXPECT_EQ ((double) pt["Value"], 2.0);
}

TEST (SidechainNode, ChildrenSeeTwiceTheChannelsWithTheAddedHalfSilentEveryBlock)
{
    SingleContainerNetwork rig ("container.sidechain");
    auto* probe = rig.add<ProbeNode> ("p");
    // The probe writes 1 into all four channels. If the added half were not cleared for each
    // block, the second block would find those ones in channels 2 and 3.
    probe->writeValue = 1.0f;
    rig.prepare (2, blockSize);

    EXPECT_EQ (probe->getCurrentSpecs().numChannels, 4);
    EXPECT_EQ (rig.node()->getNumChannelsToProcess(), 4);

    for (int block = 0; block < 2; ++block)
    {
        auto buffer = SingleContainerNetwork::ramp (2, blockSize);
        rig.process (buffer);

        // This has to stop the test on failure, because the lines below read the peaks of channels
        // 2 and 3, which exist just when the probe saw four channels.
        ASSERT_EQ (probe->channels.back(), 4);
        EXPECT_EQ (probe->peaks.back()[2], 0.0f) << "block " << block;
        EXPECT_EQ (probe->peaks.back()[3], 0.0f) << "block " << block;
        EXPECT_GT (probe->peaks.back()[1], 0.0f);

        // the first half is the output
        EXPECT_FLOAT_EQ (buffer.getSample (1, 3), SingleContainerNetwork::input (1, 3) + 1.0f);
    }
}
