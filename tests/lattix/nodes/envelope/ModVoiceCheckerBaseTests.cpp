/*
 * Checks the gates that send a modulation value of 1 at a note-on and 0 once their source marks
 * the voice as finished. A fake source puts its record table into the connection, the gate looks
 * up the record behind its slot index, and later blocks read the live state byte through it. A rig
 * owns the gate with its parameters and voice handler and turns a rendered block into a single
 * number. The usual order is connect, start a note, render, change a state byte and render again.
 */
#include "lattix/nodes/envelope/ExtraModGateNode.h"
#include "lattix/nodes/envelope/GlobalModGateNode.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace mod_voice_checker_tests
{
/** A modulation source of the given kind and hash whose slot 2 answers voice records: the
    record of a voice points at its state bytes, one per voice of the source.
*/
struct FakeSource  : public orvo::runtime_target::source_base
{
    // The table keeps the address of this object, so a source has to stay where it was built and
    // outlive the connections made from it.
    FakeSource (int t, int h) : type (t), hash (h)
    {
        // Slot 2 is the one slot with a query. A gate set to index 5 therefore gets no record even
        // when the source itself is bound.
        table.accessors[2].object = this;
        table.accessors[2].query = [] (void* o, const orvo::OrvoEvent&, bool polyphonic)
        {
            auto* s = static_cast<FakeSource*> (o);
            s->lastPolyphonicFlag = polyphonic;
            return envelope::ModVoiceRecord { s->states };
        };
    }

    int getRuntimeHash() const override     { return hash; }
    int getType() const override            { return type; }

    orvo::runtime_target::connection createConnection() override
    {
        auto c = source_base::createConnection();
        // The gate finds the record table through this payload entry; the base class fills in the
        // rest of the connection.
        c.payload[1] = &table;
        return c;
    }

    int type, hash;
    envelope::ModVoiceRecordTable table;
    std::uint8_t states[256] = {};
    // Starts as false, so a true value proves by itself that a query took place.
    bool lastPolyphonicFlag = false;
};

template <typename Gate>
struct GateRig
{
    GateRig()
    {
        node.createParameters (parameters);
        // Index 2 matches the slot that FakeSource answers. A test that needs another index calls
        // the same callback again afterwards.
        parameters.getReference (0).callback.call (2.0);
        node.prepare ({ 44100.0, 64, 2, &handler });
    }

    void noteOn (int voice, std::uint16_t eventId)
    {
        // The voice index has to be set before the event is handled, since a polyphonic gate picks
        // its voice data by it.
        handler.setVoiceIndex (voice);
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setEventId (eventId);
        node.handleOrvoEvent (e);
    }

    /** A block of the voice, then the modulation value sent (or -1 for none). */
    double renderVoice (int voice)
    {
        handler.setVoiceIndex (voice);
        float samples[8] = { 0.5f };
        float* channels[] = { samples };
        BlockData d { channels, nullptr, 8, 0, 1 };
        node.process (d);
        EXPECT_EQ (samples[0], 0.5f) << "the signal is not touched";

        double v = 0.0;
        // -1 cannot be mistaken for a sent value, as the gates send 0 or 1.
        return node.handleModulation (v) ? v : -1.0;
    }

    // Declared before the node, so it is destroyed after the node that was given its address.
    VoiceIndexHandler handler { true };
    Gate node;
    parameter::data::List parameters;
};
} // namespace mod_voice_checker_tests

using namespace mod_voice_checker_tests;

TEST (ModVoiceChecker, AGateSendsOneFromTheNoteOnUntilTheSourceMarksItsVoiceFinished)
{
    FakeSource source (5, 5000);
    GateRig<envelope::extra_mod_gate<256>> rig;
    rig.node.connectToRuntimeTarget (true, source.createConnection());

    rig.noteOn (3, 0x1207);         // the low eight bits of the id pick the state byte
    // The flag is set before the first block, so the query does not wait for the rendering.
    EXPECT_TRUE (source.lastPolyphonicFlag);
    EXPECT_EQ (rig.renderVoice (3), 1.0);
    EXPECT_EQ (rig.renderVoice (3), -1.0) << "nothing new pending";

    // 0x1207 has the low byte 0x07, hence state byte 7. The value 2 is not the finished mark, so
    // nothing is sent; 3 is.
    source.states[7] = 2;
    EXPECT_EQ (rig.renderVoice (3), -1.0);

    source.states[7] = 3;
    EXPECT_EQ (rig.renderVoice (3), 0.0);
    EXPECT_EQ (rig.renderVoice (3), 0.0) << "sent again on every block while the mark stays";

    // another voice of the network reads its own record
    rig.noteOn (9, 0x0008);
    // 0x0008 picks byte 8, which is still 0, so the 3 left in byte 7 does not close voice 9.
    EXPECT_EQ (rig.renderVoice (9), 1.0);
    EXPECT_EQ (rig.renderVoice (9), -1.0);
}

