/*
 * Lists the voice-start modulator types and creates them by row index. The first row is built
 * directly, and the others go through the creators registered for their ids, which gives null when
 * none is registered.
 */
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"

#include "engine/processors/base/Processor.h"
#include "engine/processors/modulators/ConstantModulator.h"

namespace orvo
{

VoiceStartModulatorFactoryType::VoiceStartModulatorFactoryType (int voiceAmount, int modulationMode, Processor* ownerProcessor)
    : ModulatorFactoryType (voiceAmount, modulationMode, ownerProcessor)
{
    // This row must stay first: createProcessor() builds a ConstantModulator for index 0 without
    // looking at the identifier. The other rows are found by identifier, but their position is
    // still the typeIndex that callers pass.
    typeList.add ({ juce::Identifier ("Constant"), "Constant" });
    typeList.add ({ juce::Identifier ("Velocity"), "Velocity Modulator" });
    typeList.add ({ juce::Identifier ("KeyNumber"), "Notenumber Modulator" });
    typeList.add ({ juce::Identifier ("Random"), "Random Modulator" });
    typeList.add ({ juce::Identifier ("GlobalVoiceStartModulator"), "Global Voice Start Modulator" });
    typeList.add ({ juce::Identifier ("GlobalStaticTimeVariantModulator"), "Global Static Time Variant Modulator" });
    typeList.add ({ juce::Identifier ("ArrayModulator"), "Array Modulator" });
    typeList.add ({ juce::Identifier ("ScriptVoiceStartModulator"), "Script Voice Start Modulator" });
    typeList.add ({ juce::Identifier ("EventDataModulator"), "Event Data Modulator" });
}

VoiceStartModulatorFactoryType::~VoiceStartModulatorFactoryType() = default;

std::unique_ptr<Processor> VoiceStartModulatorFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* o = getOwnerForType (typeIndex);

    // Null also covers an index outside the list, so the switch below sees only valid rows and can
    // use the owner's main controller.
    if (o == nullptr)
        return nullptr;

    // The constant modulator belongs to this area; the other rows' classes live with the
    // other module types, which register them.
    switch (typeIndex)
    {
        case 0:     return std::make_unique<ConstantModulator> (o->getMainController(), id, numVoices, mode);
        default:    return createRegistered (typeIndex, id);
    }
}

} // namespace orvo
