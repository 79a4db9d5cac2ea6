#pragma once

#include "scripting/components/ScriptComponent.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The selection of a table-mode viewport as an undoable action: performing it makes the
    viewport's table report the new cell as "SetValue", undoing it the old one as "Undo". Both
    answer false, so an undo manager runs the action without keeping it in its history. The
    viewport makes one for each selection its value sets (columns counted from 0, as in the
    value).
*/
class UndoableTableSelection  : public juce::UndoableAction
{
public:
    /** The viewport is held weakly; an old cell of -1, -1 means there was no selection. */
    UndoableTableSelection (ScriptingApi::Content::ScriptComponent* viewport, int newColumn, int newRow, int oldColumn, int oldRow);

    bool perform() override;
    bool undo() override;

private:
    void send (int column, int row, bool isUndo) const;

    juce::WeakReference<ScriptingApi::Content::ScriptComponent> table;
    const int newColumn, newRow, oldColumn, oldRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableTableSelection)
};

} // namespace orvo
