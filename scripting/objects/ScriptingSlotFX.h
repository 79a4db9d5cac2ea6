#pragma once

#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{

class HotswappableProcessor;
}

namespace lattix
{
class NetworkHolder;
}

namespace orvo
{

namespace ScriptingObjects
{

/** The script's handle "SlotFX" on an effect slot, a module that swaps the effect it hosts at
    run time, or on a module that holds node networks: a script loads an effect or a network
    by name, clears or swaps slots and reads what the slot can hold. Made by the Synth object's
    "getSlotFX".
*/
class ScriptingSlotFX  : public ProcessorHandle
{
public:
    ScriptingSlotFX (ScriptEngineOwner* owner, Processor* slot);

    juce::Identifier getObjectName() const override;

    /** Loads the effect (the audio held off meanwhile) and answers a handle on what the slot then holds. */
    juce::var setEffect (const juce::String& effectName);
    juce::var getCurrentEffect();
    void clear();
    bool swap (const juce::var& otherSlot);
    juce::var getModuleList() const;
    juce::var getParameterProperties() const;
    juce::String getCurrentEffectId() const;

private:
    HotswappableProcessor* getSlot() const;

    /** The module as a holder of node networks, when it is no effect slot. */
    lattix::NetworkHolder* getNetworkHolder() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingSlotFX)
};

} // namespace ScriptingObjects
} // namespace orvo
