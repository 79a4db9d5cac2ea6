/*
 * Lists the time-variant modulator types and creates them through the creators registered for
 * their ids. A row without a registered creator gives null, so callers must expect an empty
 * result.
 */
#include "engine/processors/modulators/TimeVariantModulatorFactoryType.h"

#include "engine/processors/base/Processor.h"

namespace orvo
{

TimeVariantModulatorFactoryType::TimeVariantModulatorFactoryType (int voiceAmount, int modulationMode, Processor* ownerProcessor)
    : ModulatorFactoryType (voiceAmount, modulationMode, ownerProcessor)
{
    // A row's position is the typeIndex that createProcessor() receives, so inserting or moving a
    // row renumbers those after it. The identifier has to equal the registered one exactly,
    // because findCreator() compares it.
    typeList.add ({ juce::Identifier ("LFO"), "LFO Modulator" });
    typeList.add ({ juce::Identifier ("MidiController"), "Midi Controller" });
    typeList.add ({ juce::Identifier ("PitchWheel"), "Pitch Wheel Modulator" });
    typeList.add ({ juce::Identifier ("MacroModulator"), "Macro Control Modulator" });
    typeList.add ({ juce::Identifier ("GlobalTimeVariantModulator"), "Global Time Variant Modulator" });
    typeList.add ({ juce::Identifier ("ScriptTimeVariantModulator"), "Script Time Variant Modulator" });
    typeList.add ({ juce::Identifier ("Hardcoded Timevariant Modulator"), "HardcodedTimeVariantModulator" });
}

TimeVariantModulatorFactoryType::~TimeVariantModulatorFactoryType() = default;

std::unique_ptr<Processor> TimeVariantModulatorFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    // The classes of these rows live with the other module types, which register them.
    return createRegistered (typeIndex, id);
}

} // namespace orvo
