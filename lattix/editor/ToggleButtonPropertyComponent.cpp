/*
 * Keeps a button and one tree property in step: a click writes the toggle state to the value, and
 * a change of the value comes back through update().
 */
#include "lattix/editor/ToggleButtonPropertyComponent.h"

namespace lattix
{

ToggleButtonPropertyComponent::ToggleButtonPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um)
    : juce::PropertyComponent (id.toString(), 25),
      value (data.getPropertyAsValue (id, um))
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&laf);
    button.addListener (this);
    addAndMakeVisible (button);
    value.addListener (this);
    update();
}

ToggleButtonPropertyComponent::~ToggleButtonPropertyComponent()
{
    value.removeListener (this);
    button.setLookAndFeel (nullptr);
}

void ToggleButtonPropertyComponent::update()
{
    const auto on = (bool) value.getValue();
    // Sent without a notification, since a notified change would reach buttonClicked() and write
    // the value again.
    button.setToggleState (on, juce::dontSendNotification);
    button.setButtonText (on ? "Enabled" : "Disabled");
}

void ToggleButtonPropertyComponent::buttonClicked (juce::Button*)
{
    value.setValue (button.getToggleState());
}

} // namespace lattix
