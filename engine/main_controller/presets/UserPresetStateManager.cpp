/*
 * Moves one named part of a preset in and out of the preset tree, using the part's own id to find
 * its child.
 */
#include "engine/main_controller/presets/UserPresetStateManager.h"

namespace orvo
{

UserPresetStateManager::~UserPresetStateManager() = default;

bool UserPresetStateManager::restoreFromPreset (const juce::ValueTree& preset)
{
    const auto child = preset.getChildWithName (getStateId());

    if (child.isValid())
        restoreState (child);
    else
        resetState();

    return true;
}

void UserPresetStateManager::saveToPreset (juce::ValueTree& preset) const
{
    if (! preset.isValid())
        return;

    // Appending does not replace: restoring reads the first child with this id, so the preset
    // should not hold one yet.
    auto state = exportState();

    if (state.isValid())
        preset.addChild (state, -1, nullptr);
}

bool UserPresetStateManager::isBuiltInStateId (const juce::Identifier& id)
{
    return id == UserPresetIds::MidiAutomation
        || id == UserPresetIds::MPEData
        || id == UserPresetIds::CustomJSON
        || id == UserPresetIds::Modules;
}

} // namespace orvo
