/*
 * Creates modules by type name through the factories of an instrument's chains and compares their
 * type, name and description with fixed texts. A table says which chain creates which module, and
 * expectIdentity does the comparing, including the "Type" property of the exported state. That
 * property is then fed back into the same factory, because a stored module can only come back if
 * its type name is one the factory knows. The fixed chains of a synth and the documentation of the
 * containers are checked separately.
 */
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ModulatorTestInstrument;

// The texts a module must report. The type serves twice: as the name the factory is asked for and
// as the value the exported state must hold.
struct Identity
{
    const char* type;
    const char* name;
    const char* description;
};

// A null processor ends only this helper, since a fatal assertion returns from the function it
// stands in. Callers that go on to use the pointer have to test it themselves.
void expectIdentity (const Processor* p, const Identity& expected)
{
    ASSERT_NE (p, nullptr) << expected.type;
    EXPECT_EQ (p->getType().toString(), juce::String (expected.type));
    EXPECT_EQ (p->getName(), juce::String (expected.name)) << expected.type;
    EXPECT_EQ (p->getDescription(), juce::String (expected.description)) << expected.type;
    EXPECT_EQ (p->exportState().getProperty ("Type").toString(), juce::String (expected.type));
}

/** Where a module of the processor unit is created: the chain whose factory lists it. */
enum class Place
{
    container,
    midiChain,
    effectChain,
    gainChain
};

/** Modules of the processor unit that a chain's factory creates. */
struct CreatedCase
{
    // The identity's type is what the factory at the place is asked to create.
    Identity identity;
    Place place;
};

// One row per module; a new row is all it takes to have another module checked. The texts are
// compared character by character, so changing a name or description in a module means changing it
// here too. The place follows the factory that lists the module, not its name: MidiMetronome is
// created by the effect chain.
const CreatedCase createdCases[] = {
    { { "SynthGroup", "Synthesiser Group",
        "A container for other Sound generators that allows FM and other additional synthesis types." }, Place::container },
    { { "SendContainer", "Send Container", "A signal chain tool that allows to receive the signal from a Send FX" }, Place::container },
    { { "SynthChain", "Container", "A container for other Sound generators." }, Place::container },
    { { "MidiPlayer", "MIDI Player", "A player for MIDI sequences." }, Place::midiChain },
    { { "ChokeGroupProcessor", "Choke Group Processor",
        "Kills notes when another choke group processor receives a note on." }, Place::midiChain },
    { { "Transposer", "Transposer", "Transposes all midi note messages by the specified amount." }, Place::midiChain },
    { { "MidiMetronome", "MidiMetronome", "A simple metronome that connects to a MIDI player." }, Place::effectChain },
    { { "SendFX", "Send Effect", "A signal chain tool that allows to send the signal to a send container" }, Place::effectChain },
    { { "SimpleReverb", "Simple Reverb", "a algorithmic reverb based on Freeverb." }, Place::effectChain },
    { { "Analyser", "Analyser", "A audio analysis module" }, Place::effectChain },
    { { "EmptyFX", "Empty", "A simple effect that does nothing." }, Place::effectChain },
    { { "Velocity", "Velocity Modulator", "Creates a modulation value from the velocity of a incoming message." }, Place::gainChain },
    { { "ArrayModulator", "Array Modulator", "Creates a modulation signal from an array (note-number based)." }, Place::gainChain },
    { { "Constant", "Constant", "creates a constant modulation signal (1.0)." }, Place::gainChain },
};

} // namespace

TEST (ProcessorUnitIdentities, ModulesAreCreatedFromTheTypeTheyStore)
{
    ModulatorTestInstrument i;

    // The chains of the sine generator are reached as child processors by index. The cast yields
    // null for a child that is no Chain, which the assertion in the loop reports together with the
    // type being looked for.
    auto chainAt = [&] (int index) { return dynamic_cast<Chain*> (i.sine->getChildProcessor (index)); };

    for (const auto& c : createdCases)
    {
        // Containers come from the instrument's main chain, the other three kinds of module from
        // the chains inside the sine generator. A place without a case here would leave this null
        // and fail the assertion.
        Chain* chain = nullptr;

        switch (c.place)
        {
            case Place::container:      chain = i.instrument.getMainSynthChain(); break;
            case Place::midiChain:      chain = chainAt (ModulatorSynth::MidiProcessorChainIndex); break;
            case Place::effectChain:    chain = chainAt (ModulatorSynth::EffectChainIndex); break;
            case Place::gainChain:      chain = chainAt (ModulatorSynth::GainModulation); break;
        }

        ASSERT_NE (chain, nullptr) << c.identity.type;
        auto* factory = chain->getFactoryType();
        auto created = factory->createFromType (c.identity.type, "first");
        expectIdentity (created.get(), c.identity);

        // expectIdentity has already reported the failure, so the loop moves on to the next row
        // instead of reading the state of a null pointer.
        if (created == nullptr)
            continue;

        // Goes the way of a saved module: the type is read from the exported state as text, turned
        // into an Identifier and given to the factory. The second module has another id, and only
        // the types are compared.
        const auto stored = created->exportState();
        auto recreated = factory->createFromType (juce::Identifier (stored.getProperty ("Type").toString()), "second");
        ASSERT_NE (recreated, nullptr) << c.identity.type;
        EXPECT_EQ (recreated->getType(), created->getType());
    }
}

// The chains are built along with the generator rather than by a factory, so they are taken from
// it as children and checked against the same kind of identity.
TEST (ProcessorUnitIdentities, TheThreeChainsShareOneDescriptionAndAreNamedApartFromTheirTypes)
{
    ModulatorTestInstrument i;

    const Identity chains[] = {
        { "MidiProcessorChain", "Midi Processor Chain", "chain" },
        { "ModulatorChain", "Modulator Chain", "chain" },
        { "EffectChain", "FX Chain", "chain" },
    };

    // The gain and pitch chains are both held against chains[1]: they share type, name and
    // description, and only their index in the generator tells them apart.
    expectIdentity (i.sine->getChildProcessor (ModulatorSynth::MidiProcessorChainIndex), chains[0]);
    expectIdentity (i.sine->getChildProcessor (ModulatorSynth::GainModulation), chains[1]);
    expectIdentity (i.sine->getChildProcessor (ModulatorSynth::PitchModulation), chains[1]);
    expectIdentity (i.sine->getChildProcessor (ModulatorSynth::EffectChainIndex), chains[2]);
}

TEST (ProcessorUnitIdentities, ContainersCreateDocumentationThatTheCallerOwns)
{
    ModulatorTestInstrument i;
    auto* factory = i.instrument.getMainSynthChain()->getFactoryType();

    for (const char* type : { "SynthChain", "SendContainer", "SynthGroup" })
    {
        auto p = factory->createFromType (type, "documented");
        ASSERT_NE (p, nullptr) << type;
        // The unique pointer takes over the raw pointer that createDocumentation returns and
        // deletes it at the end of each round, before the module it came from.
        std::unique_ptr<ProcessorDocumentation> doc (p->createDocumentation());
        EXPECT_NE (doc, nullptr) << type;
    }
}

} // namespace orvo
