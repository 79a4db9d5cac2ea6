#include "ui/data_editors/AlertWindowLookAndFeel.h"

namespace orvo
{

AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::textColourId, bright);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, bright);
    setColour (juce::PopupMenu::highlightedTextColourId, dark);
    setColour (juce::PopupMenu::headerTextColourId, dark);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

} // namespace orvo
