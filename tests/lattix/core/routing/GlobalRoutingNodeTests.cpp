/*
 * Tests the routing nodes through whole networks: send and receive nodes that meet in a signal
 * slot, and cable nodes that meet in a cable, each joined by a connection id. The networks of a
 * test share one main controller and so one routing manager, which is how a node in one network
 * reaches a node in another. A typical audio test builds a sending and a receiving network,
 * prepares both, processes the sender first and then compares the received block with the source.
 * The cable tests need no audio block: a value set on one node is expected at the others as soon
 * as the call returns, except over OSC, where the test polls for it.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalSendNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace routing_nodes
{
using namespace lattix;
using namespace lattix::routing;
using nettest::makeNetwork;
using nettest::makeNode;

/** A script processor on a main controller, so that its networks reach the routing manager. */
class RoutingHolder  : public nettest::TestNetworkHolder
{
public:
    // The poly flag goes to the base holder and decides the form of the receive node:
    // GlobalReceiveNode<1> in a monophonic network, GlobalReceiveNode<256> in a polyphonic one.
    explicit RoutingHolder (orvo::MainController* m, bool poly = false) : nettest::TestNetworkHolder (poly), mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

// Builds a node's tree with its connection already stored as a "Property" child, so the node joins
// its slot while the network is being created. For example ("global_send", "send", "bus") gives a
// routing.global_send node on the id "bus".
juce::ValueTree routingNode (const juce::String& type, const juce::String& id, const juce::String& connection)
{
    auto t = makeNode ("routing." + type, id);
    juce::ValueTree properties ("Properties"), p ("Property");
    p.setProperty ("ID", "Connection", nullptr);
    p.setProperty ("Value", connection, nullptr);
    properties.addChild (p, -1, nullptr);
    t.addChild (properties, -1, nullptr);
    return t;
}

// Changes the id in the node's live tree instead of calling a method on the node. The tests read
// the status or the slot straight afterwards without running a message loop, so they rely on the
// node following the change within this call.
void setConnection (NodeBase& n, const juce::String& id)
{
    n.getPropertyTree().getChildWithProperty ("ID", "Connection").setProperty ("Value", id, nullptr);
}

// Members are destroyed in reverse order, so the holders and their networks go before the main
// controller they point to. GoogleTest makes a new fixture for each test, so each test starts with
// its own controller.
struct RoutingNodeFixture  : public ::testing::Test
{
    // The holder belongs to the fixture's list, so the returned network stays valid until that
    // list is cleared. The network has two channels but isn't prepared yet; a test that processes
    // audio has to call prepareToPlay first.
    DspNetwork* makeNetworkWith (const juce::String& networkId, std::initializer_list<juce::ValueTree> nodes, bool poly = false)
    {
        auto& holder = *holders.add (new RoutingHolder (&mc, poly));
        auto* n = holder.getOrCreate (makeNetwork (networkId, makeNode ("container.chain", networkId, nodes)));
        n->setChannelCount (2);
        return n;
    }

    // Gives null both for an unknown id and for a node of another type, such as a
    // GlobalReceiveNode<1> looked for in a polyphonic network.
    template <typename T>
    static T* find (DspNetwork* n, const juce::String& id)      { return dynamic_cast<T*> (n->findNodeById (id)); }

    GlobalRoutingManager& manager()     { return *GlobalRoutingManager::getOrCreate (&mc); }

    orvo::testing::TestMainController mc;
    juce::OwnedArray<RoutingHolder> holders;
};

// Gives each channel a rising line, so that a block read from the wrong offset or channel shows up
// in the samples. Sample 105 of channel 1 is 2 * 0.001 * 105 = 0.21. Sample 0 is zero in each
// channel, so it can't tell a signal from silence.
juce::AudioBuffer<float> ramp (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) (c + 1) * 0.001f * (float) i);

    return b;
}

//==============================================================================
TEST_F (RoutingNodeFixture, SentAudioReachesAReceiverInAnotherNetworkScaledByBothGains)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    // One gain is applied on the way into the slot and the other on the way out, so the receiver
    // should get 0.5 * 0.5 = 0.25 of the source.
    find<GlobalSendNode> (sendNet, "send")->getParameterFromName ("Value")->setValueSync (0.5);
    find<GlobalReceiveNode<1>> (receiveNet, "receive")->getParameterFromName ("Value")->setValueSync (0.5);

    // Both sides are prepared with the same sample rate and block size before the status is read;
    // an empty status means that nothing keeps the receiver silent.
    sendNet->prepareToPlay (44100.0, 64);
    receiveNet->prepareToPlay (44100.0, 64);
    EXPECT_EQ (find<GlobalReceiveNode<1>> (receiveNet, "receive")->getStatus(), "");

    auto source = ramp (2, 64);
    // Processing works in place, so the source is kept apart from the block that goes through the
    // network.
    auto passed = source;
    sendNet->process (passed, nullptr, 0);

    juce::AudioBuffer<float> received (2, 64);
    // A new AudioBuffer holds undefined samples, so the block is cleared before the receiver
    // processes it; the silence checks in the other tests depend on this too.
    received.clear();
    receiveNet->process (received, nullptr, 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_FLOAT_EQ (passed.getSample (c, i), source.getSample (c, i)) << "the send node passes its block on";
            EXPECT_FLOAT_EQ (received.getSample (c, i), source.getSample (c, i) * 0.25f) << c << " " << i;
        }
}

