/*
 * Draws one sine period as a fixed dashed reference and a shifted copy as the curve, with getShift
 * mapping the frequency parameter to the distance between them.
 */
#include "lattix/nodes/fx/PhaseDelayEditor.h"

#include <cmath>

namespace lattix::fx
{

phase_delay_editor::phase_delay_editor (orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater)
{
    setSize (defaultWidth, defaultHeight);
}

int phase_delay_editor::getShift (double frequency) noexcept
{
    auto n = juce::jlimit (0.0, 1.0, (frequency - 20.0) / 19980.0);

    // NaN passes through jlimit, and converting it to int below would be undefined.
    if (std::isnan (n))
        n = 0.0;

    // This skew puts 500 Hz at one half. For 1000 Hz, n is about 0.049 before the power and 0.571
    // after it, giving a shift of 28.
    const auto skew = std::log (0.5) / std::log (480.0 / 19980.0);

    if (skew != 1.0)
        n = std::pow (n, skew);

    return (int) std::round (49.0 * n);
}

void phase_delay_editor::rebuildPath (juce::Path& curve)
{
    constexpr int numPoints = 100;
    float s[numPoints];

    for (int i = 0; i < numPoints; ++i)
        s[i] = std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) numPoints);

    dashedPath.startNewSubPath (0.0f, 1.0f - s[0]);

    for (int j = 1; j < numPoints; ++j)
        dashedPath.lineTo ((float) j, 1.0f - s[j]);

    const auto k = getShift (getParameterValue (0));
    // The modulo wraps the index, which can reach 49 + 99 + 50 = 198, back into the single stored
    // period.
    curve.startNewSubPath (0.0f, 1.0f - s[(k + 50) % numPoints]);

    for (int j = 1; j < numPoints; ++j)
        curve.lineTo ((float) j, 1.0f - s[(k + j + 50) % numPoints]);
}

} // namespace lattix::fx
