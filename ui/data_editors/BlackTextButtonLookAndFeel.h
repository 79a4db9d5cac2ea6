#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Buttons with icons and white text on dark panels: translucent white faces, and toggle
    buttons with an on and an off icon left of their text.
*/
class BlackTextButtonLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    BlackTextButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

    juce::Colour buttonTextColour { juce::Colours::white };
    juce::Font buttonFont;
    juce::Image onImage, offImage;
};

} // namespace orvo
