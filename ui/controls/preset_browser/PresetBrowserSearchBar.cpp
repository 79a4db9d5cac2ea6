#include "ui/controls/preset_browser/PresetBrowserSearchBar.h"

namespace orvo
{

PresetBrowserSearchBar::PresetBrowserSearchBar (PresetBrowser* browser)
    : PresetBrowserChildComponentBase (browser),
      editor (browser)
{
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

    if (editor.getText().isEmpty() && ! editor.isBeingEdited())
    {
        g.setColour (m.textColour.withAlpha (0.4f));
        g.setFont (m.getPresetBrowserFont());
        g.drawText (placeholderText, editor.getBounds().reduced (4, 0), juce::Justification::centredLeft, true);
    }
}

void PresetBrowserSearchBar::resized()
{
    editor.setBounds (iconWidth, 0, juce::jmax (0, getWidth() - iconWidth), getHeight());
}

} // namespace orvo