TEST (ModVoiceChecker, AnIndexOutsideTheSlotsOrAMissingSourceSendsOneAndNeverZero)
{
    struct Case { double index; bool connected; int sourceType; int sourceHash; };

    // index -1 and 64 are outside the slots; a source of another kind or hash does not bind
    const Case cases[] = { { -1.0, true, 4, 1 }, { 64.0, true, 4, 1 }, { 200.0, true, 4, 1 }, { 2.0, false, 4, 1 },
                           { 2.0, true, 5, 1 }, { 2.0, true, 4, 5000 }, { 5.0, true, 4, 1 } };

    for (const auto& c : cases)
    {
        FakeSource source (c.sourceType, c.sourceHash);
        // With the finished mark in every byte, a gate that did read a record would send 0 and
        // fail the checks below.
        std::fill (std::begin (source.states), std::end (source.states), (std::uint8_t) 3);

        GateRig<envelope::global_mod_gate<1>> rig;
        rig.parameters.getReference (0).callback.call (c.index);

        if (c.connected)
            rig.node.connectToRuntimeTarget (true, source.createConnection());

        rig.noteOn (0, 0);
        EXPECT_EQ (rig.renderVoice (0), 1.0) << c.index;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (rig.renderVoice (0), -1.0) << c.index;
    }

    // The stored index is rounded and held to -1 to 64: 200 becomes 64, -3 becomes -1 and 2.5
    // becomes 3. Both ends of that range lie outside the slots, so clamping a wild index cannot
    // select one.
    GateRig<envelope::global_mod_gate<1>> clamped;
    clamped.parameters.getReference (0).callback.call (200.0);
    EXPECT_EQ (clamped.node.getSlotIndex(), 64);
    clamped.parameters.getReference (0).callback.call (-3.0);
    EXPECT_EQ (clamped.node.getSlotIndex(), -1);
    clamped.parameters.getReference (0).callback.call (2.5);
    EXPECT_EQ (clamped.node.getSlotIndex(), 3);
}

TEST (ModVoiceChecker, TheMonophonicGateReadsTheFirstStateByteAndADisconnectedSourceIsForgotten)
{
    FakeSource source (4, 1);
    GateRig<envelope::global_mod_gate<1>> rig;
    // Kept in a variable, so that the disconnect further down passes the same connection as the
    // connect.
    const auto c = source.createConnection();
    rig.node.connectToRuntimeTarget (true, c);

    // The low byte 0x55 would pick state byte 85 in a polyphonic gate; with one voice, byte 0
    // decides.
    rig.noteOn (0, 0x0055);
    EXPECT_FALSE (source.lastPolyphonicFlag);
    EXPECT_EQ (rig.renderVoice (0), 1.0);

    source.states[0] = 3;
    EXPECT_EQ (rig.renderVoice (0), 0.0);

    rig.node.connectToRuntimeTarget (false, c);
    // Byte 0 is cleared before the note and marked after it. A gate that still held the old record
    // would then send 0 in the next block.
    source.states[0] = 0;
    rig.noteOn (0, 0);
    source.states[0] = 3;
    EXPECT_EQ (rig.renderVoice (0), 1.0);
    EXPECT_EQ (rig.renderVoice (0), -1.0) << "no record without a source";
}

TEST (ModVoiceChecker, TheIndexerArgumentDecidesWhichSourceHashAGateBindsTo)
{
    namespace indexers = orvo::runtime_target::indexers;

    // the factory registers the short names: they are the gates over the fixed hashes 1 and 5000
    static_assert (std::is_same_v<envelope::global_mod_gate<256>, envelope::global_mod_gate<256, indexers::fix_hash<1>>>);
    static_assert (std::is_same_v<envelope::extra_mod_gate<1>, envelope::extra_mod_gate<1, indexers::fix_hash<5000>>>);

    // A refused source shows only as a different address in the gate's current connection.
    auto binds = [] (auto& gate, FakeSource& source)
    {
        gate.connectToRuntimeTarget (true, source.createConnection());
        return gate.getCurrentConnection().source == &source;
    };

    for (int hash : { 1, 5000, 77 })
    {
        FakeSource global (4, hash), extra (5, hash);

        // New gates in each round, so a binding from one hash cannot pass for a binding to the
        // next.
        envelope::global_mod_gate<1> g;
        envelope::extra_mod_gate<256> e;
        envelope::global_mod_gate<1, indexers::fix_hash<77>> g77;
        envelope::extra_mod_gate<1, indexers::fix_hash<77>> e77;

        EXPECT_EQ (binds (g, global), hash == 1) << hash;
        EXPECT_EQ (binds (e, extra), hash == 5000) << hash;
        EXPECT_EQ (binds (g77, global), hash == 77) << hash;
        EXPECT_EQ (binds (e77, extra), hash == 77) << hash;
        // In the round with hash 77 the hash fits, so it is the kind alone that refuses the
        // source.
        EXPECT_FALSE (binds (g77, extra)) << "a source of the other kind is ignored whatever its hash";
    }
}
