/*
 * Keeps the row cache, the carets and the search results in step with a juce::CodeDocument. An
 * edit enters through applyTransaction(), which shifts the carets, replaces the text and returns
 * the transaction for the opposite step. Changes of the code document are taken up by
 * codeChanged() for the carets and linesChanged() for the rows. rowPositions is derived from the
 * row heights and the folding, so it has to be rebuilt after either the heights or the number of
 * rows change. Undoable caret changes run as a SelectionAction.
 */
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

// The old list is taken from the document here, so the action has to be created before the
// selections are changed.
TextDocument::SelectionAction::SelectionAction (TextDocument& d, const juce::Array<Selection>& newList)
    : doc (&d), oldSelections (d.selections), newSelections (newList)
{
}

bool TextDocument::SelectionAction::perform()
{
    if (auto* d = doc.get())
    {
        d->columnMemory = -1;
        d->selections = newSelections;
        d->sendSelectionChangeMessage();
    }

    // Success is reported even when the document is gone, because a juce::UndoManager drops its
    // whole history when an undo or redo step fails.
    return true;
}

bool TextDocument::SelectionAction::undo()
{
    if (auto* d = doc.get())
    {
        d->columnMemory = -1;
        d->selections = oldSelections;
        d->sendSelectionChangeMessage();
    }

    return true;
}

//==============================================================================
TextDocument::TextDocument (juce::CodeDocument& d)
    : CoallescatedCodeDocumentListener (d),
      foldManager (&d)
{
    foldManager.addListener (this);

    // Text that was in the code document beforehand is read in as if all its lines had just been
    // inserted.
    if (doc.getNumCharacters() > 0)
        linesChanged ({ 0, doc.getNumLines() }, true);
}

TextDocument::~TextDocument()
{
    // Weak references to the document read null from here on, before its members are destroyed.
    masterReference.clear();
}

juce::juce_wchar TextDocument::getCharacter (juce::Point<int> p) const
{
    if (p.x < 0 || p.y < 0)
        return 0;

    // Rows are stored without line breaks, so the end of a row is reported as one: in "ab", column
    // 1 gives 'b' and column 2 gives '\n'.
    if (p.y >= lines.getNumCharacters (p.x))
        return '\n';

    return lines.getCharacter (p.x, p.y);
}

void TextDocument::setFont (juce::Font newFont)
{
    font = newFont;
    lines.font = newFont;
    lines.characterRectangle = { 0.0f, 0.0f, newFont.getStringWidthFloat (" "), newFont.getHeight() };
}

void TextDocument::setMaxLineWidth (int width)
{
    if (lines.maxLineWidth == width)
        return;

    lines.maxLineWidth = width;
    // The empty range stands for all rows, since a new width can wrap any of them differently.
    lines.invalidate ({});
    cachedBounds = {};
    rebuildRowPositions();
}

void TextDocument::invalidate (juce::Range<int> rows)
{
    const auto heightChanged = lines.invalidate (rows);
    cachedBounds = {};

    // The row positions walk every row: a change that keeps every height keeps them too.
    if (heightChanged || rowPositions.size() != lines.size() + 1)
        rebuildRowPositions();
}

// Stores the top of every row plus one last entry for the total height, hence size() + 1. With a
// character height of 20 and a lineSpacing of 1.5 the gap is 10, and rows of height 20 start at 0,
// 25, 50.
void TextDocument::rebuildRowPositions()
{
    rowPositions.clearQuick();
    rowPositions.ensureStorageAllocated (lines.size() + 1);
    const auto gap = (lineSpacing - 1.0f) * lines.characterRectangle.getHeight();
    float y = 0.0f;

    for (int i = 0; i < lines.size(); ++i)
    {
        rowPositions.add (y);
        // The height read below is current only after this call.
        lines.ensureValid (i);

        // A hidden row adds nothing, so the row after it gets the same y.
        if (! foldManager.isHidden (i))
            y += gap * 0.5f + lines.getEntry (i)->height;
    }

    rowPositions.add (y);
}

// Fills the row cache only; the code document is not written.
void TextDocument::replaceAll (const juce::String& text)
{
    lines.clear();

    for (auto& l : juce::StringArray::fromLines (text))
        lines.set (lines.size(), l);

    cachedBounds = {};
    rebuildRowPositions();
}