// A signal slot takes one sender, and here it is the node that stands first in the chain. The
// second isn't an error for the network: it still processes its block and only its status tells of
// the refusal.
TEST_F (RoutingNodeFixture, SecondSendNodeIsRefusedAndItsAudioDoesNotReachTheReceivers)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "first", "bus"),
                                      routingNode ("global_send", "second", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    n->prepareToPlay (44100.0, 32);
    receiveNet->prepareToPlay (44100.0, 32);

    EXPECT_EQ (find<GlobalSendNode> (n, "first")->getStatus(), "");
    EXPECT_EQ (find<GlobalSendNode> (n, "second")->getStatus(), "Slot already has a send node");

    // the first sends nothing, the second a signal: nothing must arrive
    find<GlobalSendNode> (n, "first")->setBypassed (true);
    // This one block passes through both send nodes in turn, so the second is given a real signal;
    // the exact zero below shows that none of it got into the slot.
    auto b = ramp (2, 32);
    n->process (b, nullptr, 0);

    juce::AudioBuffer<float> received (2, 32);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    EXPECT_EQ (received.getMagnitude (0, 32), 0.0f);
}

TEST_F (RoutingNodeFixture, BypassedSenderLeavesReceiversSilentInsteadOfRepeatingItsLastBlock)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    sendNet->prepareToPlay (44100.0, 32);
    receiveNet->prepareToPlay (44100.0, 32);

    auto b = ramp (2, 32);
    sendNet->process (b, nullptr, 0);

    juce::AudioBuffer<float> received (2, 32);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    // Proves that the path carries a signal before the bypass. Without this the silence below
    // could come from a connection that never worked.
    ASSERT_GT (received.getMagnitude (0, 32), 0.0f);

    find<GlobalSendNode> (sendNet, "send")->setBypassed (true);

    // Several blocks are checked because the silence has to start with the first block after the
    // bypass and has to last.
    for (int block = 0; block < 3; ++block)
    {
        auto more = ramp (2, 32);
        sendNet->process (more, nullptr, 0);
        received.clear();
        receiveNet->process (received, nullptr, 0);
        EXPECT_EQ (received.getMagnitude (0, 32), 0.0f) << "block " << block;
    }
}

TEST_F (RoutingNodeFixture, SenderTakenOutOfItsNetworkLeavesReceiversSilent)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    sendNet->prepareToPlay (44100.0, 32);
    receiveNet->prepareToPlay (44100.0, 32);

    auto b = ramp (2, 32);
    sendNet->process (b, nullptr, 0);

    juce::AudioBuffer<float> received (2, 32);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    ASSERT_GT (received.getMagnitude (0, 32), 0.0f);

    // the node lives on among the network's unused nodes, but no longer processes
    auto sendTree = find<GlobalSendNode> (sendNet, "send")->getValueTree();
    sendTree.getParent().removeChild (sendTree, nullptr);
    // The node can still be found by its id, so the silence below comes from its leaving the chain
    // and not from its deletion.
    ASSERT_NE (find<GlobalSendNode> (sendNet, "send"), nullptr);

    for (int block = 0; block < 2; ++block)
    {
        auto more = ramp (2, 32);
        sendNet->process (more, nullptr, 0);
        received.clear();
        receiveNet->process (received, nullptr, 0);
        EXPECT_EQ (received.getMagnitude (0, 32), 0.0f) << "block " << block;
    }
}

// A sender that was refused has no claim on the slot. When it moves to another id, the slot must
// stay with the node that holds it.
TEST_F (RoutingNodeFixture, RefusedSenderLeavingDoesNotWithdrawTheFirstSender)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "first", "bus"),
                                      routingNode ("global_send", "second", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    n->prepareToPlay (44100.0, 32);
    receiveNet->prepareToPlay (44100.0, 32);

    // Done after both networks are prepared and without preparing them again, so the first sender
    // has to go on working with the slot it already had.
    setConnection (*find<GlobalSendNode> (n, "second"), "elsewhere");

    auto b = ramp (2, 32);
    n->process (b, nullptr, 0);
    juce::AudioBuffer<float> received (2, 32);
    received.clear();
    receiveNet->process (received, nullptr, 0);

    EXPECT_GT (received.getMagnitude (0, 32), 0.0f);
    EXPECT_EQ (find<GlobalReceiveNode<1>> (receiveNet, "receive")->getSlot()->isConnected(), true);
}

// Trace of the ids: first holds A and second holds B; first moves to B and is refused; second
// moves to A; first comes back to A and is refused; second leaves for C and first gets A.
TEST_F (RoutingNodeFixture, RenamingASendNodeFreesItsSlotForAnotherSender)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "first", "A"),
                                      routingNode ("global_send", "second", "B") });
    setConnection (*find<GlobalSendNode> (n, "first"), "B");
    EXPECT_EQ (find<GlobalSendNode> (n, "first")->getStatus(), "Slot already has a send node");

    // A is free by now although the first node found no place in B: a node gives up its old slot
    // when it is renamed, whether or not the new one takes it. The refusal two lines below shows
    // that the second node really holds A.
    setConnection (*find<GlobalSendNode> (n, "second"), "A");
    setConnection (*find<GlobalSendNode> (n, "first"), "A");
    EXPECT_EQ (find<GlobalSendNode> (n, "first")->getStatus(), "Slot already has a send node");

    // once the holder of A leaves it, the next preparation lets the first node in
    setConnection (*find<GlobalSendNode> (n, "second"), "C");
    n->prepareToPlay (44100.0, 64);
    EXPECT_EQ (find<GlobalSendNode> (n, "first")->getStatus(), "");
}

