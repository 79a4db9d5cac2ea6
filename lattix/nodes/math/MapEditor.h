#pragma once

#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix::math
{

/** The map node's editor: the input range (parameters 0 and 1) joined to the output range
    (parameters 2 and 3) by two lines, each value at its place in its own range, and their
    mean dashed.
*/
class map_editor  : public simple_visualiser
{
public:
    explicit map_editor (orvo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& curve) override;

    static constexpr int defaultWidth = 256, defaultHeight = 100;
};

} // namespace lattix::math
