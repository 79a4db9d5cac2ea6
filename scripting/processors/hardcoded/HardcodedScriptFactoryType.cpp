/*
 * Ties creation indexes to the compiled MIDI processors in two places that must agree: the
 * constructor fills a list whose positions, offset by firstIndex, are the creation indexes, and
 * createProcessor() switches over the same numbers. indexOfType() turns a type id into such an
 * index, which createProcessor() turns into an object wired to the owner's controller and synth.
 * registerHardcodedScriptTypes() hands the MIDI processor factory a function that makes one of
 * these factories for a given owner.
 */
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"

#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "scripting/processors/hardcoded/Arpeggiator.h"
#include "scripting/processors/hardcoded/CCSwapper.h"
#include "scripting/processors/hardcoded/CCToNoteProcessor.h"
#include "scripting/processors/hardcoded/ChannelFilterScriptProcessor.h"
#include "scripting/processors/hardcoded/ChannelSetterScriptProcessor.h"
#include "scripting/processors/hardcoded/LegatoProcessor.h"
#include "scripting/processors/hardcoded/MuteAllScriptProcessor.h"
#include "scripting/processors/hardcoded/ReleaseTriggerScriptProcessor.h"

namespace orvo
{

namespace
{
    // The order has to match the typeList.add() calls in the constructor. Nothing checks it: an
    // entry moved in one place only would list one processor and create another. The values run
    // from 4 (legatoIndex) to 11 (arpeggiatorIndex).
    enum CreationIndex
    {
        legatoIndex = HardcodedScriptFactoryType::firstIndex,
        ccSwapperIndex,
        releaseTriggerIndex,
        ccToNoteIndex,
        channelFilterIndex,
        channelSetterIndex,
        midiMuterIndex,
        arpeggiatorIndex
    };

    // Returns the common base type, so that the cases of the switch can assign to one variable.
    template <typename ProcessorType>
    std::unique_ptr<HardcodedScriptProcessor> create (MainController* mc, const juce::String& id, ModulatorSynth* owner)
    {
        return std::make_unique<ProcessorType> (mc, id, owner);
    }
}

HardcodedScriptFactoryType::HardcodedScriptFactoryType (Processor* ownerProcessor)
    : FactoryType (ownerProcessor)
{
    typeList.add ({ LegatoProcessor::getClassType(), "Legato with Retrigger" });
    typeList.add ({ CCSwapper::getClassType(), "CC Swapper" });
    typeList.add ({ ReleaseTriggerScriptProcessor::getClassType(), "Release Trigger" });
    typeList.add ({ CCToNoteProcessor::getClassType(), "MIDI CC to Note Generator" });
    typeList.add ({ ChannelFilterScriptProcessor::getClassType(), "MIDI Channel Filter" });
    typeList.add ({ ChannelSetterScriptProcessor::getClassType(), "MIDI Channel Setter" });
    typeList.add ({ MuteAllScriptProcessor::getClassType(), "MidiMuter" });
    typeList.add ({ Arpeggiator::getClassType(), "Arpeggiator" });
}

HardcodedScriptFactoryType::~HardcodedScriptFactoryType() = default;

// Searches the list from the front and adds the offset: the MidiMuter entry at position 6 gives
// 10, which is midiMuterIndex.
int HardcodedScriptFactoryType::indexOfType (const juce::Identifier& typeId) const
{
    for (int i = 0; i < typeList.size(); ++i)
        if (typeList.getReference (i).type == typeId)
            return firstIndex + i;

    return -1;
}

std::unique_ptr<Processor> HardcodedScriptFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* ownerProcessor = getOwnerProcessor();

    if (ownerProcessor == nullptr)
        return {};

    auto* mc = ownerProcessor->getMainController();
    // Null when the owner is not a ModulatorSynth; the processor is still created then, with a
    // null owner synth.
    auto* ownerSynth = dynamic_cast<ModulatorSynth*> (ownerProcessor);
    std::unique_ptr<HardcodedScriptProcessor> created;

    switch (typeIndex)
    {
        case legatoIndex:           created = create<LegatoProcessor> (mc, id, ownerSynth); break;
        case ccSwapperIndex:        created = create<CCSwapper> (mc, id, ownerSynth); break;
        case releaseTriggerIndex:   created = create<ReleaseTriggerScriptProcessor> (mc, id, ownerSynth); break;
        case ccToNoteIndex:         created = create<CCToNoteProcessor> (mc, id, ownerSynth); break;
        case channelFilterIndex:    created = create<ChannelFilterScriptProcessor> (mc, id, ownerSynth); break;
        case channelSetterIndex:    created = create<ChannelSetterScriptProcessor> (mc, id, ownerSynth); break;
        case midiMuterIndex:        created = create<MuteAllScriptProcessor> (mc, id, ownerSynth); break;
        case arpeggiatorIndex:      created = create<Arpeggiator> (mc, id, ownerSynth); break;
        // Returning here means that created is never null at the setOwnerSynth() call below.
        default:                    return {};
    }

    created->setOwnerSynth (ownerSynth);
    return created;
}

//==============================================================================
void registerHardcodedScriptTypes()
{
    // The lambda captures nothing: a call makes a separate factory, with its own type list, for
    // the owner passed in.
    MidiProcessorFactoryType::registerHardcodedFactory ([] (Processor* owner) -> std::unique_ptr<FactoryType>
    {
        return std::make_unique<HardcodedScriptFactoryType> (owner);
    });
}

} // namespace orvo
