/*
 * Plots the intensity response and highlights the part up to the current value. A timer tick that
 * finds a changed parameter, or a resize, rebuilds both paths in unit coordinates and scales them
 * into the square area; paint then only strokes the finished paths. The drawing itself is static
 * and takes the area and paths as arguments, so another editor can use it with its own.
 */
#include "lattix/nodes/control/IntensityEditor.h"

namespace lattix::control
{

intensity_editor::intensity_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    // The order fixes the indices read in rebuildPaths: 0 is the value, 1 the intensity.
    setWatchedParameters ({ 0, 1 });
    layoutKind = columnLayoutKind;
    setSize (defaultWidth, defaultHeight);
    start();
}

intensity_editor::~intensity_editor()
{
    stop();
}

void intensity_editor::timerCallback()
{
    if (pollParameters())
        rebuildPaths();
}

void intensity_editor::updateSize()
{
    if (verticalLayout && layoutKind == columnLayoutKind)
        setSize (compactSize, compactSize);
}

void intensity_editor::resized()
{
    // a square as high as the editor: wider than it when the editor is taller than wide
    const auto h = (float) getHeight();
    area = juce::Rectangle<float> (h, h).withCentre (getLocalBounds().toFloat().getCentre());

    // The compact form keeps the full square; otherwise 256 pixels shrink to 236. The limit of
    // half the width stops a small area from turning negative.
    if (! (verticalLayout && layoutKind == columnLayoutKind))
        area = area.reduced (juce::jmin (10.0f, area.getWidth() * 0.5f));

    rebuildPaths();
}

void intensity_editor::rebuildPaths()
{
    const auto v = (float) getWatchedValue (0);
    const auto s = (float) getWatchedValue (1);

    fullPath.clear();
    activePath.clear();

    for (auto* p : { &fullPath, &activePath })
    {
        // two points pin the bounds to the unit square, whatever the line
        p->startNewSubPath (1.0f, 0.0f);
        // Without these points scaleToFit would stretch the active path, which ends at v, over the
        // whole width. This relies on v and s staying within 0 to 1.
        p->startNewSubPath (0.0f, 1.0f);
        p->lineTo (0.0f, s);
    }

    fullPath.lineTo (1.0f, 0.0f);
    // Screen y grows downwards, so y is 1 minus the response: with v and s at 0.5 it is 0.25, a
    // response of 0.75.
    activePath.lineTo (v, (1.0f - v) * s);

    const auto inner = area.reduced (juce::jmin (5.0f, area.getWidth() * 0.5f), juce::jmin (5.0f, area.getHeight() * 0.5f));

    // An empty target cannot be scaled to, so the paths then stay in unit coordinates.
    if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
    {
        fullPath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
        activePath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
    }

    repaint();
}

void intensity_editor::paintResponse (juce::Graphics& g, juce::Rectangle<float> area, const juce::Path& full,
                                      const juce::Path& active, juce::Colour colour)
{
    drawDarkBackground (g, area, false);

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The size of one physical pixel, 0.5 at a scale of 2, keeps the grid lines thin on dense
    // displays.
    const auto px = scale > 0.0f ? 1.0f / scale : 1.0f;
    // Takes off the same 5 pixels a side as rebuildPaths, so the frame encloses the plotted unit
    // square.
    const auto w = juce::jmax (0.0f, area.getWidth() - 10.0f);
    const auto h = juce::jmax (0.0f, area.getHeight() - 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRect (area.getX() + 5.0f, area.getCentreY(), w, px);
    g.fillRect (area.getCentreX(), area.getY() + 5.0f, px, h);
    g.drawRect (juce::Rectangle<float> (area.getX() + 5.0f, area.getY() + 5.0f, w, h), px);

    juce::Path dashed;
    const float lengths[] = { 4.0f, 4.0f };
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, full, lengths, 2);

    g.setColour (colour);
    // The dashed stroke is already an outline of the dashes, so it is filled and not stroked
    // again.
    g.fillPath (dashed);
    g.strokePath (active, juce::PathStrokeType (4.0f));
}

void intensity_editor::paint (juce::Graphics& g)
{
    paintResponse (g, area, fullPath, activePath, getControlColour());
}

} // namespace lattix::control
