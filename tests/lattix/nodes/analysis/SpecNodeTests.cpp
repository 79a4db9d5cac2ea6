/*
 * Builds a small network around a specs node and checks what the node reports after it is
 * prepared, processed and reset. SpecRig makes the network and looks the node up by its id, and
 * each test then calls the node directly instead of running the network. prepare() comes first,
 * because the recorded specs and the MIDI flag are read after it. Peaks are then read back after a
 * block, after a single frame and after reset().
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/analysis/SpecNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

// A named namespace: the area's test sources are compiled together.
namespace spec_node_tests
{
/** A network with a specs node "s", inside a MIDI chain or directly in the root. */
struct SpecRig
{
    explicit SpecRig (bool inMidiChain, bool polyphonic = false)
        : holder (polyphonic)
    {
        // The factories have to be registered before getOrCreate() builds the tree, since the
        // nodes are made from their path names.
        NodeLibrary::registerFactories();
        auto spec = nettest::makeNode ("analyse.specs", "s");
        auto root = inMidiChain ? nettest::makeNode ("container.chain", "net", { nettest::makeNode ("container.midichain", "m", { spec }) })
                                : nettest::makeNode ("container.chain", "net", { spec });
        network = holder.getOrCreate (nettest::makeNetwork ("net", root));
        // The cast gives null when the node is missing or has another type, so the tests assert on
        // node before using it.
        node = network != nullptr ? dynamic_cast<analyse::SpecNode*> (network->findNodeById ("s")) : nullptr;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    analyse::SpecNode* node = nullptr;
};
} // namespace spec_node_tests

using namespace spec_node_tests;

TEST (SpecNode, IsCreatedInBothKindsOfNetworkAndCannotBeCompiled)
{
    // the registry lives as long as someone holds it
    juce::SharedResourcePointer<NodeTraitRegistry> registry;

    for (bool polyphonic : { false, true })
    {
        SpecRig rig (false, polyphonic);
        ASSERT_NE (rig.node, nullptr) << "polyphonic " << polyphonic;
        EXPECT_TRUE (NodeTraitRegistry::hasTrait ("specs", "UncompileableNode"));
    }
}

TEST (SpecNode, RecordsTheSpecsAndWhetherEventsReachIt)
{
    // Only the container around the node differs. The MIDI chain must give a valid context and the
    // plain chain must not, while the same specs are recorded in both.
    for (bool inMidiChain : { false, true })
    {
        SpecRig rig (inMidiChain);
        ASSERT_NE (rig.node, nullptr);

        rig.node->prepare ({ 48000.0, 256, 2, nullptr });
        EXPECT_EQ (rig.node->getSpecs().sampleRate, 48000.0);
        EXPECT_EQ (rig.node->getSpecs().blockSize, 256);
        EXPECT_EQ (rig.node->getSpecs().numChannels, 2);
        EXPECT_EQ (rig.node->isMidiContextValid(), inMidiChain) << "a failed check only clears the flag";
    }
}

TEST (SpecNode, KeepsThePeakOfTheLargerMagnitudePerChannelAndLeavesTheAudio)
{
    SpecRig rig (true);
    ASSERT_NE (rig.node, nullptr);
    rig.node->prepare ({ 44100.0, 512, 3, nullptr });

    struct Case { std::vector<float> samples; float peak; };
    const Case cases[] = {
        { { 0.1f, -0.7f, 0.5f }, 0.7f },       // a magnitude, whichever sign it had
        { { 0.25f, 0.9f, -0.3f }, 0.9f },
        { { 0.0f, 0.0f, 0.0f }, 0.0f },
    };

    std::vector<std::vector<float>> channels;

    for (auto& c : cases)
        channels.push_back (c.samples);

    const auto copy = channels;
    // These pointers go into the inner vectors, so channels must not grow or be reassigned until
    // process() has returned.
    float* ch[] = { channels[0].data(), channels[1].data(), channels[2].data() };
    BlockData d { ch, nullptr, 3, 0, 3 };

    const auto before = juce::Time::getMillisecondCounter();
    rig.node->process (d);

    // Exact comparison works because a peak is one of the input magnitudes, not a computed sum:
    // -0.7 in channel 0 must come back as 0.7.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (rig.node->getPeak (c), cases[c].peak) << "channel " << c;

    EXPECT_EQ (channels, copy);
    EXPECT_GE (rig.node->getLastProcessTime(), before);

    // One sample for each of the three channels. Channel 0 drops from 0.7 to 0.2, so a new call
    // replaces the peak and does not hold the older maximum.
    float frame[] = { -0.2f, 0.4f, 0.0f };
    FrameSamples f { 3, frame };
    rig.node->processFrame (f);
    EXPECT_EQ (rig.node->getPeak (0), 0.2f) << "a frame's magnitudes are its peaks";
    EXPECT_EQ (rig.node->getPeak (1), 0.4f);

    rig.node->reset();

    for (int c = 0; c < analyse::SpecNode::maxChannels; ++c)
        EXPECT_EQ (rig.node->getPeak (c), 0.0f);

    // Channel numbers outside the valid range must read as 0 and not reach past the stored peaks.
    EXPECT_EQ (rig.node->getPeak (16), 0.0f);
    EXPECT_EQ (rig.node->getPeak (-1), 0.0f);
}
