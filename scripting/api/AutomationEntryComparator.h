#pragma once

#include "engine/main_controller/MainController.h"

namespace orvo
{

/** Orders the entries of a script's call that sets several custom automation values at once
    (objects with an "id" property) by the index of the slot that each id names, so that the
    values are applied in slot order. An id that names no slot counts as slot 0.
*/
class AutomationEntryComparator
{
public:
    explicit AutomationEntryComparator (const MainController::UserPresetHandler& handler);

    /** -1 when the first entry's slot comes before the second's, 1 after, 0 for the same. */
    int compareElements (const juce::var& first, const juce::var& second) const;

private:
    int getSlotIndex (const juce::var& entry) const;

    const MainController::UserPresetHandler& handler;
};

} // namespace orvo
