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

struct Identity
{
    const char* type;
    const char* name;
    const char* description;
};

void expectIdentity (const Processor* p, const Identity& expected)
{
    ASSERT_NE (p, nullptr) << expected.type;
    EXPECT_EQ (p->getType().toString(), juce::String (expected.type));
    EXPECT_EQ (p->getName(), juce::String (expected.name)) << expected.type;
    EXPECT_EQ (p->getDescription(), juce::String (expected.description)) << expected.type;
    EXPECT_EQ (p->exportState().getProperty ("Type").toString(), juce::String (expected.type));
}

/** Modules of the processor unit that a container's or a MIDI chain's factory creates. */
struct CreatedCase
{
    Identity identity;
    bool inMidiChain;
};

const CreatedCase createdCases[] = {
    { { "SynthGroup", "Synthesiser Group",
        "A container for other Sound generators that allows FM and other additional synthesis types." }, false },
    { { "SendContainer", "Send Container", "A signal chain tool that allows to receive the signal from a Send FX" }, false },
    { { "SynthChain", "Container", "A container for other Sound generators." }, false },
    { { "MidiPlayer", "MIDI Player", "A player for MIDI sequences." }, true },
    { { "ChokeGroupProcessor", "Choke Group Processor",
        "Kills notes when another choke group processor receives a note on." }, true },
    { { "Transposer", "Transposer", "Transposes all midi note messages by the specified amount." }, true },
};

} // namespace

TEST (ProcessorUnitIdentities, ContainersAndMidiModulesAreCreatedFromTheTypeTheyStore)
{
    ModulatorTestInstrument i;
    auto* mainChain = i.instrument.getMainSynthChain();
    auto* midiChain = i.sine->getChildProcessor (ModulatorSynth::MidiProcessorChainIndex);

    for (const auto& c : createdCases)
    {
        auto* factory = c.inMidiChain ? dynamic_cast<Chain*> (midiChain)->getFactoryType()
                                      : mainChain->getFactoryType();
        auto created = factory->createFromType (c.identity.type, "first");
        expectIdentity (created.get(), c.identity);

        if (created == nullptr)
            continue;

        const auto stored = created->exportState();
        auto recreated = factory->createFromType (juce::Identifier (stored.getProperty ("Type").toString()), "second");
        ASSERT_NE (recreated, nullptr) << c.identity.type;
        EXPECT_EQ (recreated->getType(), created->getType());
    }
}

TEST (ProcessorUnitIdentities, TheThreeChainsShareOneDescriptionAndAreNamedApartFromTheirTypes)
{
    ModulatorTestInstrument i;

    const Identity chains[] = {
        { "MidiProcessorChain", "Midi Processor Chain", "chain" },
        { "ModulatorChain", "Modulator Chain", "chain" },
        { "EffectChain", "FX Chain", "chain" },
    };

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
        std::unique_ptr<ProcessorDocumentation> doc (p->createDocumentation());
        EXPECT_NE (doc, nullptr) << type;
    }
}

} // namespace orvo
