#pragma once

#include "engine/processors/chains/FactoryType.h"

#include <atomic>

namespace orvo
{

class MainController;

/** The common part of the three modulator factory types: the voice count and mode the
    modulators are created for, and the table of type ids and names that each subclass fills
    in its constructor.
*/
class ModulatorFactoryType  : public FactoryType
{
public:
    /** Builds a modulator of one type; areas above this one register theirs. */
    using Creator = std::unique_ptr<Processor> (*) (MainController* mc, const juce::String& id, int numVoices, int mode);

    /** Lets types whose class lives in a higher area be created by every modulator factory
        that lists them. Call at start-up, before any chain creates modulators.
    */
    static void registerCreator (const juce::Identifier& type, Creator creator) noexcept;

    /** The creator registered for the type, or null. */
    static Creator findCreator (const juce::Identifier& type) noexcept;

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

    /** Creates the row's modulator through its registered creator, or answers null. */
    std::unique_ptr<Processor> createRegistered (int typeIndex, const juce::String& id) const;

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
