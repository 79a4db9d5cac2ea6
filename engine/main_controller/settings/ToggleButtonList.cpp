#include "engine/main_controller/settings/ToggleButtonList.h"

namespace orvo
{

/** Black text and tick on the toggles. */
class ToggleButtonList::BlackTextLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    BlackTextLookAndFeel()
    {
        setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::black.withAlpha (0.5f));
    }
};

//==============================================================================
ToggleButtonList::ToggleButtonList (const juce::StringArray& names, Listener* listenerToUse)
    : listener (listenerToUse),
      toggleLookAndFeel (std::make_unique<BlackTextLookAndFeel>())
{
    rebuildList (names);
}

ToggleButtonList::~ToggleButtonList()
{
    stopTimer();
}

void ToggleButtonList::rebuildList (const juce::StringArray& names)
{
    buttons.clear();

    for (int i = 0; i < names.size(); ++i)
    {
        auto* b = buttons.add (new juce::ToggleButton (names[i]));
        b->setClickingTogglesState (true);
        b->setLookAndFeel (toggleLookAndFeel.get());

        b->onClick = [this, i, b]
        {
            if (listener != nullptr)
                listener->toggleButtonWasClicked (this, i, b->getToggleState());
        };

        addAndMakeVisible (b);
    }

    setSize (toggleWidth, rowHeight * names.size());
    resized();
}

void ToggleButtonList::setValue (int index, bool value, juce::NotificationType notify)
{
    if (auto* b = buttons[index])
        b->setToggleState (value, notify);
}

void ToggleButtonList::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setBounds (0, i * rowHeight, toggleWidth, toggleHeight);
}

void ToggleButtonList::timerCallback()
{
    if (listener != nullptr)
        listener->periodicCheckCallback (this);
}

} // namespace orvo
