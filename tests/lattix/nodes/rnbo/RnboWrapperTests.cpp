// The tape saturation patch as a node: its parameters from the patch's records, their
// callbacks reaching the core, its controller events, its processing once prepared, its
// tempo hooks through the network's tempo syncer and its refusal in a polyphonic network.
#include "lattix/core/Error.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/rnbo/RnboTubeTapeSaturationNode.h"

#include <gtest/gtest.h>

namespace rnbo_wrapper_tests
{
using Node = project::RnboTubeTapeSaturation<1>;

// The order of the list is the patch's parameter order, so a position in it is also the index used
// with the core.
TEST (RnboWrapper, ThePatchsParametersBecomeNodeParameters)
{
    Node node;
    lattix::parameter::data::List l;
    node.createParameters (l);

    struct Expected { const char* name; double min, max, initial; };
    const Expected expected[] = { { "KnbDryWet", 0, 100, 50 }, { "KnbInput", -48, 48, 0 }, { "KnbDrive", 0.1, 100, 50 },
                                  { "KnbBlend", 0, 100, 50 }, { "KnbOutput", -24, 12, 0 } };

    ASSERT_EQ (l.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& p = l.getReference (i);
        EXPECT_EQ (p.id, juce::String (expected[i].name));
        EXPECT_DOUBLE_EQ (p.range.start, expected[i].min);
        EXPECT_DOUBLE_EQ (p.range.end, expected[i].max);
        // No interval and a skew of 1 make every parameter continuous and linear over its range.
        EXPECT_EQ (p.range.interval, 0.0);
        EXPECT_EQ (p.range.skew, 1.0);
        EXPECT_DOUBLE_EQ (p.defaultValue, expected[i].initial);
    }

    // moving a parameter sets the patch's value of its index
    l.getReference (2).callback.call (7.0);
    EXPECT_FLOAT_EQ ((float) node.getCore().getParameterValue (2), 7.0f);
}

// Controller values 0..127 are spread over the mix range 0..100, so 127 gives 100. The two other
// events come first and must leave the initial 50 alone: one has another controller number, the
// other has the number 10 but is a note.
TEST (RnboWrapper, AControllerTenEventMovesTheMix)
{
    Node node;
    orvo::OrvoEvent cc { orvo::OrvoEvent::Type::Controller, 10, 127, 5 }, other { orvo::OrvoEvent::Type::Controller, 11, 0, 5 };
    orvo::OrvoEvent note { orvo::OrvoEvent::Type::NoteOn, 10, 100, 5 };
    node.handleOrvoEvent (other);
    node.handleOrvoEvent (note);
    EXPECT_EQ (node.getCore().getParameterValue (0), 50.0);
    node.handleOrvoEvent (cc);
    EXPECT_EQ (node.getCore().getParameterValue (0), 100.0);
}

TEST (RnboWrapper, ItProcessesInPlaceOncePrepared)
{
    lattix::OpaqueNode n;
    // The node runs behind the type-erased wrapper, so its prepare and process are reached as a
    // network would call them.
    n.create<Node>();

    lattix::PrepareSpecs specs;
    specs.sampleRate = 48000.0;
    specs.blockSize = 512;
    specs.numChannels = 2;
    n.prepare (specs);

    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    // A single sample on the left channel makes crosstalk visible: the right channel has to stay
    // exactly 0 at the same place.
    l[10] = 0.5f;
    float* channels[2] = { l.data(), r.data() };
    lattix::BlockData d { channels, nullptr, 512, 0, 2 };
    n.process (d);

    EXPECT_NE (l[10], 0.0f);
    EXPECT_EQ (r[10], 0.0f);
}

/** A network's tempo syncer behind a voice-index handler, as a host provides it. */
struct TempoRig
{
    // Tempo and transport are set before a node registers, so a node can know them only if it
    // takes over the current state when it joins.
    TempoRig()
    {
        handler.setTempoSyncer (&syncer);
        syncer.onTempoChange (140.0);
        syncer.onTransportChange (true, 3.0);
        specs.sampleRate = 48000.0;
        specs.blockSize = 512;
        specs.numChannels = 2;
        specs.voiceIndex = &handler;
    }

