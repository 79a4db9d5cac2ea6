/*
 * Checks that the gate sends 1 at a note-on and 0 once the slot of the voice's event is marked
 * done in the container's table. GateContainer plays the sending side: connecting hands its table
 * to the gate. The test then writes slot bytes directly, and after marking a slot done it runs a
 * block before pulling the result.
 */
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "lattix/nodes/envelope/GlobalModGateNode.h"
#include "lattix/core/VoiceIndexHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

using namespace lattix;

// A named namespace: the area's test sources are compiled together.
namespace global_mod_gate_tests
{
using Container = orvo::GlobalModulatorContainer;

/** A stand-in for the container's runtime source: it sends its table to a target that takes
    tables, as the container does, and forgets the target on disconnect.
*/
struct GateContainer  : public orvo::runtime_target::source_base
{
    // Hash and type are those of the container's own runtime source, so this object presents
    // itself as that source.
    int getRuntimeHash() const override     { return Container::RuntimeSource::runtimeHash; }
    int getType() const override            { return Container::RuntimeSource::runtimeSourceType; }

    orvo::runtime_target::connection createConnection() override
    {
        auto c = source_base::createConnection();
        c.connectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* self = static_cast<GateContainer*> (s);
            // A target that takes no tables gives null here, and the connect reports false.
            self->target = dynamic_cast<Container::SourceTableTarget*> (t);

            if (self->target != nullptr)
                self->target->setSourceTable (self->table);

            return self->target != nullptr;
        };
        c.disconnectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
        {
            auto* self = static_cast<GateContainer*> (s);
            // Only the target now held is let go; a disconnect for another one changes nothing and
            // returns false.
            const auto found = self->target != nullptr && self->target == dynamic_cast<Container::SourceTableTarget*> (t);

            if (found)
                self->target = nullptr;

            return found;
        };
        return c;
    }

    Container::SourceTable table;
    // Not owned; null while no target is connected.
    Container::SourceTableTarget* target = nullptr;
};

// Returns nullopt when handleModulation reports no value, which keeps that case apart from a sent
// 0.0.
template <typename Gate>
std::optional<double> pull (Gate& gate)
{
    double v = 0.0;
    return gate.handleModulation (v) ? std::optional<double> (v) : std::nullopt;
}

template <typename Gate>
void processBlock (Gate& gate)
{
    float l[16] = {};
    float* ch[] = { l };
    BlockData d { ch, nullptr, 16, 0, 1 };
    gate.process (d);
}
} // namespace global_mod_gate_tests

using namespace global_mod_gate_tests;

TEST (GlobalModGateNode, SendsZeroOnceTheContainersEnvelopeFinishesTheVoicesEventSlot)
{
    // Declared outside the inner scope, like the container, so that they outlive the gate and
    // container.target can be checked after its destruction.
    std::array<juce::uint8, Container::numEventSlots> states {}, otherStates {};
    GateContainer container;
    container.table.entries[2].slotStates = states.data();
    container.table.entries[3].slotStates = otherStates.data();

    {
        envelope::global_mod_gate<256> gate;
        parameter::data::List parameters;
        gate.createParameters (parameters);
        // The value 2 makes the gate follow entries[2]; entries[3] serves as the other modulator.
        parameters.getReference (0).callback.call (2.0);

        VoiceIndexHandler handler (true);
        gate.prepare ({ 44100.0, 16, 1, &handler });
        gate.connectToRuntimeTarget (true, container.createConnection());
        ASSERT_TRUE (gate.isConnected());
        ASSERT_NE (container.target, nullptr) << "the gate takes the container's tables";

        VoiceIndexHandler::ScopedRenderingThread rt (&handler);
        handler.setVoiceIndex (3);

        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setEventId (0x107);       // event slot 7
        gate.handleOrvoEvent (e);
        EXPECT_EQ (pull (gate), 1.0);

        processBlock (gate);
        EXPECT_EQ (pull (gate), std::nullopt) << "the envelope still runs";

        // Slot 7 of the wrong entry and slot 6 of the right one: each matches in one respect only.
        otherStates[7] = Container::SlotDone;
        states[6] = Container::SlotDone;
        processBlock (gate);
        EXPECT_EQ (pull (gate), std::nullopt) << "other modulators and other slots change nothing";

        states[7] = Container::SlotDone;
        processBlock (gate);
        EXPECT_EQ (pull (gate), 0.0);

        // a new table: the voice no longer reads the old store
        states[7] = Container::SlotRunning;
        // A second note-on arms the gate again after its 0, so the check with the new table starts
        // from 1.
        gate.handleOrvoEvent (e);
        EXPECT_EQ (pull (gate), 1.0);
        std::array<juce::uint8, Container::numEventSlots> newStates {};
        container.table.entries[2].slotStates = newStates.data();
        container.target->setSourceTable (container.table);
        // Marks the slot done in the replaced array only; slot 7 of newStates stays zero, so no
        // value may come.
        states[7] = Container::SlotDone;
        processBlock (gate);
        EXPECT_EQ (pull (gate), std::nullopt);

        handler.setVoiceIndex (-1);
    }

    EXPECT_EQ (container.target, nullptr) << "a destroyed gate leaves the container";
}
