#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

PopupLookAndFeel::PopupLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffaaaaaa));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffaaaaaa));
}

} // namespace orvo
