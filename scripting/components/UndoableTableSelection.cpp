/*
 * Turns a table selection, or its undo, into an event for the viewport's table model. perform()
 * and undo() differ only in the cell and event type they give send(), which posts the event
 * asynchronously; the stored cells never change.
 */
#include "scripting/components/UndoableTableSelection.h"

#include "scripting/components/ScriptTableListModel.h"
#include "scripting/components/ScriptedViewport.h"

#include <limits>

namespace orvo
{

UndoableTableSelection::UndoableTableSelection (ScriptingApi::Content::ScriptComponent* viewport, int newColumn_, int newRow_,
                                                int oldColumn_, int oldRow_)
    : table (viewport), newColumn (newColumn_), newRow (newRow_), oldColumn (oldColumn_), oldRow (oldRow_)
{
}

// Does nothing when the component is gone, is no ScriptedViewport or has no table model. Column 0
// goes out as 1.
void UndoableTableSelection::send (int column, int row, bool isUndo) const
{
    auto* viewport = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (table.get());

    if (viewport == nullptr)
        return;

    // The model counts columns from 1; the largest column a value can name stays the largest.
    const auto columnId = column < std::numeric_limits<int>::max() ? column + 1 : column;

    if (auto model = viewport->getTableModel())
        model->sendCallback (row, columnId, true,
                             isUndo ? ScriptTableListModel::EventType::Undo : ScriptTableListModel::EventType::SetValue,
                             juce::sendNotificationAsync);
}

bool UndoableTableSelection::perform()
{
    send (newColumn, newRow, false);
    return false;
}

bool UndoableTableSelection::undo()
{
    // Only -1 in both means no earlier selection: column -1 with row 3 is still sent, as column 0.
    if (oldColumn != -1 || oldRow != -1)
        send (oldColumn, oldRow, true);

    return false;
}

} // namespace orvo
