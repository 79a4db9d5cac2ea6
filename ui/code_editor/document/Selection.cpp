/*
 * Does the arithmetic on pairs of text points, with the row in x and the column in y. The cursor
 * may lie before or after the anchor, so the range tests and shifts work on head() and tail(),
 * which put the two in text order. The extent of a text is measured from (0, 0) and moved into
 * place by startingAt(); shiftBack() and shiftForward() take such an extent as the stretch removed
 * or inserted.
 */
#include "ui/code_editor/document/Selection.h"
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

// The anchor can copy the cursor because cursor is declared first and so is initialised first.
Selection::Selection (const juce::CodeDocument::Position& p)
    : cursor (p.getLineNumber(), p.getIndexInLine()), anchor (cursor) {}

Selection::Selection (const juce::CodeDocument::Position& head, const juce::CodeDocument::Position& tail)
    : cursor (head.getLineNumber(), head.getIndexInLine()),
      anchor (tail.getLineNumber(), tail.getIndexInLine()) {}

Selection::Selection (const juce::CodeDocument& doc, int headIndex, int tailIndex)
    : Selection (juce::CodeDocument::Position (doc, headIndex), juce::CodeDocument::Position (doc, tailIndex)) {}

// The cursor stays at (0, 0) and the anchor ends behind the last character: "ab\nc" gives (1, 1).
Selection::Selection (const juce::String& text)
{
    int rows = 0, column = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() == '\n')
        {
            ++rows;
            column = 0;
        }
        else
        {
            ++column;
        }
    }

    anchor = { rows, column };
}

bool Selection::operator< (const Selection& other) const noexcept
{
    return isBefore (head(), other.head());
}

bool Selection::containsRow (int row) const noexcept
{
    return head().x <= row && row <= tail().x;
}

Selection Selection::ordered() const noexcept
{
    return isOrdered() ? *this : reversed();
}

Selection Selection::reversed() const noexcept
{
    auto s = *this;
    std::swap (s.cursor, s.anchor);
    return s;
}

bool Selection::surrounds (juce::Point<int> p) const noexcept
{
    if (isCollapsed())
        return false;

    return isBefore (head(), p) && isBefore (p, tail());
}

juce::Range<int> Selection::getColumnRange (int row, int rowLength) const noexcept
{
    auto s = head(), e = tail();

    if (row < s.x || row > e.x)
        return {};

    // Within a single row the columns are returned as they are, not limited to rowLength.
    if (s.x == e.x)
        return { s.y, e.y };

    // jmax keeps the range from running backwards: a start at column 5 in a row of 3 gives the
    // empty range 5 to 5.
    if (row == s.x)
        return { s.y, juce::jmax (s.y, rowLength) };

    if (row == e.x)
        return { 0, juce::jmax (0, e.y) };

    return { 0, juce::jmax (0, rowLength) };
}

juce::CodeDocument::Position Selection::toPosition (juce::CodeDocument& doc, bool useCursor) const
{
    auto p = useCursor ? cursor : anchor;
    return juce::CodeDocument::Position (doc, p.x, p.y);
}

Selection Selection::expandedToRows (const TextDocument& doc) const
{
    // The references point into the copy while isOrdered() asks the unchanged original, so
    // direction and token survive.
    auto s = *this;
    auto& lo = isOrdered() ? s.cursor : s.anchor;
    auto& hi = isOrdered() ? s.anchor : s.cursor;
    lo.y = 0;
    hi.y = doc.getNumColumns (hi.x);
    return s;
}

Selection Selection::startingAt (juce::Point<int> q) const noexcept
{
    // Goes by way of the origin: (2, 3)-(3, 1) becomes (0, 0)-(1, 1), and with q = (5, 4) then (5,
    // 4)-(6, 1). Only points in the start row change column.
    auto s = *this;
    const Selection toStart ({ 0, 0 }, head());
    const Selection toTarget ({ 0, 0 }, q);
    shiftBack (s.cursor, toStart);
    shiftBack (s.anchor, toStart);
    shiftForward (s.cursor, toTarget);
    shiftForward (s.anchor, toTarget);
    return s;
}

Selection Selection::spanning (const juce::String& text) const
{
    auto s = Selection (text).startingAt (head());
    return isOrdered() ? s : s.reversed();
}

// The argument is a copy, so a selection can be shifted by itself although its cursor changes
// first.
void Selection::shiftBackBy (Selection removed) noexcept
{
    shiftBack (cursor, removed);
    shiftBack (anchor, removed);
}

void Selection::shiftForwardBy (Selection inserted) noexcept
{
    shiftForward (cursor, inserted);
    shiftForward (anchor, inserted);
}

void Selection::shiftBack (juce::Point<int>& p, Selection removed) noexcept
{
    auto s = removed.head(), e = removed.tail();

    // A point inside the removed text (another caret touching or overlapping the edit) goes
    // to where the text was: the end-relative rules below would move it before the start,
    // to a negative column or row.
    const bool fromStart = p.x > s.x || (p.x == s.x && p.y >= s.y);
    const bool beforeEnd = p.x < e.x || (p.x == e.x && p.y < e.y);

    if (fromStart && beforeEnd)
    {
        p = s;
        return;
    }

    if (p.x == e.x && p.y >= s.y)
    {
        // Removing (0, 2)-(0, 5) takes a point at column 7 to 7 - 5 + 2 = 4.
        if (s.x == e.x)
            p.y = p.y - e.y + s.y;
        else
            p.y = p.y - e.y;
    }

    if (p.x >= s.x)
        p.x -= (e.x - s.x);
}

void Selection::shiftForward (juce::Point<int>& p, Selection inserted) noexcept
{
    auto s = inserted.head(), e = inserted.tail();

    if (p.x == s.x && p.y >= s.y)
    {
        // A point exactly at the insertion moves behind the new text: with (0, 2)-(0, 5) inserted,
        // column 2 becomes 5.
        if (s.x == e.x)
            p.y = p.y + e.y - s.y;
        else
            p.y = p.y + e.y;
    }

    if (p.x >= s.x)
        p.x += (e.x - s.x);
}

juce::String Selection::toString() const
{
    return "(" + juce::String (cursor.x) + ", " + juce::String (cursor.y) + ") - ("
         + juce::String (anchor.x) + ", " + juce::String (anchor.y) + ")";
}

} // namespace mcl
