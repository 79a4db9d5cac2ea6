/*
 * Checks how a Selection measures text and follows edits, and that a Transaction runs both
 * forwards and backwards. Points hold a row and then a column, counted from 0, and the four-number
 * constructor takes the cursor first and the anchor second. The Selection tests work on bare
 * values, while the Transaction test sends an edit through a TextDocument into a
 * juce::CodeDocument and reads the text back from there.
 */
#include "ui/code_editor/document/Selection.h"
#include "ui/code_editor/document/TextDocument.h"

#include <gtest/gtest.h>

using mcl::Selection;

TEST (Selection, ExtentOfATextCountsRowsAndTheLastRowsCharacters)
{
    struct Case { const char* text; juce::Point<int> anchor; };
    // A trailing line break opens a new row, so "ab\n" ends at row 1, column 0. The pair \r\n
    // counts as one break, so "a\r\nb" ends at row 1 and not row 2.
    const Case cases[] = { { "", { 0, 0 } }, { "ab", { 0, 2 } }, { "ab\n", { 1, 0 } }, { "a\nbcd", { 1, 3 } }, { "a\r\nb", { 1, 1 } } };

    for (auto& c : cases)
    {
        Selection s { juce::String (c.text) };
        EXPECT_EQ (s.cursor, juce::Point<int> ()) << c.text;
        EXPECT_EQ (s.anchor, c.anchor) << c.text;
    }
}

TEST (Selection, ShiftingBackMovesPointsOnTheEndRowRelativeToTheEndColumn)
{
    juce::Point<int> p (4, 10);
    Selection::shiftBack (p, Selection (2, 5, 4, 3));
    EXPECT_EQ (p, juce::Point<int> (2, 7));

    // Within one row the point moves left by the removed width: 8 - (4 - 2) = 6.
    juce::Point<int> q (3, 8);
    Selection::shiftBack (q, Selection (3, 2, 3, 4));
    EXPECT_EQ (q, juce::Point<int> (3, 6));
}

TEST (Selection, ShiftingBackAPointInsideTheRemovedTextMovesItToTheStart)
{
    struct Case { const char* name; juce::Point<int> point; Selection removed; juce::Point<int> expected; };
    // Taking the end column off a point inside the range could go below zero, as 1 - 3 does for
    // the fourth case, so such points land on the start of the range.
    const Case cases[] = {
        { "the start itself",        { 0, 0 }, Selection (0, 0, 0, 1), { 0, 0 } },
        { "inside one row",          { 3, 4 }, Selection (3, 2, 3, 6), { 3, 2 } },
        { "a row inside the range",  { 2, 0 }, Selection (0, 0, 5, 0), { 0, 0 } },
        { "end row before the end",  { 4, 1 }, Selection (2, 5, 4, 3), { 2, 5 } },
        { "the end moves as before", { 3, 6 }, Selection (3, 2, 3, 6), { 3, 2 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = c.point;
        Selection::shiftBack (p, c.removed);
        EXPECT_EQ (p, c.expected);
    }
}

TEST (Selection, StartingAtPlacesATextsExtentAtAPosition)
{
    // The start column counts only for the text's first row. "cd" sits on a later row and ends at
    // its own column 2, while the one-row "ab" ends at 4 + 2 = 6.
    EXPECT_EQ (Selection (juce::String ("ab\ncd")).startingAt ({ 3, 4 }), Selection (3, 4, 4, 2));
    EXPECT_EQ (Selection (juce::String ("ab")).startingAt ({ 3, 4 }), Selection (3, 4, 3, 6));
}

TEST (Selection, EqualityIgnoresTheTokenAndSurroundsIsStrict)
{
    EXPECT_EQ (Selection (1, 2, 3, 4).withToken (1), Selection (1, 2, 3, 4).withToken (2));
    Selection s (0, 2, 0, 6);
    EXPECT_FALSE (s.surrounds ({ 0, 2 }));
    EXPECT_FALSE (s.surrounds ({ 0, 6 }));
    EXPECT_TRUE (s.surrounds ({ 0, 3 }));
    // A caret has no inside, so it does not surround even its own position.
    EXPECT_FALSE (Selection (juce::Point<int> { 0, 3 }).surrounds ({ 0, 3 }));
    EXPECT_EQ (Selection (1, 2, 3, 4).toString(), "(1, 2) - (3, 4)");
}

TEST (Selection, ColumnRangesAndSpanningFollowTheOrder)
{
    // The cursor lies behind the anchor here, yet the range comes out ascending. The second
    // argument closes the range on rows that the selection runs past, as with 8 and 5 below.
    EXPECT_EQ (Selection (0, 6, 0, 2).getColumnRange (0, 10), juce::Range<int> (2, 6));
    Selection multi (1, 3, 3, 2);
    EXPECT_EQ (multi.getColumnRange (1, 8), juce::Range<int> (3, 8));
    EXPECT_EQ (multi.getColumnRange (2, 5), juce::Range<int> (0, 5));
    EXPECT_EQ (multi.getColumnRange (3, 9), juce::Range<int> (0, 2));
    EXPECT_EQ (multi.getColumnRange (4, 9), juce::Range<int> ());

    // The new extent starts at the lower end, column 2, and is three characters long. The reversed
    // direction is kept, so the cursor takes column 5.
    auto r = Selection (0, 5, 0, 2).spanning ("xyz");
    EXPECT_FALSE (r.isOrdered());
    EXPECT_EQ (r.anchor, juce::Point<int> (0, 2));
    EXPECT_EQ (r.cursor, juce::Point<int> (0, 5));
}

TEST (Transaction, UndoableAlternatesBetweenTheTwoTexts)
{
    juce::CodeDocument code;
    code.replaceAllContent ("abc");
    mcl::TextDocument doc (code);

    mcl::Transaction t;
    t.selection = Selection (0, 1, 0, 2);
    t.content = "XY";

    juce::StringArray seen;
    // The callback receives the inverse of the step just run, so its content is the text that step
    // replaced: "b", then "XY", then "b" again.
    std::unique_ptr<mcl::Transaction::Undoable> u (t.makeUndoable (doc, [&] (const mcl::Transaction& inverse) { seen.add (inverse.content); }));

    u->perform();
    EXPECT_EQ (code.getAllContent(), "aXYc");
    u->undo();
    EXPECT_EQ (code.getAllContent(), "abc");
    u->perform();
    EXPECT_EQ (code.getAllContent(), "aXYc");
    EXPECT_EQ (seen, juce::StringArray ({ "b", "XY", "b" }));
}
