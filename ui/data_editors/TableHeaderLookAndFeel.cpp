/*
 * Paints each column header as a flat rectangle with its name on top, in a bold font made once in
 * the constructor.
 */
#include "ui/data_editors/TableHeaderLookAndFeel.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

TableHeaderLookAndFeel::TableHeaderLookAndFeel()
    : headerFont (LatoFonts::getBold (14.0f))
{
}

void TableHeaderLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                                    int, int width, int height, bool, bool, int)
{
    if (width <= 0)
        return;

    // The fill stops one pixel short of the right edge, which leaves a gap between neighbouring
    // columns.
    g.setColour (headerBackgroundColour);
    g.fillRect (0, 0, width - 1, height);

    g.setFont (headerFont);
    g.setColour (headerTextColour);
    g.drawText (columnName, 3, 0, width - 3, height, juce::Justification::centredLeft, true);
}

} // namespace orvo
