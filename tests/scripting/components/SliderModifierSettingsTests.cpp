/*
 * Feeds a settings object with numbers, an array and absent entries to getMasks() and checks the
 * three masks that come back for a slider action.
 */
#include "scripting/components/SliderModifierSettings.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using Action = SliderWithShiftTextBox::Action;

TEST (SliderModifierSettings, MasksComeFromNumbersArraysOrTheDefaults)
{
    auto* object = new juce::DynamicObject();
    const juce::var modifiers (object);
    object->setProperty ("FineTune", juce::Array<juce::var> { 2, 4 });
    object->setProperty ("TextInput", 8);
    // The elements map in order to required, alsoRequired and extra, so 32, 1 and 2 are used and
    // the fourth, 99, shows up in no mask.
    object->setProperty ("ContextMenu", juce::Array<juce::var> { 32, 1, 2, 99 });

    struct Case { int action; juce::int64 required, alsoRequired, extra; };
    // The reset and custom drag actions have no entry in the object above, so their rows hold the
    // default masks.
    const Case cases[] = {
        { Action::fineAdjustAction, 2, 4, 0 },
        { Action::openTextBoxAction, 8, 0, 0 },
        { Action::contextMenuAction, 32, 1, 2 },
        { Action::resetToDefaultAction, 516, 0, 0 },
        { Action::customDragAction, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto masks = SliderModifierSettings::getMasks (modifiers, c.action);
        EXPECT_EQ (masks.required, c.required) << c.action;
        EXPECT_EQ (masks.alsoRequired, c.alsoRequired) << c.action;
        EXPECT_EQ (masks.extra, c.extra) << c.action;
    }

    EXPECT_EQ (SliderModifierSettings::getMasks (juce::var(), Action::fineAdjustAction).required, 6);
}

} // namespace
} // namespace orvo