    // Declared before the handler that points to it, and so destroyed after it. The specs point to
    // the handler in turn, so a rig has to outlive the nodes prepared with it and should not be
    // copied.
    kurn::Types::DllBoundaryTempoSyncer syncer;
    lattix::VoiceIndexHandler handler { false };
    lattix::PrepareSpecs specs;
};

const RNBO::RnboTubeTapeSaturation& patchOf (Node& node)
{
    // The cast is unchecked and relies on the node's core having been built with this patch type.
    return *static_cast<const RNBO::RnboTubeTapeSaturation*> (node.getCore().getPatcher());
}

TEST (RnboWrapper, ItDoesNotFollowTheHostTempoUnlessSwitchedOn)
{
    TempoRig rig;
    Node node;
    node.prepare (rig.specs);
    EXPECT_FALSE (node.isRegisteredWithSyncer());
    EXPECT_EQ (rig.syncer.getNumListeners(), 0);
    // The host runs at 140, so 120 shows that the patch has kept its own tempo.
    EXPECT_EQ (patchOf (node).getTransport().tempo, 120.0);
}

TEST (RnboWrapper, ListeningItTakesTheHostTempoAndTransportAtOnceAndOnEveryChange)
{
    TempoRig rig;

    {
        Node node;
        // Switched on before prepare, since preparing is what registers the node with the syncer.
        node.setTempoListening (true);
        node.prepare (rig.specs);
        // Preparing again must not register the node a second time, or each change would reach it
        // twice.
        node.prepare (rig.specs);
        EXPECT_EQ (rig.syncer.getNumListeners(), 1);

        // A reference to the live transport, so the checks further down see later changes without
        // fetching it again.
        const auto& t = patchOf (node).getTransport();
        EXPECT_EQ (t.tempo, 140.0);
        EXPECT_TRUE (t.playing);
        EXPECT_EQ (t.beatTime, 3.0);

        rig.syncer.onTempoChange (90.0);
        rig.syncer.onTransportChange (false, 5.5);
        EXPECT_EQ (t.tempo, 90.0);
        EXPECT_FALSE (t.playing);
        EXPECT_EQ (t.beatTime, 5.5);

        rig.syncer.onResync (7.0);
        EXPECT_EQ (t.beatTime, 7.0);
    }

    // the node leaves the syncer when it goes: a later change reaches nobody
    EXPECT_EQ (rig.syncer.getNumListeners(), 0);
    // Were the node still listed, this call would reach a destroyed object.
    rig.syncer.onTempoChange (100.0);
}

/** The patch, recording what the wrapper asks of it. */
struct RecordingPatch  : public RNBO::RnboTubeTapeSaturation
{
    // The arguments are recorded first and then passed on, so the patch still prepares as usual.
    void prepareToProcess (double rate, int size, bool force) override
    {
        prepares.push_back ({ rate, size, force });
        RNBO::RnboTubeTapeSaturation::prepareToProcess (rate, size, force);
    }

    void processNumMessage (RNBO::MessageTag t, RNBO::MessageTag o, RNBO::MillisecondTime time, RNBO::ParameterValue v) override
    {
        // The time is not recorded, as the tests compare just the tags and the value.
        messages.push_back ({ t, o, v });
        RNBO::RnboTubeTapeSaturation::processNumMessage (t, o, time, v);
    }

    struct Prepare { double rate; int size; bool force; };
    struct Message { RNBO::MessageTag tag, objectTag; double value; };
    std::vector<Prepare> prepares;
    std::vector<Message> messages;
};

TEST (RnboWrapper, APreparePreparesTheCoreAndSendsTheBlockSize)
{
    TempoRig rig;
    // The tiny excess is still distinct in a double, so the exact 48000.0 expected below shows
    // that the rate is rounded on its way to the core.
    rig.specs.sampleRate = 48000.0 + 1e-9;
    lattix::wrap::rnbo_wrapper<RecordingPatch, 1> node;
    // The cast holds because the wrapper is instantiated with RecordingPatch.
    auto& patch = *static_cast<RecordingPatch*> (node.getCore().getPatcher());
    node.prepare (rig.specs);

    ASSERT_EQ (patch.prepares.size(), 1u);
    EXPECT_EQ (patch.prepares[0].rate, 48000.0);
    EXPECT_EQ (patch.prepares[0].size, 512);
    EXPECT_TRUE (patch.prepares[0].force);
    // A single message also shows that building the node sends none by itself.
    ASSERT_EQ (patch.messages.size(), 1u);
    EXPECT_EQ (patch.messages[0].tag, RNBO::tag ("blocksize"));
    EXPECT_EQ (patch.messages[0].objectTag, 0u);
    EXPECT_EQ (patch.messages[0].value, 512.0);

    node.reset();
    // Reset adds one message and does not repeat the block size.
    ASSERT_EQ (patch.messages.size(), 2u);
    EXPECT_EQ (patch.messages[1].tag, RNBO::tag ("reset"));
}

// The wrapper still lists the node's parameters and has a description; the refusal comes as an
// exception from prepare.
TEST (RnboWrapper, InAPolyphonicNetworkItRefusesToPrepare)
{
    lattix::wrap::illegal_poly<Node> poly;
    lattix::parameter::data::List l;
    poly.createParameters (l);
    EXPECT_EQ (l.size(), 5);
    EXPECT_EQ (lattix::wrap::illegal_poly<Node>::getDescription(), "(not available in a poly network)");

    TempoRig rig;
    EXPECT_THROW (poly.prepare (rig.specs), lattix::Error);
}

} // namespace rnbo_wrapper_tests
