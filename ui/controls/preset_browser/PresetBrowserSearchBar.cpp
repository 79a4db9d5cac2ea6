/*
 * Draws the preset browser's search field around an editable label. The bar listens to that label,
 * so that starting, changing or ending an edit repaints the bar. paint() puts a placeholder over
 * the background the look-and-feel draws, and editorShown() recolours the text editor the label
 * makes for an edit.
 */
#include "ui/controls/preset_browser/PresetBrowserSearchBar.h"

namespace orvo
{

PresetBrowserSearchBar::PresetBrowserSearchBar (PresetBrowser* browser)
    : PresetBrowserChildComponentBase (browser),
      editor (browser)
{
    // A single or a double click starts an edit; the last false keeps the typed text when the
    // focus goes elsewhere.
    editor.setEditable (true, true, false);
    editor.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    editor.addListener (this);
    addAndMakeVisible (editor);
}

PresetBrowserSearchBar::~PresetBrowserSearchBar()
{
    editor.removeListener (this);
}

void PresetBrowserSearchBar::paint (juce::Graphics& g)
{
    auto& m = getPresetBrowserLookAndFeel();
    m.drawPresetBrowserSearchBar (g, *this, getLocalBounds());

    // The label's own text can still be empty while the first characters are being typed, so the
    // second test keeps the placeholder from showing behind them.
    if (editor.getText().isEmpty() && ! editor.isBeingEdited())
    {
        g.setColour (m.textColour.withAlpha (0.4f));
        g.setFont (m.getPresetBrowserFont());
        g.drawText (placeholderText, editor.getBounds().reduced (4, 0), juce::Justification::centredLeft, true);
    }
}

void PresetBrowserSearchBar::editorShown (juce::Label*, juce::TextEditor& ed)
{
    // The label's editor takes the look-and-feel's text-editor colours (dark text on a light
    // fill in the global look): typed text shows in the browser's colours on its background.
    auto& m = getPresetBrowserLookAndFeel();
    const auto text = editor.findColour (juce::Label::textColourId);

    ed.setColour (juce::TextEditor::textColourId, text);
    ed.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    ed.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    ed.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    ed.setColour (juce::TextEditor::highlightColourId, m.highlightColour.withAlpha (0.3f));
    ed.setColour (juce::TextEditor::highlightedTextColourId, text);
    ed.setColour (juce::CaretComponent::caretColourId, text);
    // The text colour set above counts only for text inserted later; this recolours what the
    // editor already holds.
    ed.applyColourToAllText (text, true);
    repaint();
}

void PresetBrowserSearchBar::resized()
{
    // A bar narrower than the icon gives the label width 0, not a negative one.
    editor.setBounds (iconWidth, 0, juce::jmax (0, getWidth() - iconWidth), getHeight());
}

} // namespace orvo
