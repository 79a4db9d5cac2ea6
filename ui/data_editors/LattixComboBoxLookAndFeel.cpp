/*
 * Draws the node-graph editor's combo boxes in two steps: a static helper, usable by other
 * components too, paints the dark box, and a down-pointing arrow is then fitted near its right
 * end. The text box is the inherited one with its text colour replaced.
 */
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"

namespace orvo
{

void LattixComboBoxLookAndFeel::drawDarkBackground (juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    const juce::Colour fill (0xff262626), outline (0xff060609);

    if (! rounded)
    {
        g.setColour (fill);
        g.fillRect (area);
        g.setColour (outline);
        g.drawRect (area, 1.0f);
        return;
    }

    const auto r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    g.setColour (fill);
    g.fillRoundedRectangle (area, r);
    g.setColour (outline);
    // The 1-px stroke is centred on its path, so half a pixel of inset keeps it inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), r, 1.0f);
}

void LattixComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto b = box.getLocalBounds().toFloat();
    drawDarkBackground (g, b, true);

    const auto s = juce::jmin (b.getWidth(), b.getHeight());
    const auto h = b.getHeight();

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);
    // A 90 x 30 box gives s = 30 and a 10 x 10 arrow at x = 70, y = 10. The width is limited to 0
    // for a box narrower than two thirds of its height.
    arrow.scaleToFit (b.getX() + b.getWidth() - s + h / 3.0f, b.getY() + h / 3.0f, juce::jmax (0.0f, s - 2.0f * h / 3.0f), h / 3.0f, true);

    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.fillPath (arrow);
}

juce::Label* LattixComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* l = PopupLookAndFeel::createComboBoxTextBox (box);
    l->setColour (juce::Label::textColourId, juce::Colour (0xffaaaaaa));
    return l;
}

} // namespace orvo
