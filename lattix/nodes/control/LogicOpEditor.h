#pragma once

#include "lattix/nodes/control/LampEditorBase.h"

namespace lattix::control
{

/** The logic node's editor: a lamp per input that is on (above 0.5) and a result lamp for
    AND, OR or XOR, with the operator between the inputs.
*/
class logic_op_editor  : public LampEditorBase
{
public:
    explicit logic_op_editor (orvo::PooledUIUpdater* updater);

    /** Only the column arrangement changes the size. */
    void updateSize() override;

    /** The inputs as states (2 on, 1 off) and the operator (0 AND, 1 OR, 2 XOR). */
    struct Reading
    {
        int left = 1, right = 1, logicOperator = 0;
        bool changed = false;

        bool getResult() const noexcept;
    };

    Reading read() const;

protected:
    juce::String getOperationText() const override;
    void fillLamps (juce::Graphics& g, const Lamps& lamps) const override;
};

} // namespace lattix::control
