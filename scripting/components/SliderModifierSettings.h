#pragma once

#include "ui/controls/SliderWithShiftTextBox.h"

namespace orvo
{

/** Reads a script slider's modifier object into the modifier table of the on-screen slider.

    Per action name ("TextInput", "FineTune", "ResetToDefault", "ContextMenu",
    "ScaleModulation") the object holds a mask or an array of up to three masks (the main
    combination and two alternatives); an action it does not name takes its default main mask
    (1 shift, 6 control and alt, 516 double click and alt, 32 right click, 0 disabled). The
    slider wrapper calls it when it is built for a slider that has a modifier object.
*/
struct SliderModifierSettings
{
    /** The default main mask of an action 1 to 5 (0 for any other). */
    static juce::int64 getDefaultMask (int action) noexcept;

    /** The masks of one action from the object. */
    static SliderWithShiftTextBox::ModifierMasks getMasks (const juce::var& modifierObject, int action);

    /** Sets all five actions of the slider from the object. */
    static void fillSliderModifiers (SliderWithShiftTextBox& slider, const juce::var& modifierObject);
};

} // namespace orvo