TEST_F (RoutingNodeFixture, ReceiverReportsWhatKeepsItSilent)
{
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    auto* receiver = find<GlobalReceiveNode<1>> (receiveNet, "receive");
    // The receiver has an id and a slot here, but no sender is on it yet, which reads the same as
    // having no id at all.
    EXPECT_EQ (receiver->getStatus(), "Unconnected");

    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    // The sender runs at 48000 and the receiver at 44100. The checks below ask only for some
    // status other than "Unconnected", so they don't tie the test to the wording of the message.
    sendNet->prepareToPlay (48000.0, 64);
    receiveNet->prepareToPlay (44100.0, 64);
    EXPECT_NE (receiver->getStatus(), "");
    EXPECT_NE (receiver->getStatus(), "Unconnected");

    auto b = ramp (2, 64);
    sendNet->process (b, nullptr, 0);
    juce::AudioBuffer<float> received (2, 64);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    EXPECT_EQ (received.getMagnitude (0, 64), 0.0f) << "a slot at another sample rate adds nothing";

    setConnection (*receiver, "");
    EXPECT_EQ (receiver->getStatus(), "Unconnected");
    // With the empty id the receiver has no slot object, so code that calls getSlot() has to
    // expect null.
    EXPECT_EQ (receiver->getSlot(), nullptr);
}

TEST_F (RoutingNodeFixture, SmallerReceiverBlocksReadSuccessivePartsOfTheSendersBlock)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") });
    // The sender's block is four receiver blocks long (512 = 4 * 128) and is written once, before
    // the loop. The receiver has to keep its own place in it from one call to the next.
    sendNet->prepareToPlay (44100.0, 512);
    receiveNet->prepareToPlay (44100.0, 128);

    auto source = ramp (2, 512);
    auto b = source;
    sendNet->process (b, nullptr, 0);

    auto* receiver = find<GlobalReceiveNode<1>> (receiveNet, "receive");

    // The read positions are 0, 128, 256, 384 and then 0 again. The fifth round checks the wrap:
    // no new block was sent, so it reads the first quarter a second time. In round 2, received
    // sample 5 is source sample 2 * 128 + 5 = 261.
    for (int quarter = 0; quarter < 5; ++quarter)
    {
        EXPECT_EQ (receiver->getReadPosition(), (quarter * 128) % 512);
        juce::AudioBuffer<float> received (2, 128);
        received.clear();
        receiveNet->process (received, nullptr, 0);
        EXPECT_FLOAT_EQ (received.getSample (1, 5), source.getSample (1, (quarter % 4) * 128 + 5)) << quarter;
    }
}

// In a polyphonic network the receive keeps a read offset per voice: a note-on starts its voice
// at the event's position in the sender's block, other voices read on from where they were.
TEST_F (RoutingNodeFixture, APolyphonicReceiveStartsEachVoiceAtItsNoteOn)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") }, true);
    sendNet->prepareToPlay (44100.0, 512);
    receiveNet->prepareToPlay (44100.0, 128);

    auto* receiver = find<GlobalReceiveNode<256>> (receiveNet, "receive");
    ASSERT_NE (receiver, nullptr) << "the 256-voice form in a polyphonic network";

    auto source = ramp (2, 512);
    auto b = source;
    sendNet->process (b, nullptr, 0);

    auto& voices = receiveNet->getVoiceIndexHandler();

    // The current voice index selects whose offset the event, the processing and getReadPosition()
    // refer to, so it is set before each of them.
    voices.setVoiceIndex (5);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    // The stamp lies inside the receiver's block of 128 but isn't a multiple of it, so the
    // expected offset can't come from counting blocks.
    on.setTimeStamp (100);
    receiveNet->handleOrvoEvent (on);
    EXPECT_EQ (receiver->getReadPosition(), 100);

    juce::AudioBuffer<float> received (2, 128);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    // Received sample 5 is source sample 100 + 5, and after the block the offset has moved on by
    // the receiver's block size, 100 + 128 = 228.
    EXPECT_FLOAT_EQ (received.getSample (1, 5), source.getSample (1, 105));
    EXPECT_EQ (receiver->getReadPosition(), 228);

    voices.setVoiceIndex (6);
    // Voice 6 had no note-on and hasn't rendered, so its offset is still at the start.
    EXPECT_EQ (receiver->getReadPosition(), 0) << "another voice keeps its own offset";
}

