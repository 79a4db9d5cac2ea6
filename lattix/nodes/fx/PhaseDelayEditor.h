#pragma once

#include "lattix/nodes/editors/SimpleVisualiser.h"

namespace lattix::fx
{

/** The phase delay's editor: a sine period (dashed) and the same sine shifted by half a period
    plus up to 49 of its 100 points as the node's frequency (parameter 0) rises.
*/
class phase_delay_editor  : public simple_visualiser
{
public:
    explicit phase_delay_editor (orvo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& curve) override;

    /** The shift in points, 0 ... 49, for a frequency on a 20 Hz to 20 kHz knob centred at 500 Hz. */
    static int getShift (double frequency) noexcept;

    static constexpr int defaultWidth = 128, defaultHeight = 100;
};

} // namespace lattix::fx
