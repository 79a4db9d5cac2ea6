#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

/** The common part of the three modulator factory types: the voice count and mode the
    modulators are created for, and the table of type ids and names that each subclass fills
    in its constructor.
*/
class ModulatorFactoryType  : public FactoryType
{
public:
    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

    int getVoiceCount() const noexcept     { return numVoices; }
    int getMode() const noexcept           { return mode; }

protected:
    ModulatorFactoryType (int voiceAmount, int modulationMode, Processor* ownerProcessor)
        : FactoryType (ownerProcessor),
          numVoices (voiceAmount),
          mode (modulationMode)
    {
    }

    /** The owner to create a modulator for, or null when it is gone or the index is not a row. */
    Processor* getOwnerForType (int typeIndex) const
    {
        return juce::isPositiveAndBelow (typeIndex, typeList.size()) ? owner.get() : nullptr;
    }

    const int numVoices;
    const int mode;
    juce::Array<TypeEntry> typeList;
};

} // namespace orvo
