#pragma once

#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix::fx
{

/** The reverb node's editor: eight nested rectangles that grow with the damping (parameter 0
    bends their growth), the width (parameter 1) and the room size (parameter 2).
*/
class reverb_editor  : public simple_visualiser
{
public:
    explicit reverb_editor (orvo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& curve) override;

    static constexpr int defaultWidth = 256, defaultHeight = 100;
};

} // namespace lattix::fx
