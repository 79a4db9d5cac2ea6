#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo
{

GlobalOrvoLookAndFeel::GlobalOrvoLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff252525));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff252525));

    comboBoxFont = juce::Font (13.0f);
}

void GlobalOrvoLookAndFeel::setDefaultColours (juce::Component& c)
{
    c.setColour (componentBackgroundColour, juce::Colour (0x00000000));
    c.setColour (itemColour1, juce::Colour (0x66333333));
    c.setColour (itemColour2, juce::Colour (0xfb111111));
    c.setColour (bgColour, juce::Colours::white.withAlpha (0.3f));
    c.setColour (textColour, juce::Colours::white);
}

} // namespace orvo
