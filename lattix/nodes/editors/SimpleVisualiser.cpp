/*
 * Splits the work between the timer and painting: each tick rebuilds the paths, fits them to the
 * editor and asks for a repaint, and paint() only draws what the last tick left. A parameter
 * change therefore shows at the next tick, and a resize keeps the old fit until then.
 */
#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix
{

simple_visualiser::simple_visualiser (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    setSize (100, 60);
}

simple_visualiser::~simple_visualiser()
{
    stop();
}

void simple_visualiser::timerCallback()
{
    // Paths collect what is added to them, so without clearing them the curves of earlier ticks
    // would stay.
    dashedPath.clear();
    shadowPath.clear();
    curvePath.clear();

    rebuildPath (curvePath);

    // At the initial size of 100 by 60 the curve gets 92 by 52.
    const auto area = getLocalBounds().toFloat().reduced (4.0f);
    const auto w = juce::jmax (0.0f, area.getWidth());
    const auto h = juce::jmax (0.0f, area.getHeight());

    // Each path is stretched by its own bounds, ignoring proportions, so two paths line up only if
    // rebuildPath() gives them the same extent.
    for (auto* p : { &dashedPath, &shadowPath, &curvePath })
    {
        const auto b = p->getBounds();

        // a path without height (a straight line) keeps its place
        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            p->scaleToFit (area.getX(), area.getY(), w, h, false);
    }

    // Dashing follows the fit so that the dash lengths are in pixels of the editor and aren't
    // stretched. The result is an outline of the dashes, which is why paint() fills this path.
    if (! dashedPath.isEmpty())
    {
        juce::Path dashed;
        const float lengths[] = { 2.0f, 2.0f };
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, dashedPath, lengths, 2);
        dashedPath = dashed;
    }

    repaint();
}

void simple_visualiser::paint (juce::Graphics& g)
{
    if (drawsBackground)
    {
        const auto b = getLocalBounds().toFloat();
        g.setColour (juce::Colour (0xff262626));
        g.fillRect (b);
        g.setColour (juce::Colour (0xff060609));
        g.drawRect (b, 1.0f);
    }

    if (! shadowPath.isEmpty())
    {
        // Makes the line one physical pixel thick: at a scale of 2 it is 0.5 units wide.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.strokePath (shadowPath, juce::PathStrokeType (scale > 0.0f ? 1.0f / scale : 1.0f));
    }

    const auto c = findNodeColour (juce::Colour (0xffaaaaaa));
    g.setColour (c);

    if (! dashedPath.isEmpty())
        g.fillPath (dashedPath);

    g.strokePath (curvePath, juce::PathStrokeType (lineThickness));
}

double simple_visualiser::getParameterValue (int index) const
{
    auto* source = findParameterSource();
    return source != nullptr ? source->getParameterValue (index) : 0.0;
}

ParameterRange simple_visualiser::getParameterRange (int index) const
{
    auto* source = findParameterSource();
    return source != nullptr ? source->getParameterRange (index) : ParameterRange();
}

} // namespace lattix