//==============================================================================
Selection& TextDocument::getSelection (int index)
{
    static Selection empty;

    if (juce::isPositiveAndBelow (index, selections.size()))
        return selections.getReference (index);

    // The fallback is shared by all callers and handed out for writing, so it is reset each time
    // to keep earlier writes from showing up.
    empty = {};
    return empty;
}

const Selection& TextDocument::getSelection (int index) const
{
    return const_cast<TextDocument*> (this)->getSelection (index);
}

void TextDocument::setSelections (const juce::Array<Selection>& newSelections, bool useUndoManager)
{
    columnMemory = -1;

    if (useUndoManager)
    {
        // The undo manager takes ownership of the action and performs it at once, which also sends
        // the message; hence the return.
        undoManagerToUse->perform (new SelectionAction (*this, newSelections));
        return;
    }

    // A caller may pass the document's own list after editing it in place; then only the message
    // is needed.
    if (&newSelections != &selections)
        selections = newSelections;

    sendSelectionChangeMessage();
}

void TextDocument::addSelection (Selection s)
{
    // The change is made in a copy because SelectionAction still has to read the old list from the
    // document.
    auto copy = selections;
    copy.add (s);
    undoManagerToUse->perform (new SelectionAction (*this, copy));
    columnMemory = -1;
}

// juce::Array::set() appends when the index is past the end, so index 0 also works on an empty
// list. Without the undo manager, columnMemory is left as it is.
void TextDocument::setSelection (int index, Selection s, bool useUndoManager)
{
    if (useUndoManager)
    {
        auto copy = selections;
        copy.set (index, s);
        undoManagerToUse->perform (new SelectionAction (*this, copy));
    }
    else
    {
        selections.set (index, s);
    }

    sendSelectionChangeMessage();
}

void TextDocument::sendSelectionChangeMessage() const
{
    // Walks a copy of the list, so that a listener may add or remove listeners while it is called;
    // deleted ones read as null.
    for (auto& w : juce::Array<juce::WeakReference<Selection::Listener>> (selectionListeners))
        if (auto* l = w.get())
            l->selectionChanged();
}

void TextDocument::addSelectionListener (Selection::Listener* l)
{
    bool found = false;

    for (auto& w : selectionListeners)
        found = found || w.get() == l;

    if (! found)
        selectionListeners.add (l);

    // A listener learns the current rows at once, even when it was already registered.
    l->displayedRowsChanged (displayedRows);
}

void TextDocument::removeSelectionListener (Selection::Listener* l)
{
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int i = selectionListeners.size(); --i >= 0;)
        if (selectionListeners[i].get() == l)
            selectionListeners.remove (i);
}

void TextDocument::setDisplayedRows (juce::Range<int> rows)
{
    if (rows == displayedRows)
        return;

    // Stored before the listeners are told, so a listener that sets the same rows again returns
    // early instead of recursing.
    displayedRows = rows;

    for (auto& w : juce::Array<juce::WeakReference<Selection::Listener>> (selectionListeners))
        if (auto* l = w.get())
            l->displayedRowsChanged (rows);
}

bool TextDocument::jumpToLine (int lineNumber, bool justScroll)
{
    if (lineNumber < 0)
        return false;

    const auto d = displayedRows.getLength();

    if (justScroll)
    {
        setDisplayedRows (displayedRows.movedToStartAt (lineNumber - d / 2));
        return true;
    }

    juce::Point<int> p (lineNumber, 0);
    navigate (p, Target::character, Direction::backwards);
    navigate (p, Target::firstNonBlank, Direction::backwards);
    setDisplayedRows (displayedRows.movedToStartAt (lineNumber - (d / 2 + 4)));
    columnMemory = -1;
    juce::Array<Selection> one;
    one.add (Selection (p));
    undoManagerToUse->perform (new SelectionAction (*this, one));
    return true;
}

void TextDocument::setSearchResults (const juce::Array<Selection>& results)
{
    if (&results != &searchResults)
        searchResults = results;
}

//==============================================================================
juce::String TextDocument::getSelectionContent (Selection s) const
{
    // From here on the cursor is the start. For rows "abc", "de", "fgh" the selection (0, 1)-(2,
    // 2) gives "bc\nde\nfg".
    s = s.ordered();

    if (s.isSingleRow())
        return getLine (s.cursor.x).substring (s.cursor.y, s.anchor.y);

    // A stream grows in amortised steps; appending to a juce::String measures the whole text
    // each time, which makes a selection over many lines take quadratic time.
    juce::MemoryOutputStream text;
    text << getLine (s.cursor.x).substring (s.cursor.y) << "\n";

    for (int r = s.cursor.x + 1; r < s.anchor.x; ++r)
        text << getLine (r) << "\n";

    text << getLine (s.anchor.x).substring (0, s.anchor.y);
    return text.toUTF8();
}

