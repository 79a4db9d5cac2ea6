#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The look of property panels (settings, the audio device dialog, property editors): grey
    rows with right-aligned labels, dark section headers and green buttons, all texts in one
    font that setAllFonts() replaces.
*/
class OvPropertyPanelLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    OvPropertyPanelLookAndFeel();

    void setLabelWidth (int newLabelWidth) noexcept     { labelWidth = newLabelWidth; }

    /** Replaces the combo-box, button, label and popup fonts. */
    void setAllFonts (const juce::Font& f);

    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& c) override;

    void drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent& c) override;

    void drawPropertyComponentLabel (juce::Graphics& g, int width, int height, juce::PropertyComponent& c) override;

    void drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle style, juce::Slider& s) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override            { return comboBoxFont; }
    juce::Font getTextButtonFont (juce::TextButton&, int) override   { return textButtonFont; }
    juce::Font getLabelFont (juce::Label&) override                  { return labelFont; }
    juce::Font getPopupMenuFont() override                           { return popupMenuFont; }

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    int labelWidth = 110;
    juce::Font comboBoxFont, textButtonFont, labelFont, popupMenuFont;
    juce::Colour propertyBackgroundColour { 0xff3d3d3d };
};

} // namespace orvo
