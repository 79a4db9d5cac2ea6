#pragma once

#include "lattix/nodes/control/LampEditorBase.h"

namespace lattix::control
{

/** The compare node's editor: lamps as bright as the two inputs (0 dark, 1 and above a disc
    of 10 pixels) and one as bright as the comparison's result, with the comparator between.
*/
class compare_editor  : public LampEditorBase
{
public:
    explicit compare_editor (orvo::PooledUIUpdater* updater);

    /** Always sets the size: the column one when compact, else the normal one. */
    void updateSize() override;

    /** What the display shows: the inputs, the comparator (0..7) and its result. */
    struct Reading
    {
        double left = 0.0, right = 0.0;
        int comparator = 0;
        bool changed = false;

        double getResult() const noexcept;
    };

    Reading read() const;

    /** How far a lamp shrinks into its ring for a value: 3 at 1 and above, 8 at 0 and below. */
    static float getInset (double value) noexcept;

protected:
    juce::String getOperationText() const override;
    void fillLamps (juce::Graphics& g, const Lamps& lamps) const override;
};

} // namespace lattix::control