// Searches row by row without wrapping round, so a text containing a line break is not found. A
// failed search returns a collapsed selection, which a match never is.
Selection TextDocument::findText (juce::Point<int> startPos, const juce::String& text) const
{
    if (text.isEmpty())
        return {};

    for (int r = juce::jmax (0, startPos.x); r < lines.size(); ++r)
    {
        auto from = r == startPos.x ? juce::jmax (0, startPos.y) : 0;
        auto index = getLine (r).indexOf (from, text);

        if (index != -1)
            return Selection (r, index, r, index + text.length());
    }

    return {};
}

juce::Array<TextDocument::Bookmark> TextDocument::getBookmarks() const
{
    juce::Array<Bookmark> list;

    for (int r = 0; r < lines.size(); ++r)
    {
        if (lines.getEntry (r)->isBookmark())
        {
            const auto& t = getLine (r);
            // The name is what follows the first marker: "//! Setup " gives "Setup".
            list.add ({ t.fromFirstOccurrenceOf ("//!", false, false).trim(), r });
        }
    }

    return list;
}

Transaction TextDocument::applyTransaction (const Transaction& original)
{
    searchResults.clearQuick();
    cachedBounds = {};
    auto t = original;

    const auto lastChar = t.content.getLastCharacter();

    if (lastChar == 8 || lastChar == juce::KeyPress::deleteKey)
    {
        if (t.selection.cursor.y == t.selection.anchor.y)
        {
            columnMemory = -1;
            auto& c = t.selection.cursor;

            if (lastChar == 8)
            {
                // At column 0 the step goes to the end of the row above, so that the removal joins
                // the two rows; at (0, 0) nothing happens.
                if (c.y > 0)
                    --c.y;
                else if (c.x > 0)
                    c = { c.x - 1, getNumColumns (c.x - 1) };
            }
            else
            {
                // At the end of the last row this steps to a row that does not exist. With four
                // rows, (3, 5) becomes (4, 0) and is set back to (3, 5) below, so nothing is
                // removed.
                if (c.y < getNumColumns (c.x))
                    ++c.y;
                else if (c.x < getNumRows())
                    c = { c.x + 1, 0 };
            }
        }

        // The key character is a command, not text to insert.
        t.content = {};
    }

    // The position after the last row (where a step past the text's end goes) is the text's
    // end for an edit: the code document puts the text there, and the carets must follow.
    for (auto* p : { &t.selection.cursor, &t.selection.anchor })
        if (getNumRows() > 0 && p->x >= getNumRows())
            *p = { getNumRows() - 1, getNumColumns (getNumRows() - 1) };

    const auto s = t.selection.ordered();
    // The old text has to be read before the replacement. Whole rows are fetched and cut later:
    // for (0, 1)-(1, 2) in "abc", "def", l is "abc\ndef", endOffset is 3 + 1 + 2 = 6, and the
    // substring from 1 to 6 is "bc\nde". In a single row lastIndexOfChar() gives -1 and the offset
    // is just the column.
    const auto w = Selection (s).expandedToRows (*this);
    const auto l = getSelectionContent (w);
    const auto endOffset = l.lastIndexOfChar ('\n') + 1 + s.anchor.y;
    const auto inserted = Selection (t.content).startingAt (s.cursor);

    // Every caret moves back over the removed text, then forward over the new one. If (0, 2)-(0,
    // 4) is replaced by "xyz", a caret at column 6 goes to 4 and then to 7.
    for (auto& sel : selections)
    {
        Selection::shiftBack (sel.cursor, s);
        Selection::shiftBack (sel.anchor, s);
        Selection::shiftForward (sel.cursor, inserted);
        Selection::shiftForward (sel.anchor, inserted);
    }

    juce::CodeDocument::Position start (doc, s.cursor.x, s.cursor.y);
    juce::CodeDocument::Position end (doc, s.anchor.x, s.anchor.y);
    doc.replaceSection (start.getPosition(), end.getPosition(), t.content);

    Transaction r;
    // The returned transaction selects the inserted text and carries the removed one, so applying
    // it swaps them back.
    r.selection = Selection (inserted.cursor, inserted.anchor);
    r.content = l.substring (s.cursor.y, endOffset);
    r.affectedArea = { 0.0f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    r.direction = original.direction == Transaction::Direction::forwards ? Transaction::Direction::reverse
                                                                         : Transaction::Direction::forwards;
    return r;
}

void TextDocument::clearTokens (juce::Range<int> rows)
{
    for (int r = rows.getStart(); r < rows.getEnd(); ++r)
        lines.clearTokens (r);
}

void TextDocument::applyTokens (juce::Range<int> rows, const juce::Array<Selection>& zones)
{
    // The end row is excluded. A zone over several rows is applied once for each of them, in the
    // order of the list.
    for (int r = rows.getStart(); r < rows.getEnd(); ++r)
        for (auto& z : zones)
            if (z.containsRow (r))
                lines.applyTokens (r, z);
}

//==============================================================================
void TextDocument::codeChanged (bool wasInserted, int startIndex, int endIndex)
{
    if (selections.size() != 1)
    {
        // The code document's own undo and redo change the text without moving the carets;
        // any left beyond the text are pulled back to its nearest point.
        const auto lastRow = juce::jmax (0, getNumRows() - 1);
        bool moved = false;

        for (auto& s : selections)
        {
            for (auto* p : { &s.cursor, &s.anchor })
            {
                const auto row = juce::jlimit (0, lastRow, p->x);
                // A caret below the last row goes to that row's end, not to its old column: with
                // three rows and a last one of 4 characters, (5, 2) becomes (2, 4).
                const auto column = juce::jlimit (0, getNumColumns (row), p->x > lastRow ? getNumColumns (row) : p->y);

                if (row != p->x || column != p->y)
                {
                    *p = { row, column };
                    moved = true;
                }
            }
        }

        if (moved)
            sendSelectionChangeMessage();

        return;
    }

    // A single caret follows the edit, to the end of inserted text or to where removed text began,
    // without an undo step of its own.
    juce::CodeDocument::Position p (doc, wasInserted ? endIndex : startIndex);
    selections.set (0, Selection (juce::Point<int> { p.getLineNumber(), p.getIndexInLine() }));
    columnMemory = -1;
    sendSelectionChangeMessage();
}

void TextDocument::linesChanged (juce::Range<int> lineRange, bool wasInserted)
{
    const auto s = lineRange.getStart(), e = lineRange.getEnd(), n = e - s;
    const auto numRowsBefore = lines.size();
    const auto* changedRow = lines.getEntry (s);
    // The height is copied because the entry may be replaced below; -1 marks a row that was not
    // there before.
    const auto heightBefore = changedRow != nullptr ? changedRow->height : -1.0f;

    // The row positions are rebuilt once below.
    if (! wasInserted)
        lines.invalidate ({ s, s + juce::jmax (n, 1) });

    if (wasInserted || n <= 0)
    {
        // The range includes the edited row itself: for an insertion over { 4, 6 } row 4 is read
        // again and only row 5 is new.
        lines.set (s, doc.getLine (s));

        for (int r = s + 1; r < e; ++r)
        {
            lines.insert (r, doc.getLine (r));
        }

        if (wasInserted && doc.getNumLines() < e)
            lines.set (e, {});
    }
    else
    {
        // For a removal over { 4, 6 } rows 4 and 5 go, and the old row 6, now at index 4, is
        // overwritten with the joined line.
        lines.removeRange (s, n);
        lines.set (s, doc.getLine (s));
    }

    syncLayoutWithDocument();
    cachedBounds = {};

    // An edit inside one row that keeps its height (typing) keeps every row position.
    const auto oneRow = wasInserted ? n == 1 : n == 0;

    // The row count is checked as well, since the sync above may have read all the lines again.
    if (oneRow && lines.size() == numRowsBefore && rowPositions.size() == lines.size() + 1)
        if (auto* row = lines.getEntry (s); row != nullptr && row->height == heightBefore)
            return;

    rebuildRowPositions();
}

// Leaves rowPositions alone, so it has to run before linesChanged() decides whether to rebuild
// them.
void TextDocument::syncLayoutWithDocument()
{
    // The cache must hold one entry per line of the code document; any mismatch (a change
    // whose line range could not be told exactly) is repaired by reading the lines again.
    if (lines.size() == doc.getNumLines())
        return;

    lines.clear();

    for (int r = 0; r < doc.getNumLines(); ++r)
        lines.set (r, doc.getLine (r));
}

} // namespace mcl