// Inside 2x oversamplers on both sides (their specs agree), a note-on at sample 100 of the host
// block starts its voice at sample 200 of the send's block.
TEST_F (RoutingNodeFixture, APolyphonicReceiveInAnOversamplerStartsAtTheNoteOnInItsOwnSamples)
{
    auto* sendNet = makeNetworkWith ("a", { makeNode ("container.oversample2x", "os", { routingNode ("global_send", "send", "bus") }) });
    auto* receiveNet = makeNetworkWith ("b", { makeNode ("container.oversample2x", "os", { routingNode ("global_receive", "receive", "bus") }) }, true);
    sendNet->prepareToPlay (44100.0, 512);
    receiveNet->prepareToPlay (44100.0, 512);

    auto* receiver = find<GlobalReceiveNode<256>> (receiveNet, "receive");
    ASSERT_NE (receiver, nullptr);
    // Both sides run at the doubled rate and block size, so the receiver finds nothing to object
    // to in the slot. With an oversampler on one side only, the specs would differ.
    EXPECT_EQ (receiver->getStatus(), "");

    auto& voices = receiveNet->getVoiceIndexHandler();
    voices.setVoiceIndex (7);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    on.setTimeStamp (100);
    // No block is processed in this test; the event alone has to set the offset, counted in
    // oversampled samples: 100 * 2 = 200.
    receiveNet->handleOrvoEvent (on);
    EXPECT_EQ (receiver->getReadPosition(), 200);
    voices.setVoiceIndex (-1);
}

// A note-on at the largest time stamp, also scaled up by a 4x or 16x oversampler, leaves the
// offset a valid int past the send's block; without oversampling it is the stamp itself, and
// the voice reads nothing of the block and wraps into it.
TEST_F (RoutingNodeFixture, APolyphonicReceiveTakesANoteOnAtTheLargestTimeStamp)
{
    struct Case { const char* container; int factor; };
    const Case cases[] = {
        { "container.chain", 1 },
        { "container.oversample4x", 4 },
        { "container.oversample16x", 16 },
    };

    for (const auto& c : cases)
    {
        // The networks of the previous case have to go first. Otherwise the old send node would
        // still hold "bus" and the new one would be refused.
        holders.clear();
        auto* sendNet = makeNetworkWith ("a", { makeNode (c.container, "os", { routingNode ("global_send", "send", "bus") }) });
        auto* receiveNet = makeNetworkWith ("b", { makeNode (c.container, "os", { routingNode ("global_receive", "receive", "bus") }) }, true);
        sendNet->prepareToPlay (44100.0, 512);
        receiveNet->prepareToPlay (44100.0, 128);

        auto* receiver = find<GlobalReceiveNode<256>> (receiveNet, "receive");
        ASSERT_NE (receiver, nullptr) << c.container;
        ASSERT_EQ (receiver->getStatus(), "") << c.container;

        auto source = ramp (2, 512);
        sendNet->process (source, nullptr, 0);

        // The length of the sender's block as the slot sees it: 512 without oversampling, 2048 at
        // 4x and 8192 at 16x.
        const auto slotBlock = 512 * c.factor;
        auto& voices = receiveNet->getVoiceIndexHandler();
        voices.setVoiceIndex (3);
        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        on.setTimeStamp (orvo::OrvoEvent::maxTimeStamp);
        receiveNet->handleOrvoEvent (on);
        // A scaled stamp that overflowed an int could turn negative or land inside the block; both
        // would fail this comparison.
        EXPECT_GE (receiver->getReadPosition(), slotBlock) << c.container;

        if (c.factor == 1)
        {
            EXPECT_EQ (receiver->getReadPosition(), orvo::OrvoEvent::maxTimeStamp);
        }

        // (an oversampler is refused in a polyphonic network, which then processes nothing)
        juce::AudioBuffer<float> received (2, 128);
        received.clear();
        receiveNet->process (received, nullptr, 0);
        EXPECT_EQ (received.getMagnitude (0, 128), 0.0f) << c.container;

        if (c.factor == 1)
        {
            // The sum is made in 64 bits so that the expected value can't overflow before the
            // modulo brings it back into the block.
            EXPECT_EQ (receiver->getReadPosition(), (int) (((std::int64_t) orvo::OrvoEvent::maxTimeStamp + 128) % 512));
        }

        voices.setVoiceIndex (-1);
    }
}

