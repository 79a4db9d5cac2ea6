/*
 * Restyles the parts of PopupLookAndFeel that dialogs, buttons, menus and progress bars use;
 * whatever is not overridden here keeps the look of that base.
 */
#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** The dark look of dialog windows, text buttons and progress bars, in two colours: dark for
    backgrounds and bright for outlines and button faces.
*/
class AlertWindowLookAndFeel  : public PopupLookAndFeel
{
public:
    AlertWindowLookAndFeel();
    ~AlertWindowLookAndFeel() override = default;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& w, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& layout) override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    juce::Font getPopupMenuFont() override;

    using PopupLookAndFeel::getComboBoxFont;
    // Declaring this name would hide the base's other overloads of it, which the using-declaration
    // above keeps visible.
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& textToShow) override;

protected:
    // Both are set before the constructor body runs, which copies them into the popup menu
    // colours. A subclass that assigns new values later changes the direct painting, but has to
    // set those menu colours again itself.
    juce::Colour dark { 0xff252525 };
    juce::Colour bright { 0xffaaaaaa };
};

} // namespace orvo
