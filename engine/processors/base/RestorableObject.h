#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** An object whose state can be written to a value tree and read back from one.

    Every module saves itself this way, and so do the small records that travel with a
    module's state (routing matrices, time signatures, automation entries).
*/
class RestorableObject
{
public:
    virtual ~RestorableObject() = default;

    /** Writes the state into a new tree. */
    virtual juce::ValueTree exportState() const = 0;

    /** Reads the state back from a tree that exportState() produced. */
    virtual void restoreState (const juce::ValueTree& previouslyExportedState) = 0;
};

} // namespace orvo