// Every voice from 0 to 255 keeps its own offset, note-ons in one block included; a note-on past
// the send's block reads nothing and wraps; a reset outside the voices reaches all of them, one
// inside a voice only that voice. "Value" set from a voice's rendering scales only that voice.
TEST_F (RoutingNodeFixture, EachOfTheReceivesVoicesKeepsItsOffsetAndGainUntilAResetInItsScope)
{
    auto* sendNet = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* receiveNet = makeNetworkWith ("b", { routingNode ("global_receive", "receive", "bus") }, true);
    sendNet->prepareToPlay (44100.0, 512);
    receiveNet->prepareToPlay (44100.0, 128);

    auto* receiver = find<GlobalReceiveNode<256>> (receiveNet, "receive");
    ASSERT_NE (receiver, nullptr);

    auto source = ramp (2, 512);
    auto b = source;
    sendNet->process (b, nullptr, 0);

    auto& voices = receiveNet->getVoiceIndexHandler();

    // Leaves the given voice current after the event, so a caller that wants to render another
    // voice has to set the index again.
    auto noteOn = [&] (int voice, int timeStamp)
    {
        voices.setVoiceIndex (voice);
        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        on.setTimeStamp (timeStamp);
        receiveNet->handleOrvoEvent (on);
    };

    // Reading an offset also changes the current voice. This is why each rendering below sets its
    // voice anew after the offsets were checked.
    auto offsetOf = [&] (int voice)
    {
        voices.setVoiceIndex (voice);
        return receiver->getReadPosition();
    };

    struct Case { int voice, timeStamp; };
    // Chosen at the edges: the first and last voice (0 and 255), a stamp of 0, the last sample of
    // the receiver's block (127) and the last sample of the sender's block (511).
    const Case cases[] = { { 0, 3 }, { 1, 64 }, { 128, 0 }, { 254, 127 }, { 255, 511 } };

    // All note-ons come before the first check, so a voice that overwrote the offset of another
    // would be noticed.
    for (const auto& c : cases)
        noteOn (c.voice, c.timeStamp);

    for (const auto& c : cases)
        EXPECT_EQ (offsetOf (c.voice), c.timeStamp) << "voice " << c.voice;

    // voice 255 renders: it reads sample 511 only, then wraps
    voices.setVoiceIndex (255);
    juce::AudioBuffer<float> received (2, 128);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    EXPECT_FLOAT_EQ (received.getSample (0, 0), source.getSample (0, 511));
    // Only one sample of the sender's block is left after offset 511. The rest of the received
    // block stays silent instead of being filled from the start of the same sender block.
    EXPECT_EQ (received.getSample (0, 1), 0.0f);
    // The offset moves on by the whole receiver block even though only one sample was read: 639 %
    // 512 = 127.
    EXPECT_EQ (offsetOf (255), (511 + 128) % 512);

    // a note-on past the send's block reads nothing and wraps
    noteOn (9, 600);
    voices.setVoiceIndex (9);
    received.clear();
    receiveNet->process (received, nullptr, 0);
    EXPECT_EQ (received.getMagnitude (0, 128), 0.0f);
    // Here the offset was past the block from the beginning, and it still moves on and wraps: 728
    // % 512 = 216.
    EXPECT_EQ (offsetOf (9), (600 + 128) % 512);

    // "Value" set from voice 3's rendering (a modulation) reaches voice 3 only
    noteOn (3, 10);
    noteOn (4, 10);
    // The second note-on left voice 4 current, so voice 3 has to be selected again before the gain
    // is set.
    voices.setVoiceIndex (3);
    receiver->setGain (0.5);

    for (int v : { 3, 4 })
    {
        voices.setVoiceIndex (v);
        received.clear();
        receiveNet->process (received, nullptr, 0);
        // Both voices start at offset 10, so received sample 20 is source sample 30, which is
        // 0.06. Voice 4 gets it as it is and voice 3 gets 0.03.
        EXPECT_FLOAT_EQ (received.getSample (1, 20), source.getSample (1, 30) * (v == 3 ? 0.5f : 1.0f)) << "voice " << v;
    }

    // a reset inside voice 1 leaves the others; one outside every voice reaches all
    voices.setVoiceIndex (1);
    receiveNet->reset();
    // Voice 1 stood at 64 and goes back to 0, while voice 254 keeps the 127 from its note-on,
    // since it has rendered nothing since.
    EXPECT_EQ (offsetOf (1), 0);
    EXPECT_EQ (offsetOf (254), 127);

    // Index -1 stands for being outside the voices, so this reset has to clear each of the 256
    // offsets.
    voices.setVoiceIndex (-1);
    receiveNet->reset();

    // A fatal check, so that a failing reset is reported for the first wrong voice only and not up
    // to 256 times.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (offsetOf (v), 0) << "voice " << v;

    voices.setVoiceIndex (-1);
}

// Send and receive reach slots of the running instrument, which compiled code can't; the cable
// node is a control node joined to a fixed runtime target.
TEST_F (RoutingNodeFixture, TheGlobalNodesAreListedUnderTheirTraits)
{
    // A SharedResourcePointer shares one object that is destroyed with its last pointer. Holding
    // one here keeps the registry alive from before the network is built until the queries are
    // done.
    juce::SharedResourcePointer<NodeTraitRegistry> keepsTheLists;
    makeNetworkWith ("a", { routingNode ("global_send", "send", "bus"),
                            routingNode ("global_receive", "receive", "bus"),
                            routingNode ("global_cable", "cable", "level") });

    // One row for each pair of node and trait; the cable node has two rows because both traits
    // must be set on it.
    struct Case { const char* id; const char* trait; };
    const Case cases[] = {
        { "global_send", "UncompileableNode" },
        { "global_receive", "UncompileableNode" },
        { "global_cable", "IsControlNode" },
        { "global_cable", "IsFixRuntimeTarget" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (c.id, c.trait)) << c.id << " " << c.trait;
}

TEST_F (RoutingNodeFixture, FrameProcessingIsRefusedWhenPrepared)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus") });
    auto* send = find<GlobalSendNode> (n, "send");

    try
    {
        // The node is prepared directly and not through its network, so the error reaches this
        // test as an exception. A block size of 1 is what marks frame processing here.
        send->prepare ({ 44100.0, 1, 2 });
        FAIL() << "no error for block size 1";
    }
    catch (const Error& e)
    {
        // Only a part of the message is compared, which leaves room for further text around it.
        EXPECT_TRUE (Error::getErrorMessage (e).contains ("Can't be used in frame processing context"));
    }
}

