/*
 * Draws the logic operator's text and lamp fills from a Reading of the two input states and the
 * operator. Text and fills each call read() during a paint, so no reading is kept between calls.
 */
#include "lattix/nodes/control/LogicOpEditor.h"

namespace lattix::control
{

logic_op_editor::logic_op_editor (orvo::PooledUIUpdater* updater)
    : LampEditorBase (updater)
{
}

void logic_op_editor::updateSize()
{
    if (isCompact())
        setSize (compactWidth, compactHeight);
}

// Only state 2 counts as on: left 2 with right 1 gives false for AND, true for OR and XOR. An
// unknown operator gives false, so the result lamp stays a bare ring.
bool logic_op_editor::Reading::getResult() const noexcept
{
    const auto l = left == 2, r = right == 2;

    switch (logicOperator)
    {
        case 0:  return l && r;
        case 1:  return l || r;
        case 2:  return l != r;
        default: return false;
    }
}

logic_op_editor::Reading logic_op_editor::read() const
{
    Reading r;
    readLogicOperator (r);
    return r;
}

juce::String logic_op_editor::getOperationText() const
{
    static const char* const texts[] = { "AND", "OR", "XOR" };
    const auto o = read().logicOperator;
    // Keeps a negative or too large operator from indexing past the table; the text is then empty.
    return juce::isPositiveAndBelow (o, 3) ? texts[o] : "";
}

void logic_op_editor::fillLamps (juce::Graphics& g, const Lamps& lamps) const
{
    const auto r = read();

    if (r.left == 2)
        g.fillEllipse (shrunk (lamps.left, 4.0f));

    if (r.right == 2)
        g.fillEllipse (shrunk (lamps.right, 4.0f));

    if (r.getResult())
        g.fillEllipse (shrunk (lamps.result, 4.0f));
}

} // namespace lattix::control
