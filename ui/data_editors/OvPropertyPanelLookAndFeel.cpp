/*
 * Draws property rows, section headers, bar sliders and toggle buttons through the LookAndFeel_V3
 * hooks that JUCE calls while painting. The constructor stores the fonts and colours that the font
 * getters and colour look-ups hand out later. getPropertyComponentContentPosition() alone decides
 * how a row is split, and drawPropertyComponentLabel() asks it for that split, so a label ends
 * where its editor begins whatever labelWidth is.
 */
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

OvPropertyPanelLookAndFeel::OvPropertyPanelLookAndFeel()
{
    setAllFonts (LatoFonts::getRegular (13.0f));

    // The highlighted pair is the normal pair swapped: 999999 on 333333 becomes 333333 on 999999.
    // Change both pairs together to keep the contrast.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff999999));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1).withAlpha (0.5f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
}

void OvPropertyPanelLookAndFeel::setAllFonts (const juce::Font& f)
{
    // Section headers and button texts choose their own bold font while drawing, so these four
    // members don't affect them.
    comboBoxFont = textButtonFont = labelFont = popupMenuFont = f;
}

juce::Rectangle<int> OvPropertyPanelLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& c)
{
    // The label takes a third of the row, but at most labelWidth: with 110, a row 300 wide gives
    // 100 and one 600 wide gives 110. The content leaves the top pixel and the bottom two free,
    // which keeps it off the row's edge lines.
    const auto w = juce::jmin (c.getWidth() / 3, labelWidth);
    return { w, 1, c.getWidth() - w - 1, c.getHeight() - 3 };
}

void OvPropertyPanelLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent&)
{
    g.setColour (propertyBackgroundColour);
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colours::white.withAlpha (0.03f));
    g.fillRect (0, 0, width, 1);
    g.setColour (juce::Colours::black.withAlpha (0.05f));
    g.fillRect (0, height - 1, width, 1);
}

void OvPropertyPanelLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int, juce::PropertyComponent& c)
{
    g.setColour (juce::Colour (0xffdddddd).withMultipliedAlpha (c.isEnabled() ? 1.0f : 0.6f));
    g.setFont (labelFont);

    const auto content = getPropertyComponentContentPosition (c);

    // The text is 8 pixels narrower than the label column, so a column under 9 would leave it no
    // width at all.
    if (content.getX() < 9)
        return;

    g.drawFittedText (c.getName(), 3, content.getY(), content.getX() - 8, content.getHeight(),
                      juce::Justification::centredRight, 2);
}

void OvPropertyPanelLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                                 int width, int height)
{
    g.setColour (juce::Colour (0xff1b1b1b));
    g.fillRect (0, 0, width, height);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x06ffffff), 0.0f, 0.0f, juce::Colour (0x10000000), 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (0x10ffffff));
    g.fillRect (0, 0, width, 1);
    g.setColour (juce::Colour (0x58000000));
    g.fillRect (0, height - 1, width, 1);

    // The box fills three quarters of the height, with the same margin on the left, top and
    // bottom: a height of 20 gives s = 15 and o = 2.5. The text then starts at 5 + 15 + 2 = 22.
    const auto s = 0.75f * (float) height;
    const auto o = ((float) height - s) * 0.5f;
    drawTreeviewPlusMinusBox (g, { o, o, s, s }, juce::Colours::black, isOpen, false);

    const auto textX = (int) (2.0f * o + s + 2.0f);
    g.setColour (juce::Colour (0xffa2a2a2));
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (name, textX, 0, width - 4 - textX, height, juce::Justification::centredLeft, true);
}

// The bar is worked out from the slider's value and range; the pixel positions passed in are
// ignored.
void OvPropertyPanelLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height,
                                                   float, float, float, const juce::Slider::SliderStyle, juce::Slider& s)
{
    g.fillAll (s.findColour (juce::Slider::backgroundColourId));

    const auto min = s.getMinimum(), max = s.getMaximum();
    const auto range = max - min;
    float start, barWidth;

    if (min < 0.0 && max > 0.0)
    {
        // A range across zero grows its bar from the middle. For -1..1 and a width of 102, the
        // value 0.5 gives t = 0.75, so start = 52 and barWidth = 25; -0.5 gives start = 27 and the
        // same width, ending at the middle.
        const auto t = range != 0.0 ? (s.getValue() - min) / range : 0.5;
        start = (float) (width - 2) * (float) juce::jmin (t, 0.5) + 2.0f;
        barWidth = (float) (width - 2) * (float) std::abs (0.5 - t);
    }
    else
    {
        // The skew bends the bar as it bends the slider's travel: 25 in 0..100 with a skew of 0.5
        // fills half. Clamping keeps pow() from a negative base, and an empty range gives t = 0.
        const auto t = range != 0.0 ? juce::jlimit (0.0, 1.0, (s.getValue() - min) / range) : 0.0;
        start = 2.0f;
        barWidth = (float) (width - 2) * (float) std::pow (t, s.getSkewFactor());
    }

    if (barWidth > 0.0f)
    {
        g.setColour (s.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (s.isEnabled() ? 0.8f : 0.4f));
        g.fillRect (start, 2.0f, barWidth, (float) height - 2.0f);
    }
}

void OvPropertyPanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                       bool isHighlighted, bool isDown)
{
    if (! b.getToggleState())
        return;

    const auto area = b.getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.4f));
    g.fillRoundedRectangle (area, 2.0f);

    // Hover and press each add a layer of this white, so a pressed button under the mouse is
    // lighter than one that is only hovered.
    g.setColour (juce::Colours::white.withAlpha (0.1f));

    if (isHighlighted)
        g.fillRoundedRectangle (area, 2.0f);

    if (isDown)
        g.fillRoundedRectangle (area, 2.0f);
}

void OvPropertyPanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (LatoFonts::getBold (14.0f));
    g.setColour (b.getToggleState() ? juce::Colours::black : juce::Colours::white);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

void OvPropertyPanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

} // namespace orvo
