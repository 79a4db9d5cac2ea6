/*
 * Runs the hold logic over one sine period of 100 points and joins the held values into a stepped
 * curve.
 */
#include "lattix/nodes/fx/SampleAndHoldEditor.h"

#include <cmath>

namespace lattix::fx
{

sampleandhold_editor::sampleandhold_editor (orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater)
{
    setSize (defaultWidth, defaultHeight);
}

void sampleandhold_editor::rebuildPath (juce::Path& curve)
{
    constexpr int numPoints = 100;
    // A parameter of 64 gives hold = 6, so a new value is captured every 7 points; below 10 the
    // plain sine is drawn.
    const auto hold = (int) (getParameterValue (0) / 10.0);

    float v[numPoints];
    int counter = 0;
    float held = 0.0f;

    for (int i = 0; i < numPoints; ++i)
    {
        v[i] = std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) numPoints);

        if (counter < hold)
        {
            ++counter;
        }
        else
        {
            counter = 0;
            held = v[i];
        }

        v[i] = held;
    }

    curve.startNewSubPath (0.0f, 1.0f - v[0]);

    for (int i = 1; i < numPoints; ++i)
        curve.lineTo ((float) i, 1.0f - v[i]);
}

} // namespace lattix::fx
