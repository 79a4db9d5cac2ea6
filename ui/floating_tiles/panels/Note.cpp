/*
 * Wraps a multi-line text editor in a tile panel and carries its text to and from the stored
 * layout. Storing and restoring let the base class handle its own properties first, then deal with
 * the text.
 */
#include "ui/floating_tiles/panels/Note.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

Note::Note (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    addAndMakeVisible (editor);
    // A TextEditor applies its font and text colour to text inserted afterwards, so both are set
    // while it is still empty.
    editor.setFont (LatoFonts::getBold (14.0f));

    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xccffffff));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x80ffffff));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);

    editor.addListener (this);
    editor.setReturnKeyStartsNewLine (true);
    editor.setMultiLine (true, true);
    editor.setLookAndFeel (&lookAndFeel);
}

Note::~Note()
{
    // The look-and-feel is a member too, so the editor lets go of it before either is destroyed.
    editor.setLookAndFeel (nullptr);
}

juce::Identifier Note::getDefaultPropertyId (int index) const
{
    if (index == Text)
        return "Text";

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var Note::getDefaultValue (int index) const
{
    if (index == Text)
        return "";

    return FloatingTileContent::getDefaultValue (index);
}

juce::var Note::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();
    storeProperty (obj, Text, editor.getText(), "");
    return obj;
}

void Note::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);
    editor.setText (getPropertyWithDefault (object, Text).toString(), juce::sendNotification);
}

void Note::resized()
{
    // At the fixed height of 150 the editor gets 134 pixels below the margin.
    editor.setBounds (getLocalBounds().withTrimmedTop (topMargin));
}

} // namespace orvo
