#pragma once

#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix::fx
{

/** The sample and hold's editor: one sine period held in steps of a tenth of the node's
    counter (parameter 0).
*/
class sampleandhold_editor  : public simple_visualiser
{
public:
    explicit sampleandhold_editor (orvo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& curve) override;

    static constexpr int defaultWidth = 128, defaultHeight = 100;
};

} // namespace lattix::fx
