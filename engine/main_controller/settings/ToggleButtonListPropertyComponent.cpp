/*
 * Shows a bit mask as a column of toggles and keeps the two in step. A click changes one bit and
 * writes the mask to the value; a change of the value comes back through refresh(), which sets the
 * toggles silently so that it cannot cause another write.
 */
#include "engine/main_controller/settings/ToggleButtonListPropertyComponent.h"

namespace orvo
{

namespace
{
    // The state is a 64-bit mask: toggles past the 64th have no bit.
    constexpr int maxNumBits = 64;
}

ToggleButtonListPropertyComponent::ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& valueToControl,
                                                                      const juce::StringArray& toggleNames)
    : juce::PropertyComponent (name, baseHeight),
      value (valueToControl),
      list (toggleNames, this)
{
    addAndMakeVisible (list);
    setPreferredHeight (juce::jmax (baseHeight, list.getHeight()));

    value.addListener (this);
    refresh();
}

ToggleButtonListPropertyComponent::~ToggleButtonListPropertyComponent()
{
    value.removeListener (this);
}

void ToggleButtonListPropertyComponent::refresh()
{
    state = (juce::int64) value.getValue();

    // The index test must come before the shift, because shifting a 64-bit number by 64 or more is
    // undefined. A mask of 5 lights toggles 0 and 2.
    for (int i = 0; i < list.getNumButtons(); ++i)
        list.setValue (i, i < maxNumBits && ((state >> i) & 1) != 0, juce::dontSendNotification);
}

void ToggleButtonListPropertyComponent::toggleButtonWasClicked (ToggleButtonList*, int index, bool newState)
{
    if (! juce::isPositiveAndBelow (index, maxNumBits))
        return;

    // The 1 is widened before the shift so that bits above 31 can be reached. With mask 5,
    // switching toggle 1 on gives 7, and switching toggle 0 off gives 4.
    const auto bit = (juce::int64) 1 << index;
    state = newState ? (state | bit) : (state & ~bit);
    value.setValue (state);
}

void ToggleButtonListPropertyComponent::resized()
{
    list.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

} // namespace orvo
