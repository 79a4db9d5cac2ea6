/*
 * Maps stored values to a fixed colour table and lets the user pick an entry from a row of cells.
 * Moving the mouse records a cell index, a press writes it to the shared value, and painting reads
 * that value back to mark the selection. Hit testing and painting divide the same content area, so
 * a change to one must be matched in the other.
 */
#include "ui/data_editors/OrvoModulationColours.h"

namespace orvo
{

juce::Colour OrvoModulationColours::getColour (int index) noexcept
{
    static constexpr juce::uint32 colours[numColours] = {
        0xff808080, 0xffc65638, 0xffbe952c, 0xff7559a4, 0xff3a6666,
        0xff4d54b3, 0xff5e8127, 0xff884b29, 0xff880022, 0xff22aa88
    };

    return juce::Colour (colours[juce::isPositiveAndBelow (index, numColours) ? index : 0]);
}

int OrvoModulationColours::getIndexFromValue (const juce::var& v) noexcept
{
    // Numeric strings count as non-numeric here, so "3" gives 0, while true gives 1.
    if (v.isVoid() || v.isUndefined() || ! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return 0;

    const auto i = (int) v;
    return juce::isPositiveAndBelow (i, numColours) ? i : 0;
}

//==============================================================================
OrvoModulationColours::Selector::Selector (const juce::Value& valueToControl, const juce::String& name)
    : juce::PropertyComponent (name, 25)
{
    // Shares the caller's value source, so a later setValue reaches the caller's value too.
    value.referTo (valueToControl);
}

juce::Rectangle<float> OrvoModulationColours::Selector::getContentArea()
{
    return getLookAndFeel().getPropertyComponentContentPosition (*this).toFloat();
}

juce::Rectangle<float> OrvoModulationColours::Selector::getCellArea (int index)
{
    const auto c = getContentArea();
    const auto w = c.getWidth() / (float) numColours;
    return { c.getX() + w * (float) index, c.getY(), w, c.getHeight() };
}

void OrvoModulationColours::Selector::mouseMove (const juce::MouseEvent& e)
{
    const auto c = getContentArea();
    const auto x = c.getWidth() > 0.0f ? (e.position.x - c.getX()) / c.getWidth() : -1.0f;
    // At 130 of 200 pixels, x is 0.65 and the cell is 6; exactly 1.0 gives 10, which equals
    // noHover.
    hoverIndex = (x < 0.0f || x > 1.0f) ? noHover : (int) (x * (float) numColours);
    repaint();
}

void OrvoModulationColours::Selector::mouseDown (const juce::MouseEvent&)
{
    value.setValue (hoverIndex);
    repaint();
}

void OrvoModulationColours::Selector::paint (juce::Graphics& g)
{
    juce::PropertyComponent::paint (g);

    const auto selected = getIndexFromValue (value.getValue());

    for (int i = 0; i < numColours; ++i)
    {
        const auto cell = getCellArea (i);
        // The two boosts add up: 0.5 plain, 0.7 hovered, 0.8 selected, 1.0 for both.
        const auto alpha = (i == hoverIndex ? 0.7f : 0.5f) + (i == selected ? 0.3f : 0.0f);

        g.setColour (getColour (i).withAlpha (alpha));
        g.fillRoundedRectangle (cell.reduced (1.0f), 3.0f);

        if (i == selected)
        {
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            g.drawRoundedRectangle (cell.reduced (2.0f), 3.0f, 2.0f);
        }
    }
}

} // namespace orvo
