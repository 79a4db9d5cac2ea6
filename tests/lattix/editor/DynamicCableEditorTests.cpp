/*
 * Checks the editors of routing.send and routing.receive nodes on a prepared network: which pairs
 * may be joined, how a join is stored and removed again, how two specs are compared, and where the
 * cable handle sits. SendRig builds the network through GraphRig and keeps one CableEditor per
 * node, all sharing one updater. Connections are read back from the send's value tree, so the
 * tests see the stored state as well as what the editors report.
 */
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using CableEditor = cable::dynamic::editor;

namespace
{
// SendRig's initialiser calls this before GraphRig builds the network from the tree, so the
// factories are registered by the time the routing nodes are created.
juce::ValueTree makeSendReceiveNetwork()
{
    NodeLibrary::registerFactories();
    return makeNode ("container.chain", "net", { makeNode ("routing.send", "s1"), makeNode ("routing.send", "s2"),
                                                 makeNode ("routing.receive", "r1"), makeNode ("routing.receive", "r2") });
}

/** Two sends and two receives in a prepared network, one editor each. */
struct SendRig  : public GraphRig
{
    SendRig() : GraphRig (makeSendReceiveNetwork())
    {
        network->setUndoEnabled (true);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);

        for (auto id : { "s1", "s2", "r1", "r2" })
        {
            editors[id] = std::make_unique<CableEditor> (node (id), &updater);
            editors[id]->resized();
        }
    }

    // The editors go first, while the updater, the graph and the network still exist; the message
    // loop then runs whatever is pending.
    ~SendRig()
    {
        editors.clear();
        settle();
    }

    CableEditor& e (const char* id)     { return *editors[id]; }
    // Reads the ID of the receive as stored at the send. Without such a property the lookups yield
    // invalid trees, and the result is an empty string rather than an error.
    juce::String connectionOf (const char* id) const
    {
        return node (id)->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Connection")["Value"].toString();
    }

    orvo::PooledUIUpdater updater { false };
    std::map<juce::String, std::unique_ptr<CableEditor>> editors;
};
} // namespace

TEST (DynamicCableEditor, OnlyASendAndAReceiveCanBeJoined)
{
    SendRig rig;
    ASSERT_TRUE (rig.e ("s1").isSend());
    ASSERT_TRUE (rig.e ("r1").isReceive());

    struct Case { const char* a; const char* b; bool joins; };

    for (auto c : { Case { "s1", "r1", true }, Case { "r2", "s2", true }, Case { "s1", "s2", false },
                    Case { "r1", "r2", false }, Case { "s1", "s1", false } })
        EXPECT_EQ (rig.e (c.a).canConnectTo (rig.e (c.b)), c.joins) << c.a << " " << c.b;
}

TEST (DynamicCableEditor, DroppingConnectsAndADoubleClickOnTheReceiveDisconnects)
{
    SendRig rig;
    EXPECT_FALSE (rig.e ("r1").isConnected());
    EXPECT_FALSE (rig.e ("r1").meter.isVisible());

    EXPECT_TRUE (CableEditor::connect (rig.e ("r1"), rig.e ("s1")));
    EXPECT_EQ (rig.connectionOf ("s1"), "r1");
    EXPECT_TRUE (rig.e ("r1").isConnected());
    EXPECT_TRUE (rig.e ("s1").isConnected());
    EXPECT_TRUE (rig.e ("r1").meter.isVisible());
    EXPECT_TRUE (rig.e ("s1").meter.isVisible());

    EXPECT_FALSE (CableEditor::connect (rig.e ("s1"), rig.e ("s2")));

    rig.e ("r1").mouseDoubleClick (mouseAt (rig.e ("r1"), { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_FALSE (rig.e ("r1").isConnected());
    EXPECT_EQ (rig.connectionOf ("s1"), "");
    EXPECT_FALSE (rig.e ("r1").meter.isVisible());
}

TEST (DynamicCableEditor, ComparesChannelsThenSampleRateThenBlockSize)
{
    auto specs = [] (double sr, int bs, int ch) { PrepareSpecs s; s.sampleRate = sr; s.blockSize = bs; s.numChannels = ch; return s; };

    struct Case { PrepareSpecs send, receive; uint32_t code; };

    // The third pair differs in all three values and must report the channels, so these take
    // precedence; the second and the fourth differ in one value each.
    for (auto c : { Case { specs (44100, 64, 2), specs (44100, 64, 2), Error::OK },
                    Case { specs (44100, 64, 2), specs (48000, 64, 2), Error::SampleRateMismatch },
                    Case { specs (44100, 64, 2), specs (48000, 32, 1), Error::ChannelMismatch },
                    Case { specs (44100, 64, 2), specs (44100, 32, 2), Error::BlockSizeMismatch } })
        EXPECT_EQ (CableEditor::compareSpecs (c.send, c.receive).code, c.code);
}

TEST (DynamicCableEditor, PlacesTheHandleByKindAndOutlinesAMismatchInRed)
{
    SendRig rig;
    auto& send = rig.e ("s1");
    auto& receive = rig.e ("r1");

    EXPECT_EQ (send.getIconArea(), juce::Rectangle<float> (82.0f, 0.0f, 18.0f, 18.0f));
    EXPECT_EQ (receive.getIconArea(), juce::Rectangle<float> (0.0f, 0.0f, 18.0f, 18.0f));
    // The offsets are measured from the middle of the 100 pixel wide editor: the send's handle is
    // centred at 82 + 9 = 91, which gives 91 - 50 = 41, and the receive's at 9, which gives 9 - 50
    // = -41.
    EXPECT_DOUBLE_EQ ((double) send.getProperties()["circleOffsetX"], 41.0);
    EXPECT_DOUBLE_EQ ((double) receive.getProperties()["circleOffsetX"], -41.0);
    EXPECT_EQ (send.meter.getBounds(), juce::Rectangle<int> (16, 1, 68, 16));

    receive.draggedOver = true;
    receive.lastCompatibility = { Error::SampleRateMismatch, 44100, 48000 };
    auto red = paint (receive).getPixelAt (50, 0);
    EXPECT_GT (red.getRed(), 200);
    EXPECT_LT (red.getGreen(), 100);

    receive.lastCompatibility = {};
    auto green = paint (receive).getPixelAt (50, 0);
    EXPECT_GT (green.getGreen(), 200);
}

TEST (DynamicCableEditor, TheCablePinSitsOnTheHandleAtAnyWidth)
{
    SendRig rig;

    for (auto id : { "s1", "r1" })
    {
        auto& e = rig.e (id);
        rig.graph->addAndMakeVisible (e);

        // the default width, and the width of a wide node box
        for (auto width : { 100, 256 })
        {
            // The handle offset depends on the width. An offset kept from width 100 would put the
            // send's pin at 128 + 41 = 169 in an editor 256 wide, while a handle at the right edge
            // is centred at 247.
            e.setBounds (40, 300, width, 18);
            const auto pin = DspNetworkGraph::getConnectionPoint (&e, false);
            const auto icon = rig.graph->getLocalArea (&e, e.getIconArea());

            EXPECT_NEAR (pin.getCentreX(), icon.getCentreX(), 0.5f) << id << " " << width;
            EXPECT_NEAR (pin.getCentreY(), icon.getCentreY(), 1.0f) << id << " " << width;
        }

        rig.graph->removeChildComponent (&e);
    }
}
