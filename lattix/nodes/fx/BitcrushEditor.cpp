/*
 * Draws the quantiser's staircase by running a 100-point ramp through the same two rounding rules
 * that the bit crusher applies to audio, reading both parameters afresh on each rebuild.
 */
#include "lattix/nodes/fx/BitcrushEditor.h"

#include <cmath>

namespace lattix::fx
{

bitcrush_editor::bitcrush_editor (orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater)
{
    setSize (defaultWidth, defaultHeight);
}

void bitcrush_editor::rebuildPath (juce::Path& curve)
{
    constexpr int numPoints = 100;
    // A depth of 10 gives 2^4 = 16 steps per unit, so the ramp, about one unit long, shows about
    // 16 stairs.
    const auto steps = std::pow (2.0f, (float) getParameterValue (0) / 2.5f);
    const auto step = 1.0f / steps;
    const auto bipolar = getParameterValue (1) != 0.0;

    float v[numPoints];

    for (int i = 0; i < numPoints; ++i)
    {
        // only the ramp's shape is shown: the base scales the curve to fit
        const auto x = (float) i / 100.0f - 50.0f;
        float y;

        if (bipolar)
            y = (x > 0.0f ? std::floor (x * steps) : std::ceil (x * steps)) * step;
        else
            y = std::ceil (steps * x) * step - step * 0.5f;

        v[i] = std::isfinite (y) ? y : 0.0f;
    }

    // Subtracting from 1 flips the curve, because y grows downwards in JUCE.
    curve.startNewSubPath (0.0f, 1.0f - v[0]);

    for (int i = 1; i < numPoints; ++i)
        curve.lineTo ((float) i, 1.0f - v[i]);
}

} // namespace lattix::fx