TEST_F (RoutingNodeFixture, NodesOnOneIdShareAColourAndTheEmptyIdGivesNone)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus"),
                                      routingNode ("global_cable", "cable", "bus"),
                                      routingNode ("global_receive", "receive", "") });
    // The send is on a signal slot and the cable node on a cable, two separate slots with the same
    // id. The equal colours show that the colour follows the id and not the kind of slot.
    const auto sendColour = n->findNodeById ("send")->getValueTree()["NodeColour"];
    EXPECT_EQ (sendColour, n->findNodeById ("cable")->getValueTree()["NodeColour"]);
    EXPECT_NE ((juce::int64) sendColour, (juce::int64) 0);
    EXPECT_EQ ((juce::int64) n->findNodeById ("receive")->getValueTree()["NodeColour"], (juce::int64) 0);

    // An opaque colour has its top bit set and doesn't fit a positive 32-bit int, so the property
    // is read as a 64-bit integer first and then cut to the 32 bits that Colour takes.
    const auto c = juce::Colour ((juce::uint32) (juce::int64) sendColour);
    EXPECT_EQ (c.getAlpha(), 255);
    EXPECT_NEAR (c.getBrightness(), 0.7f, 0.01f);
}

TEST_F (RoutingNodeFixture, UnusedSignalSlotsGoWhenTheirNodesLeave)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_send", "send", "one") });
    // The whole list is compared, not just searched, so a slot left over under another id would
    // fail the test as well.
    EXPECT_EQ (manager().getIdList (GlobalRoutingManager::SlotType::Signal), juce::StringArray ({ "one" }));

    setConnection (*find<GlobalSendNode> (n, "send"), "two");
    // The rename alone removes the old slot, because its only node has left; no preparation is
    // needed for that.
    EXPECT_EQ (manager().getIdList (GlobalRoutingManager::SlotType::Signal), juce::StringArray ({ "two" }));
}

//==============================================================================
TEST_F (RoutingNodeFixture, CableValueReachesTheOtherCableNodesButNotItsSender)
{
    auto* a = makeNetworkWith ("a", { routingNode ("global_cable", "c", "mod") });
    auto* b = makeNetworkWith ("b", { routingNode ("global_cable", "c", "mod") });
    auto* sender = find<GlobalCableNode> (a, "c");
    auto* other = find<GlobalCableNode> (b, "c");
    // Kept for the comparison below: the value is meant for the other nodes, and the sender's own
    // output has to stay as it was.
    const auto senderBefore = sender->getParameterHolder()->getDisplayValue();

    sender->getParameterFromName ("Value")->setValueSync (0.3);

    EXPECT_DOUBLE_EQ (other->getParameterHolder()->getDisplayValue(), 0.3);
    EXPECT_DOUBLE_EQ (sender->getParameterHolder()->getDisplayValue(), senderBefore);
    // The cable remembers the value as well as passing it on, so that nodes which join later can
    // take it over.
    EXPECT_DOUBLE_EQ (sender->getCable()->getLastValue(), 0.3);
}

// A script moves the cable away from the node's value; setting the node's "Value" to that same
// value again must put it back into the cable, while a preparation's resend must not.
TEST_F (RoutingNodeFixture, CableNodeSendsItsOwnValueAgainAfterTheCableWasMovedElsewhere)
{
    auto* a = makeNetworkWith ("a", { routingNode ("global_cable", "c", "moved") });
    auto* node = find<GlobalCableNode> (a, "c");
    auto* value = node->getParameterFromName ("Value");
    // The values to follow: the node puts 0.5 into the cable, the script moves it to 0.8, the
    // preparation leaves it there, and setting 0.5 once more brings the cable back to 0.5.
    value->setValueSync (0.5);

    auto slot = manager().getSlotBase ("moved", GlobalRoutingManager::SlotType::Cable);
    auto* cable = dynamic_cast<GlobalRoutingManager::Cable*> (slot.get());
    ASSERT_NE (cable, nullptr);
    ASSERT_DOUBLE_EQ (cable->getLastValue(), 0.5);

    // The first argument names the sender that is left out of the delivery; with nullptr there is
    // none, so the value is a script's and not that of a node on the cable.
    cable->sendValue (nullptr, 0.8);
    a->prepareToPlay (44100.0, 64);
    EXPECT_DOUBLE_EQ (cable->getLastValue(), 0.8) << "a preparation doesn't undo the script's move";

    // The parameter already holds 0.5, so a node that skipped values equal to its own last one
    // would leave the cable at 0.8 here.
    value->setValueAsync (0.5);
    EXPECT_DOUBLE_EQ (cable->getLastValue(), 0.5) << "the node's value, set again, goes back into the cable";
}

TEST_F (RoutingNodeFixture, FirstCableNodeSeedsTheCableAndLaterOnesTakeItsValue)
{
    // With the empty id the node has no cable yet, so the 0.6 set next is only held by the node
    // until it gets a connection.
    auto* a = makeNetworkWith ("a", { routingNode ("global_cable", "c", "") });
    auto* first = find<GlobalCableNode> (a, "c");
    first->getParameterFromName ("Value")->setValueSync (0.6);
    // The cable "fresh" has no targets at this point, so it takes over the 0.6 from the node that
    // joins.
    setConnection (*first, "fresh");
    EXPECT_DOUBLE_EQ (first->getCable()->getLastValue(), 0.6);

    auto cable = manager().getSlotBase ("fresh", GlobalRoutingManager::SlotType::Cable);
    dynamic_cast<GlobalRoutingManager::Cable*> (cable.get())->sendValue (nullptr, 0.2);

    auto* b = makeNetworkWith ("b", { routingNode ("global_cable", "c", "") });
    auto* second = find<GlobalCableNode> (b, "c");
    // Differs from the cable's 0.2, so the checks below can tell which side gave way: the cable
    // keeps 0.2 and the joining node's 0.9 isn't sent.
    second->getParameterFromName ("Value")->setValueSync (0.9);
    setConnection (*second, "fresh");

    EXPECT_DOUBLE_EQ (second->getCable()->getLastValue(), 0.2) << "a cable with targets keeps its value";
    EXPECT_DOUBLE_EQ (second->getParameterHolder()->getDisplayValue(), 0.2) << "a new target gets the value at once";
}

