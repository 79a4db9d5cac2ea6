#include "engine/main_controller/settings/ToggleButtonListPropertyComponent.h"

namespace orvo
{

ToggleButtonListPropertyComponent::ToggleButtonListPropertyComponent (const juce::String& name, const juce::Value& valueToControl,
                                                                      const juce::StringArray& toggleNames)
    : juce::PropertyComponent (name, baseHeight),
      value (valueToControl),
      names (toggleNames)
{
    list.buttons = &toggles;

    for (int i = 0; i < names.size(); ++i)
    {
        auto* t = toggles.add (new juce::ToggleButton (names[i]));
        t->setClickingTogglesState (true);
        t->onClick = [this, i, t] { toggleButtonWasClicked (i, t->getToggleState()); };
        list.addAndMakeVisible (t);
    }

    addAndMakeVisible (list);
    setPreferredHeight (juce::jmax (baseHeight, names.size() * rowHeight));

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

    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setToggleState (i < 64 && ((state >> i) & 1) != 0, juce::dontSendNotification);
}

void ToggleButtonListPropertyComponent::toggleButtonWasClicked (int index, bool newState)
{
    if (! juce::isPositiveAndBelow (index, 64))
        return;

    const auto bit = (juce::int64) 1 << index;
    state = newState ? (state | bit) : (state & ~bit);
    value.setValue (state);
}

void ToggleButtonListPropertyComponent::resized()
{
    list.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

void ToggleButtonListPropertyComponent::ToggleList::resized()
{
    for (int i = 0; i < buttons->size(); ++i)
        (*buttons)[i]->setBounds (0, i * rowHeight, toggleWidth, toggleHeight);
}

} // namespace orvo
