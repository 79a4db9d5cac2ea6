/*
 * Lists the envelope types a chain can offer and creates them by their row in that list, leaving
 * the construction itself to the registration mechanism of the base class.
 */
#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"

#include "engine/processors/base/Processor.h"

namespace orvo
{

EnvelopeModulatorFactoryType::EnvelopeModulatorFactoryType (int voiceAmount, int modulationMode, Processor* ownerProcessor)
    : ModulatorFactoryType (voiceAmount, modulationMode, ownerProcessor)
{
    // The row order gives the type index, so SimpleEnvelope is 0 and AHDSR is 1. A row inserted
    // above others shifts their indices; a new type therefore belongs at the end.
    typeList.add ({ juce::Identifier ("SimpleEnvelope"), "Simple Envelope" });
    typeList.add ({ juce::Identifier ("AHDSR"), "AHDSR Envelope" });
    typeList.add ({ juce::Identifier ("TableEnvelope"), "Table Envelope" });
    typeList.add ({ juce::Identifier ("ScriptEnvelopeModulator"), "Script Envelope Modulator" });
    typeList.add ({ juce::Identifier ("MPEModulator"), "MPE Modulator" });
    typeList.add ({ juce::Identifier ("LattixVoiceKiller"), "Lattix Voice Killer" });
    typeList.add ({ juce::Identifier ("GlobalEnvelopeModulator"), "Global Envelope Modulator" });
    typeList.add ({ juce::Identifier ("EventDataEnvelope"), "EventData Envelope" });
    typeList.add ({ juce::Identifier ("Hardcoded Envelope Modulator"), "HardcodedEnvelopeModulator" });
    typeList.add ({ juce::Identifier ("MatrixModulator"), "Matrix Modulator" });
    typeList.add ({ juce::Identifier ("FlexAHDSR"), "Flex AHDSR Envelope" });
}

EnvelopeModulatorFactoryType::~EnvelopeModulatorFactoryType() = default;

// The caller owns the result and has to allow for an empty pointer, since a row in the list does
// not imply that its class is registered.
std::unique_ptr<Processor> EnvelopeModulatorFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    // The classes of these rows live with the other module types, which register them.
    return createRegistered (typeIndex, id);
}

} // namespace orvo
