/*
 * Draws eight rectangles centred in the unit square, recomputing the outline from the node's three
 * parameters on each rebuild.
 */
#include "lattix/nodes/fx/ReverbEditor.h"

#include <cmath>

namespace lattix::fx
{

reverb_editor::reverb_editor (orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater)
{
    setSize (defaultWidth, defaultHeight);
}

void reverb_editor::rebuildPath (juce::Path& curve)
{
    const auto exponent = getParameterValue (0) + 1.0;
    const auto width = getParameterValue (1);
    const auto size = getParameterValue (2);

    // the unit square's corners keep the path scalable when every rectangle is flat
    curve.startNewSubPath (0.0f, 0.0f);
    curve.startNewSubPath (1.0f, 1.0f);

    for (int i = 0; i < 8; ++i)
    {
        // The exponent bends the even steps: with parameter 0 at 1, i = 4 gives 0.5 squared = 0.25
        // instead of 0.5.
        const auto l = std::pow ((double) i / 8.0, exponent);
        const auto w = (float) (2.0 * l * width);
        const auto h = (float) (l * size);
        curve.addRectangle (0.5f - w * 0.5f, 0.5f - h * 0.5f, w, h);
    }
}

} // namespace lattix::fx
