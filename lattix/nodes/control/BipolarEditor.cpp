/*
 * Draws the node's transfer curve from three polled parameters. When the timer sees a change, the
 * curve is sampled once per pixel across the square drawing area into two paths, the whole curve
 * and its highlighted part, and paint hands these stored paths on. The area must have been set by
 * resized before a rebuild can produce any points.
 */
#include "lattix/nodes/control/BipolarEditor.h"

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/nodes/control/IntensityEditor.h"

#include <cmath>

namespace lattix::control
{

bipolar_editor::bipolar_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    setWatchedParameters ({ 0, 1, 2 });
    layoutKind = columnLayoutKind;
    setSize (defaultSize, defaultSize);
}

bipolar_editor::~bipolar_editor()
{
    stop();
}

void bipolar_editor::timerCallback()
{
    if (pollParameters())
        rebuildPaths();
}

void bipolar_editor::updateSize()
{
    if (verticalLayout && layoutKind == columnLayoutKind)
        setSize (compactSize, compactSize);
}

void bipolar_editor::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight());
    area = juce::Rectangle<int> ((getWidth() - side) / 2, (getHeight() - side) / 2, side, side).toFloat();
}

void bipolar_editor::rebuildPaths()
{
    const auto v = (float) getWatchedValue (0);
    const auto s = (float) getWatchedValue (1);
    const auto gamma = (float) getWatchedValue (2);

    fullPath.clear();
    activePath.clear();

    for (auto* p : { &fullPath, &activePath })
    {
        // Both paths begin with the corners of the unit square, so their bounds cover at least
        // that square even when the active path gets no points.
        p->startNewSubPath (0.0f, 0.0f);
        p->startNewSubPath (1.0f, 1.0f);
    }

    const auto width = (int) area.getWidth();
    bool fullStarted = false, activeStarted = false;

    for (int k = 0; k < width; ++k)
    {
        const auto f = (float) k / (float) width;
        auto d = f - 0.5f;

        // With a gamma of 2, f = 0.75 gives d = 0.25, then 0.5 squared times 0.5 = 0.125. The
        // power is taken of the magnitude and the sign put back, since a negative base with a
        // fractional exponent gives NaN.
        if (gamma != 1.0f)
            d = (d >= 0.0f ? 1.0f : -1.0f) * std::pow (std::abs (2.0f * d), gamma) * 0.5f;

        const auto y = 1.0f - (d * s + 0.5f);

        auto add = [&] (juce::Path& p, bool& started)
        {
            if (started)
                p.lineTo (f, y);
            else
                p.startNewSubPath (f, y);

            started = true;
        };

        add (fullPath, fullStarted);

        // A value of 0.8 marks the points between 0.5 and 0.8, 0.2 those between 0.2 and 0.5, and
        // 0.5 none.
        if ((v > 0.5f && f > 0.5f && v > f) || (v <= 0.5f && f < 0.5f && v < f))
            add (activePath, activeStarted);
    }

    const auto inner = area.reduced (juce::jmin (10.0f, area.getWidth() * 0.5f), juce::jmin (10.0f, area.getHeight() * 0.5f));
    orvo::PathFactory::scalePath (fullPath, inner);
    orvo::PathFactory::scalePath (activePath, inner);
    repaint();
}

void bipolar_editor::paint (juce::Graphics& g)
{
    intensity_editor::paintResponse (g, area, fullPath, activePath, getControlColour());
}

} // namespace lattix::control
