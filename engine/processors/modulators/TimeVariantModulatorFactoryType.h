#pragma once

#include "engine/processors/modulators/ModulatorFactoryType.h"

namespace orvo
{

/** The registry of the time-variant modulator types (LFO, MIDI controller, pitch wheel, ...),
    by type id and display name in a fixed order; creates them for the mode it was made for
    (time-variant modulators are monophonic and take no voice count).

    Modulator chains own one through their combined factory type. Types whose classes are not
    part of this build yet are listed but create nothing.
*/
class TimeVariantModulatorFactoryType  : public ModulatorFactoryType
{
public:
    TimeVariantModulatorFactoryType (int numVoices, int mode, Processor* ownerProcessor);
    ~TimeVariantModulatorFactoryType() override;

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeVariantModulatorFactoryType)
};

} // namespace orvo
