#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

class Processor;

//==============================================================================
/** A module whose content is exchanged by type id while the instrument plays (the effect
    slot, the hosts of compiled networks). Scripts reach the exchange through this interface.
*/
class HotswappableProcessor
{
public:
    virtual ~HotswappableProcessor() = default;

    /** Loads the content of the type id; false when the id is not accepted. The flag is set
        when the call comes from a state restore.
    */
    virtual bool setEffect (const juce::String& typeId, bool synchronously) = 0;

    /** Exchanges the content with another module of the same kind; false for other kinds. */
    virtual bool swap (HotswappableProcessor* other) = 0;

    /** Unloads the content; by default loads the empty name. */
    virtual void clearEffect()                              { setEffect ({}, false); }

    /** The type ids that setEffect() accepts. */
    virtual juce::StringArray getModuleList() const = 0;

    virtual const Processor* getCurrentEffect() const = 0;
    virtual Processor* getCurrentEffect() = 0;

    virtual juce::String getCurrentEffectId() const = 0;

    /** Descriptions of the content's parameters; undefined when there are none. */
    virtual juce::var getParameterProperties() const        { return {}; }

    /** Lets go of the content and the services it listens to before the module is removed
        with its tree (an instrument reset); the module then plays nothing. Not on the audio
        thread.
    */
    virtual void shutdownForRemoval()                       {}
};

} // namespace orvo
