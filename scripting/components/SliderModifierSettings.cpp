/*
 * Turns a script's modifier object into the masks of a slider, action by action.
 * fillSliderModifiers() asks getMasks() for each action, which looks up the property that nameOf()
 * gives and falls back to getDefaultMask() when the object lacks it.
 */
#include "scripting/components/SliderModifierSettings.h"

namespace orvo
{

namespace SliderModifierSettingsHelpers
{
    using Action = SliderWithShiftTextBox::Action;

    // These strings are the property keys that scripts write, so renaming one makes existing
    // scripts fall back to the default.
    const char* nameOf (int action)
    {
        switch (action)
        {
            case Action::openTextBoxAction:     return "TextInput";
            case Action::fineAdjustAction:      return "FineTune";
            case Action::resetToDefaultAction:  return "ResetToDefault";
            case Action::contextMenuAction:     return "ContextMenu";
            case Action::customDragAction:      return "ScaleModulation";
            default:                            return "";
        }
    }
}

using namespace SliderModifierSettingsHelpers;

// Bits add up: 6 is 2 + 4, and 516 is 512 + 4. The custom drag has no case, so it is 0 (disabled)
// until a script names it.
juce::int64 SliderModifierSettings::getDefaultMask (int action) noexcept
{
    switch (action)
    {
        case Action::openTextBoxAction:     return 1;
        case Action::fineAdjustAction:      return 6;
        case Action::resetToDefaultAction:  return 516;
        case Action::contextMenuAction:     return 32;
        default:                            return 0;
    }
}

SliderWithShiftTextBox::ModifierMasks SliderModifierSettings::getMasks (const juce::var& modifierObject, int action)
{
    SliderWithShiftTextBox::ModifierMasks masks;
    const juce::Identifier id (nameOf (action));
    auto* object = modifierObject.getDynamicObject();

    // A value that is no object at all, such as undefined, also ends here and gets the default.
    if (object == nullptr || ! object->hasProperty (id))
    {
        masks.required = getDefaultMask (action);
        return masks;
    }

    const auto value = object->getProperty (id);

    // [1, 32] gives 1 as the main mask, 32 as the first alternative and 0 as the second; entries
    // past the third are ignored. An empty array gives a main mask of 0, which disables the action
    // and does not bring back its default.
    if (auto* list = value.getArray())
    {
        masks.required = (juce::int64) list->getFirst();
        masks.alsoRequired = list->size() > 1 ? (juce::int64) (*list)[1] : 0;
        masks.extra = list->size() > 2 ? (juce::int64) (*list)[2] : 0;
        return masks;
    }

    // A property that is present wins even when it is 0, which is how a script turns off an action
    // that has a default.
    masks.required = (juce::int64) value;
    return masks;
}

void SliderModifierSettings::fillSliderModifiers (SliderWithShiftTextBox& slider, const juce::var& modifierObject)
{
    for (auto action : { Action::openTextBoxAction, Action::resetToDefaultAction, Action::fineAdjustAction,
                         Action::contextMenuAction, Action::customDragAction })
        slider.setModifierAction (action, getMasks (modifierObject, action));
}

} // namespace orvo
