#pragma once

#include "ui/code_editor/document/Selection.h"

#include <functional>

namespace mcl
{

class TextDocument;

/** One edit: the selection to replace, its replacement, the area it may touch and a direction.

    The text document applies a transaction and returns the one that reverts it. A content whose
    last character is the backspace code 8 or the delete-key code deletes one character next to a
    caret instead of inserting anything.
*/
struct Transaction
{
    enum class Direction { forwards = 0, reverse = 1 };

    using Callback = std::function<void (const Transaction&)>;

    class Undoable;

    /** A new undoable for this transaction; the caller owns it. */
    Undoable* makeUndoable (TextDocument& doc, Callback callback) const;

    Selection selection;
    juce::String content;
    juce::Rectangle<float> affectedArea;
    Direction direction = Direction::forwards;
};

/** Applies a transaction to a document and hands the inverse to a callback. The editor performs
    one per caret at once and deletes it; the text history lives in the code document.
*/
class Transaction::Undoable  : public juce::UndoableAction
{
public:
    Undoable (TextDocument& doc, Callback cb, const Transaction& t)
        : document (&doc), callback (std::move (cb)), redo (t) {}

    bool perform() override;
    bool undo() override;

private:
    TextDocument* document;
    Callback callback;
    Transaction redo;
    Transaction undoTransaction;
};

} // namespace mcl
