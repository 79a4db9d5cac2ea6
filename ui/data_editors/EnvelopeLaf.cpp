/*
 * Paints a table editor's background, curve and points using the colours set on that editor, so
 * recolouring the editor changes the drawing without any state kept here.
 */
#include "ui/data_editors/EnvelopeLaf.h"

namespace orvo
{

void EnvelopeLaf::drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float>, double)
{
    g.setColour (te.findColour (TableEditor::bgColour));
    g.fillRect (g.getClipBounds());
}

void EnvelopeLaf::drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float>, float lineThickness)
{
    g.setColour (te.findColour (TableEditor::fillColour));
    g.fillPath (p);
    g.setColour (te.findColour (TableEditor::lineColour));
    g.strokePath (p, juce::PathStrokeType (lineThickness));
}

void EnvelopeLaf::drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool, bool isHover, bool isDragged)
{
    const auto c = te.findColour (TableEditor::lineColour);
    // Taking a quarter of the width off every side leaves a centred ring of half the size: a 20 by
    // 20 area gives a 10 by 10 ring.
    const auto ring = pointArea.reduced (pointArea.getWidth() * 0.25f);

    if (isHover || isDragged)
    {
        g.setColour (c.withAlpha (isDragged ? 0.6f : 0.3f));
        g.fillEllipse (ring);
    }

    g.setColour (c);
    g.drawEllipse (ring, 1.0f);
}

} // namespace orvo
