#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class TextDocument;

/** A caret or a selection of the code editor: two text positions (x = row, y = column) and a
    token number.

    The text document keeps one per caret, the search box its matches, and the language support
    its coloured zones (with the token number as colour class). The shifting helpers move a
    position when text in front of it is removed or inserted.
*/
struct Selection
{
    /** Told when the document's selection list or the rows on screen change. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        virtual void selectionChanged() = 0;

        /** The rows shown by the view changed. */
        virtual void displayedRowsChanged (juce::Range<int> /*rows*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Selection() = default;
    Selection (juce::Point<int> head) : cursor (head), anchor (head) {}
    Selection (juce::Point<int> head, juce::Point<int> tail) : cursor (head), anchor (tail) {}
    Selection (int r0, int c0, int r1, int c1) : cursor (r0, c0), anchor (r1, c1) {}
    explicit Selection (const juce::CodeDocument::Position& p);
    Selection (const juce::CodeDocument::Position& head, const juce::CodeDocument::Position& tail);
    Selection (const juce::CodeDocument& doc, int headIndex, int tailIndex);

    /** The extent of a text: from (0, 0) to (number of '\n', characters after the last one). */
    explicit Selection (const juce::String& text);

    bool operator== (const Selection& other) const noexcept { return cursor == other.cursor && anchor == other.anchor; }
    bool operator!= (const Selection& other) const noexcept { return ! (*this == other); }

    /** Compares the start points, row first. */
    bool operator< (const Selection& other) const noexcept;

    bool isCollapsed() const noexcept  { return cursor == anchor; }
    bool isOrdered() const noexcept    { return isBefore (cursor, anchor) || cursor == anchor; }
    bool isSingleRow() const noexcept  { return cursor.x == anchor.x; }
    bool containsRow (int row) const noexcept;

    juce::Point<int> head() const noexcept { return isOrdered() ? cursor : anchor; }
    juce::Point<int> tail() const noexcept { return isOrdered() ? anchor : cursor; }

    Selection ordered() const noexcept;
    Selection reversed() const noexcept;
    Selection withToken (int t) const noexcept { auto s = *this; s.token = t; return s; }

    /** True when the point lies strictly inside (never for a collapsed selection). */
    bool surrounds (juce::Point<int> p) const noexcept;

    /** The columns of a row (of the given length) that the selection covers. */
    juce::Range<int> getColumnRange (int row, int rowLength) const noexcept;

    juce::CodeDocument::Position toPosition (juce::CodeDocument& doc, bool useCursor) const;

    /** A copy whose smaller point is at its row's start and larger point at its row's end. */
    Selection expandedToRows (const TextDocument& doc) const;

    /** A copy moved so that its start lands on the position. */
    Selection startingAt (juce::Point<int> q) const noexcept;

    /** The extent of the text placed at this selection's start (reversed when this one is). */
    Selection spanning (const juce::String& text) const;

    void shiftBackBy (Selection removed) noexcept;
    void shiftForwardBy (Selection inserted) noexcept;
    static void shiftBack (juce::Point<int>& p, Selection removed) noexcept;
    static void shiftForward (juce::Point<int>& p, Selection inserted) noexcept;

    juce::String toString() const;

    /** Row first, then column. */
    static bool isBefore (juce::Point<int> a, juce::Point<int> b) noexcept
    {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }

    juce::Point<int> cursor;
    juce::Point<int> anchor;
    int token = 0;
};

} // namespace mcl
