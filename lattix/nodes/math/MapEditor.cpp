#include "lattix/nodes/math/MapEditor.h"

namespace lattix::math
{

map_editor::map_editor (orvo::PooledUIUpdater* updater)
    : simple_visualiser (updater)
{
    setSize (defaultWidth, defaultHeight);
}

void map_editor::rebuildPath (juce::Path& curve)
{
    float n[4];

    for (int i = 0; i < 4; ++i)
        n[i] = (float) getParameterRange (i).convertTo0to1 (getParameterValue (i), true);

    // the unit square's corners fix the bounds, so the lines keep their heights when scaled
    for (auto* p : { &curve, &dashedPath })
    {
        p->startNewSubPath (0.0f, 0.0f);
        p->startNewSubPath (1.0f, 1.0f);
    }

    auto line = [] (juce::Path& p, float from, float to)
    {
        p.startNewSubPath (0.0f, 1.0f - from);
        p.lineTo (1.0f, 1.0f - to);
    };

    line (curve, n[0], n[2]);
    line (curve, n[1], n[3]);
    line (dashedPath, (n[0] + n[1]) * 0.5f, (n[2] + n[3]) * 0.5f);
}

} // namespace lattix::math
