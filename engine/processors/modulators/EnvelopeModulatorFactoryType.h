#pragma once

#include "engine/processors/modulators/ModulatorFactoryType.h"

namespace orvo
{

/** The registry of the envelope modulator types (simple, AHDSR, table, ...), by type id and
    display name in a fixed order; creates them for the voice count and mode it was made for.

    Modulator chains own one through their combined factory type. Types whose classes are not
    part of this build yet are listed but create nothing.
*/
class EnvelopeModulatorFactoryType  : public ModulatorFactoryType
{
public:
    EnvelopeModulatorFactoryType (int numVoices, int mode, Processor* ownerProcessor);
    ~EnvelopeModulatorFactoryType() override;

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeModulatorFactoryType)
};

} // namespace orvo
