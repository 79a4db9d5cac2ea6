#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

/** The registry of the envelope modulator types (simple, AHDSR, table, ...), by type id and
    display name in a fixed order; creates them for the voice count and mode it was made for.

    Modulator chains own one through their combined factory type. Types whose classes are not
    part of this build yet are listed but create nothing.
*/
class EnvelopeModulatorFactoryType  : public FactoryType
{
public:
    EnvelopeModulatorFactoryType (int numVoices, int mode, Processor* ownerProcessor);
    ~EnvelopeModulatorFactoryType() override;

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

    int getVoiceCount() const noexcept     { return numVoices; }
    int getMode() const noexcept           { return mode; }

private:
    int numVoices;
    int mode;
    juce::Array<TypeEntry> typeList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeModulatorFactoryType)
};

} // namespace orvo
