/*
 * Each call applies one stored transaction and overwrites the other with the inverse it gets back,
 * so the two can alternate; undo relies on an earlier perform having filled undoTransaction.
 */
#include "ui/code_editor/document/Transaction.h"
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

Transaction::Undoable* Transaction::makeUndoable (TextDocument& doc, Callback cb) const
{
    return new Undoable (doc, std::move (cb), *this);
}

bool Transaction::Undoable::perform()
{
    undoTransaction = document->applyTransaction (redo);

    if (callback)
        callback (undoTransaction);

    return true;
}

bool Transaction::Undoable::undo()
{
    redo = document->applyTransaction (undoTransaction);

    if (callback)
        callback (redo);

    return true;
}

} // namespace mcl
