#pragma once

#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix::fx
{

/** The bit crusher's editor: a rising ramp quantised as the node's depth (parameter 0, shown
    2.5 times coarser) and mode (parameter 1) would quantise it.
*/
class bitcrush_editor  : public simple_visualiser
{
public:
    explicit bitcrush_editor (orvo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& curve) override;

    static constexpr int defaultWidth = 128, defaultHeight = 100;
};

} // namespace lattix::fx
