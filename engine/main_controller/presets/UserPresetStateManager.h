#pragma once

#include "engine/processors/base/RestorableObject.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The ids under which the parts of a user preset are stored. */
namespace UserPresetIds
{
    static const juce::Identifier MidiAutomation ("MidiAutomation");
    static const juce::Identifier MPEData ("MPEData");
    static const juce::Identifier CustomJSON ("CustomJSON");
    static const juce::Identifier Modules ("Modules");

    /** Not a node of its own: selects every manager whose id is not one of the four above. */
    static const juce::Identifier AdditionalStates ("AdditionalStates");
}

//==============================================================================
/** A named part of a user preset: it exports its state as a child of the preset tree,
    restores itself from that child and resets itself when a preset lacks it.

    MIDI controller automation, MPE data, the module states, the custom data model and
    script objects are such parts; the user-preset handler keeps them by weak reference and
    asks each one in turn when a preset is saved or loaded.
*/
class UserPresetStateManager  : public RestorableObject
{
public:
    ~UserPresetStateManager() override;

    /** The type of the child of a preset tree that holds this part. */
    virtual juce::Identifier getStateId() const = 0;

    /** Puts the part back into its state for a preset that does not mention it. */
    virtual void resetState() = 0;

    //==============================================================================
    /** Restores from the child of the preset typed by getStateId(), or resets when the preset
        has no such child. Always answers true.
    */
    bool restoreFromPreset (const juce::ValueTree& preset);

    /** Appends the exported state to the preset as its last child. Nothing happens when the
        preset or the exported state is invalid.
    */
    void saveToPreset (juce::ValueTree& preset) const;

    /** True for the ids that have a fixed place in a preset ("MidiAutomation", "MPEData",
        "CustomJSON", "Modules"); a manager with any other id is an additional state.
    */
    static bool isBuiltInStateId (const juce::Identifier& id);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (UserPresetStateManager)
};

} // namespace orvo