TEST_F (RoutingNodeFixture, LoadingACableNodeOnABusyCableLeavesTheCableValueAlone)
{
    auto* a = makeNetworkWith ("a", { routingNode ("global_cable", "c", "busy") });
    auto* first = find<GlobalCableNode> (a, "c");
    EXPECT_DOUBLE_EQ (first->getCable()->getLastValue(), 1.0) << "the first node seeds the cable with its stored value";
    first->getParameterFromName ("Value")->setValueSync (0.3);
    // Taken after 0.3 was set. A node doesn't receive its own value, so this output isn't expected
    // to be 0.3, only to stay the same from here on.
    const auto firstOutput = first->getParameterHolder()->getDisplayValue();

    // the second node's stored value (1) is sent again by its creation and preparation
    auto* b = makeNetworkWith ("b", { routingNode ("global_cable", "c", "busy") });
    // Both networks are prepared because each preparation sends the stored values again. Neither
    // resend may replace the 0.3 in the cable, and the second node has to end up with it.
    b->prepareToPlay (44100.0, 64);
    a->prepareToPlay (44100.0, 64);

    EXPECT_DOUBLE_EQ (first->getCable()->getLastValue(), 0.3);
    EXPECT_DOUBLE_EQ (find<GlobalCableNode> (b, "c")->getParameterHolder()->getDisplayValue(), 0.3);
    EXPECT_DOUBLE_EQ (first->getParameterHolder()->getDisplayValue(), firstOutput)
        << "the first node's output saw no value from the second";
}

TEST_F (RoutingNodeFixture, ScriptSideValueDrivesAParameterThroughTheCableNodesOutput)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_cable", "c", "cutoff"), makeNode ("core.gain", "gain") });
    auto* cableNode = find<GlobalCableNode> (n, "c");
    auto* gainParameter = n->findNodeById ("gain")->getParameterFromName ("Gain");
    // Joins output 0 of the cable node to the gain parameter. This is what carries a value on from
    // the cable to another node in the same network.
    cableNode->addModulationConnection (0, gainParameter);
    n->prepareToPlay (44100.0, 64);

    auto cable = manager().getSlotBase ("cutoff", GlobalRoutingManager::SlotType::Cable);
    dynamic_cast<GlobalRoutingManager::Cable*> (cable.get())->sendValue (nullptr, 0.0);

    // The cable value is taken as a position in the target's range, so 0.0 means its lowest gain,
    // which is silence. Had it arrived unscaled as 0 dB, the linear gain would be 1.
    EXPECT_FLOAT_EQ (nettest::linearGainOf (nettest::asGain (n->findNodeById ("gain"))), 0.0f);
}

TEST_F (RoutingNodeFixture, DeletedCableNodeLeavesItsCableAndUnusedCablesGo)
{
    auto* n = makeNetworkWith ("a", { routingNode ("global_cable", "c", "gone") });
    EXPECT_TRUE (manager().getIdList (GlobalRoutingManager::SlotType::Cable).contains ("gone"));

    // Deletes the holder and with it the network and its node, so n is dangling from here on and
    // must not be dereferenced.
    holders.clear();
    juce::ignoreUnused (n);
    // The cable had no other node, so it is gone from the manager's list too, without any further
    // call.
    EXPECT_FALSE (manager().getIdList (GlobalRoutingManager::SlotType::Cable).contains ("gone"));
}

