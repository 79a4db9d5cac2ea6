/*
 * In momentary mode the press and the release set the toggle state directly and bypass the base
 * class's click handling; otherwise both events go on to juce::ToggleButton.
 */
#include "ui/controls/MomentaryToggleButton.h"

namespace orvo
{

void MomentaryToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isMomentary)
        setToggleState (true, juce::sendNotification);
    else
        juce::ToggleButton::mouseDown (e);
}

void MomentaryToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    if (isMomentary)
        setToggleState (false, juce::sendNotification);
    else
        juce::ToggleButton::mouseUp (e);
}

} // namespace orvo
