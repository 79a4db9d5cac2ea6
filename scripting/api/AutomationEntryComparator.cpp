/*
 * Compares two automation entries by the slot indices of their ids, looked up in the preset
 * handler anew for each comparison, in the negative, zero or positive form that JUCE's array sorts
 * expect.
 */
#include "scripting/api/AutomationEntryComparator.h"

#include "engine/main_controller/presets/UserPresetHandler.h"

namespace orvo
{

AutomationEntryComparator::AutomationEntryComparator (const MainController::UserPresetHandler& h)
    : handler (h)
{
}

int AutomationEntryComparator::getSlotIndex (const juce::var& entry) const
{
    // Static, so that the name is looked up in JUCE's string pool once and not per comparison.
    static const juce::Identifier idProperty ("id");
    const auto index = handler.getCustomAutomationIndex (entry[idProperty].toString());
    return juce::jmax (0, index);
}

int AutomationEntryComparator::compareElements (const juce::var& first, const juce::var& second) const
{
    const auto a = getSlotIndex (first);
    const auto b = getSlotIndex (second);

    if (a < b)
        return -1;

    return a > b ? 1 : 0;
}

} // namespace orvo