TEST_F (RoutingNodeFixture, OSCMessagesOverLoopbackDriveACableNodesOutputAndItsValuesGoOut)
{
    // The id begins with a slash because the OSC address is the domain followed directly by the
    // id: "/synth" and "/cutoff" give "/synth/cutoff".
    auto* n = makeNetworkWith ("a", { routingNode ("global_cable", "c", "/cutoff") });
    auto* node = find<GlobalCableNode> (n, "c");

    // a UDP socket that listens where the manager sends, and a free port for the manager
    juce::DatagramSocket listener;
    // Port 0 lets the system choose a free port, so the test doesn't collide with other programs;
    // getBoundPort() tells the choice.
    ASSERT_TRUE (listener.bindToPort (0, "127.0.0.1"));
    juce::DatagramSocket probe;
    ASSERT_TRUE (probe.bindToPort (0, "127.0.0.1"));
    const auto sourcePort = probe.getBoundPort();
    // The port has to be given back before the manager can listen on it, so the probe is closed as
    // soon as its number is known.
    probe.shutdown();

    auto json = "{\"Domain\": \"/synth\", \"SourcePort\": " + juce::String (sourcePort)
              + ", \"TargetURL\": \"127.0.0.1\", \"TargetPort\": " + juce::String (listener.getBoundPort()) + "}";
    // The connection must stand before anything is sent, since UDP neither stores nor repeats a
    // message that finds no listener.
    ASSERT_TRUE (manager().connectToOSC (new OSCConnectionData (juce::JSON::parse (json))));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", sourcePort));
    // 0.25 and, further down, 0.75 have an exact float form, so the way through a 32-bit OSC
    // argument changes nothing and the values can be compared for equality.
    ASSERT_TRUE (sender.send ("/synth/cutoff", 0.25f));

    // The message arrives outside this thread's control, so the output is polled for up to five
    // seconds. The loop ends as soon as the value is there, and the check after it reports a
    // timeout.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (node->getParameterHolder()->getDisplayValue() != 0.25 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);

    EXPECT_DOUBLE_EQ (node->getParameterHolder()->getDisplayValue(), 0.25);

    // the node's own value leaves as a message at the domain plus the cable id
    node->getParameterFromName ("Value")->setValueSync (0.75);
    char buffer[512];
    bool sawValue = false;

    // Runs until the value was seen or a later deadline passes, five seconds after the first one.
    // One datagram isn't enough to decide, as a message with another value may come before the
    // expected one.
    while (! sawValue && juce::Time::getMillisecondCounter() < end + 5000)
    {
        // Returns 1 when data is ready, 0 after the 100 ms and -1 on an error. The last two go
        // back to the loop condition, so the deadline is still looked at.
        if (listener.waitUntilReady (true, 100) != 1)
            continue;

        const auto numBytes = listener.read (buffer, (int) sizeof (buffer), false);
        // "/synth/cutoff" padded to 16 bytes, ",f" padded to 4, then the big-endian float
        if (numBytes != 24 || juce::String (buffer, 13) != "/synth/cutoff")
            continue;

        // The argument starts after the address and the type tag, at 16 + 4 = 20, and ends the
        // message at 24 bytes.
        const auto bits = juce::ByteOrder::bigEndianInt (buffer + 20);
        float value;
        // Copies the bits into a float of the same size; a cast would convert the integer's number
        // instead.
        std::memcpy (&value, &bits, sizeof (value));
        // Assigned and not returned, so that any other value simply lets the loop read the next
        // datagram.
        sawValue = value == 0.75f;
    }

    EXPECT_TRUE (sawValue);
}

} // namespace routing_nodes

namespace routing_nodes
{
TEST_F (RoutingNodeFixture, NetworkWithRoutingNodesRestoresToTheSameTree)
{
    auto* first = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus"),
                                          routingNode ("global_receive", "receive", "other"),
                                          routingNode ("global_cable", "cable", "level") });
    // Both values differ from the stored default of 1, so a second network that ignored its tree
    // would fail the last two checks.
    find<GlobalSendNode> (first, "send")->getParameterFromName ("Value")->setValueSync (0.25);
    find<GlobalCableNode> (first, "cable")->getParameterFromName ("Value")->setValueSync (0.75);
    first->prepareToPlay (44100.0, 64);

    // A ValueTree is a reference to shared data, so without a copy the stored state would go on
    // changing with the first network.
    const auto stored = first->getValueTree().createCopy();
    auto& holder = *holders.add (new RoutingHolder (&mc));
    // The second network gets a copy of its own for the same reason: if it worked on the stored
    // tree itself, the comparison below would hold a tree against itself. The first network is
    // still alive on the same ids while this one loads.
    auto* second = holder.getOrCreate (stored.createCopy());

    EXPECT_TRUE (second->getValueTree().isEquivalentTo (stored))
        << second->getValueTree().toXmlString() << "\n" << stored.toXmlString();
    EXPECT_FLOAT_EQ (find<GlobalSendNode> (second, "send")->getGain(), 0.25f);
    EXPECT_DOUBLE_EQ (find<GlobalCableNode> (second, "cable")->getLastValue(), 0.75);
}
} // namespace routing_nodes

namespace routing_nodes
{
TEST_F (RoutingNodeFixture, OnlyTheSendIsASourceAndOnlyTheReceiveAppliesAGain)
{
    auto* net = makeNetworkWith ("a", { routingNode ("global_send", "send", "bus"), routingNode ("global_receive", "receive", "bus") });
    // Both nodes are looked up as their common base class, which is where isSender() and
    // getDisplayGain() can be asked without knowing the kind of node.
    auto* send = find<GlobalRoutingNodeBase> (net, "send");
    auto* receive = find<GlobalRoutingNodeBase> (net, "receive");
    ASSERT_NE (send, nullptr);
    ASSERT_NE (receive, nullptr);

    EXPECT_TRUE (send->isSender());
    EXPECT_FALSE (receive->isSender());

    // The two gains differ from each other and from 1, so a display gain taken from the wrong node
    // would be noticed.
    send->getParameterFromName ("Value")->setValueSync (0.25);
    receive->getParameterFromName ("Value")->setValueSync (0.5);
    // The send reports 1 although its "Value" is 0.25: the signal in the slot is already scaled,
    // and counting the gain once more for display would give 0.0625.
    EXPECT_FLOAT_EQ (send->getDisplayGain(), 1.0f) << "the send's gain is applied on its side only";
    EXPECT_FLOAT_EQ (receive->getDisplayGain(), 0.5f);
}
} // namespace routing_nodes
