/*
 * Exercises TextDocument as the layer between a juce::CodeDocument and the editor: its rows,
 * edits, carets, geometry and caret movement. Most tests build a DocFixture, change the text
 * through a transaction or move a point with navigate, and then compare the code document, the
 * layout and the selections. An edit passes through the text document into the code document, and
 * an edit made directly on the code document has to find its way back into the carets. The
 * geometry tests express their expected values in character widths, so they do not depend on the
 * exact metrics of the font.
 */
#include "ui/code_editor/document/TextDocument.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::TextDocument;
using mcl::Transaction;

namespace
{
    /** A code document with a text document over it and the test font. */
    struct DocFixture
    {
        // The text goes in before the TextDocument exists, so the document starts from existing
        // content instead of following an edit.
        explicit DocFixture (const juce::String& text)
        {
            code.replaceAllContent (text);
            doc = std::make_unique<TextDocument> (code);
            doc->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
            doc->invalidate ({});
        }

        // Returns the inverse transaction, which puts the old text back when it is applied in
        // turn.
        Transaction apply (Selection s, const juce::String& content)
        {
            Transaction t;
            t.selection = s;
            t.content = content;
            return doc->applyTransaction (t);
        }

        juce::CodeDocument code;
        // Declared after the code document it refers to, so it is destroyed first.
        std::unique_ptr<TextDocument> doc;
    };

    // A transaction whose content is this character deletes backwards instead of inserting text.
    juce::String backspace()  { return juce::String::charToString (8); }
}

TEST (TextDocument, LayoutFollowsTheCodeDocumentsLines)
{
    // Without any text there are no rows at all, not one empty row, and no caret either.
    juce::CodeDocument empty;
    TextDocument none (empty);
    EXPECT_EQ (none.getLayout().size(), 0);
    EXPECT_EQ (none.getNumSelections(), 0);

    DocFixture f ("a\nb\nc");
    EXPECT_EQ (f.doc->getLayout().size(), 3);
    EXPECT_EQ (f.doc->getLine (2), "c");
}

TEST (TextDocument, ReplacingReturnsTheTransactionThatRevertsIt)
{
    DocFixture f ("abc");
    auto inverse = f.apply (Selection (0, 1, 0, 2), "XY");
    EXPECT_EQ (f.code.getAllContent(), "aXYc");
    // The inverse covers what was inserted, not what was selected: "XY" is two characters long, so
    // columns 1 to 2 become 1 to 3.
    EXPECT_EQ (inverse.selection, Selection (0, 1, 0, 3));
    EXPECT_EQ (inverse.content, "b");
    EXPECT_EQ (inverse.direction, Transaction::Direction::reverse);

    auto again = f.doc->applyTransaction (inverse);
    EXPECT_EQ (f.code.getAllContent(), "abc");
    EXPECT_EQ (again.content, "XY");
}

TEST (TextDocument, BackspaceJoinsRowsAndDoesNothingAtTheStart)
{
    DocFixture f ("one\ntwo\nthree");
    // At column 0 the character before the caret is the line break, so rows 1 and 2 become one.
    f.apply (Selection (juce::Point<int> { 2, 0 }), backspace());
    EXPECT_EQ (f.code.getAllContent(), "one\ntwothree");
    EXPECT_EQ (f.doc->getLine (1), "twothree");
    EXPECT_EQ (f.doc->getLayout().size(), 2);

    // Nothing precedes the first position, so the inverse carries no text and the document stays
    // as it was.
    auto r = f.apply (Selection (juce::Point<int> { 0, 0 }), backspace());
    EXPECT_TRUE (r.content.isEmpty());
    EXPECT_EQ (f.code.getAllContent(), "one\ntwothree");
}

TEST (TextDocument, AnEditShiftsTheOtherCaretsOfItsRow)
{
    DocFixture f ("r0\nr1\nr2\n0123456789\n");
    f.doc->setSelections ({ Selection (juce::Point<int> { 3, 2 }), Selection (juce::Point<int> { 3, 8 }) }, false);
    // Two characters go in at column 2. The caret behind them moves from 8 to 10, and the caret at
    // the edit moves from 2 to 4.
    f.apply (Selection (juce::Point<int> { 3, 2 }), "ab");
    EXPECT_EQ (f.doc->getSelection (1).cursor, juce::Point<int> (3, 10));
    EXPECT_EQ (f.doc->getSelection (0).cursor, juce::Point<int> (3, 4));
}

TEST (TextDocument, OneCaretCollapsesAtTheEditPoint)
{
    DocFixture f ("abc\ndef");
    f.doc->setSelections ({ Selection (juce::Point<int> { 0, 0 }) }, false);
    // This edit bypasses applyTransaction and goes straight into the code document. The single
    // caret leaves row 0 and ends behind the new text, at column 1 + 2 = 3.
    f.code.insertText (juce::CodeDocument::Position (f.code, 1, 1), "XX");
    EXPECT_EQ (f.doc->getSelection (0), Selection (juce::Point<int> { 1, 3 }));
}

TEST (TextDocument, FindTextStaysWithinRowsAndBookmarksNeedText)
{
    DocFixture f ("foo bar\nba\nr bar\n   //! Intro  \n//!\n");
    // The search starts at column 5, past the "bar" at column 4 of row 0. The "ba" and "r" split
    // over rows 1 and 2 do not match, so the hit is at column 2 of row 2.
    EXPECT_EQ (f.doc->findText ({ 0, 5 }, "bar"), Selection (2, 2, 2, 5));
    EXPECT_EQ (f.doc->findText ({ 0, 0 }, ""), Selection());
    // No "bar" follows row 3, and the search does not wrap to the top, so it returns a default
    // Selection.
    EXPECT_EQ (f.doc->findText ({ 3, 0 }, "bar"), Selection());

    auto b = f.doc->getBookmarks();
    // The bare "//!" in row 4 has no title and gives no bookmark. The title of the other one is
    // trimmed, and its line number counts from 0.
    ASSERT_EQ (b.size(), 1);
    EXPECT_EQ (b[0].title, "Intro");
    EXPECT_EQ (b[0].lineNumber, 3);
}

TEST (TextDocument, JumpToLinePutsACaretOnTheFirstNonBlank)
{
    DocFixture f ("   first\nsecond");
    EXPECT_FALSE (f.doc->jumpToLine (-1));
    EXPECT_TRUE (f.doc->jumpToLine (1));
    ASSERT_EQ (f.doc->getNumSelections(), 1);
    EXPECT_EQ (f.doc->getSelection (0), Selection (juce::Point<int> { 0, 3 }));
}

TEST (TextDocument, RandomEditsKeepOneLayoutRowPerLine)
{
    DocFixture f ("start\n");
    // The fixed seed repeats the same edits on every run, so the step number printed on failure
    // can be reproduced.
    juce::Random r (42);
    // Lone \r, lone \n and the pair are mixed because edits can join or split them, which changes
    // the number of lines.
    const char* pieces[] = { "a", "\n", "\r", "\r\n", "xy\nz", "", "\t" };

    for (int i = 0; i < 400; ++i)
    {
        auto rows = f.doc->getNumRows();
        // An edit can empty the document and leave no rows, and nextInt needs an upper limit above
        // zero.
        auto row = rows > 0 ? r.nextInt (rows) : 0;
        // The extra 1 lets the caret land behind the last character of the row.
        auto col = r.nextInt (f.doc->getNumColumns (row) + 1);
        Selection s (juce::Point<int> { row, col });

        if (r.nextBool() && rows > 0)
        {
            auto row2 = r.nextInt (rows);
            // The second point is drawn independently, so selections may run backwards and over
            // several rows.
            s = Selection (juce::Point<int> { row, col }, { row2, r.nextInt (f.doc->getNumColumns (row2) + 1) });
        }

        f.apply (s, pieces[r.nextInt (7)]);
        ASSERT_EQ (f.doc->getLayout().size(), f.code.getNumLines()) << i;

        // The code document's lines include their line ending while the layout's rows do not, so
        // it is stripped before comparing.
        for (int l = 0; l < f.code.getNumLines(); ++l)
            ASSERT_EQ (f.doc->getLine (l), f.code.getLine (l).removeCharacters ("\r\n")) << i << " " << l;
    }
}

//==============================================================================
TEST (TextDocumentGeometry, VerticalPositionsOfAOneRowDocument)
{
    juce::CodeDocument code;
    code.replaceAllContent ("abcd");
    TextDocument doc (code);
    doc.setFont (juce::Font (10.0f));
    doc.invalidate ({});

    // Half of the extra line spacing lies above the glyphs: 3.33 / 2 = 1.665. The glyphs are 10
    // high, so the row's bottom is at 11.665.
    const auto d = 0.333f * 10.0f * 0.5f;
    EXPECT_FLOAT_EQ (doc.getVerticalPosition (-1, TextDocument::Metric::top), 0.0f);
    EXPECT_FLOAT_EQ (doc.getVerticalPosition (0, TextDocument::Metric::glyphTop), d);
    EXPECT_FLOAT_EQ (doc.getVerticalPosition (0, TextDocument::Metric::bottom), d + 10.0f);
    // Rows outside the document are clamped: row -1 gives the top, and row 5 gives the bottom of
    // the last row.
    EXPECT_FLOAT_EQ (doc.getVerticalPosition (5, TextDocument::Metric::top), d + 10.0f);
    EXPECT_FLOAT_EQ (doc.getBounds().getWidth(), 6.0f + 4.0f * doc.getCharacterRectangle().getWidth());
}

TEST (TextDocumentGeometry, RectanglesSelectionAreasAndTheNearestIndex)
{
    DocFixture f ("r0\nr1\nabc\ndefg\nhi\nr5\nr6\nr7\nr8\nr9");
    const auto cw = f.doc->getCharacterRectangle().getWidth();

    // An empty column range still gives a rectangle one character wide.
    auto empty = f.doc->getRowRectangles (2, { 1, 1 }, 2).getBounds();
    EXPECT_FLOAT_EQ (empty.getWidth(), cw);

    auto area = f.doc->getSelectionArea (Selection (2, 1, 4, 0), {});
    // The selection ends at column 0 of row 4, which adds no area, so the lower edge is that of
    // row 3.
    EXPECT_FLOAT_EQ (area.getBounds().getBottom(), f.doc->getVerticalPosition (3, TextDocument::Metric::top) + f.doc->getLineHeight());
    // Row 3 holds four characters, and the selected line break adds one more cell, which makes
    // five.
    EXPECT_FLOAT_EQ (area.getBounds().getRight(), 6.0f + 5.0f * cw);

    // Row 5 is only "r5", so column 100 is placed directly behind its two characters.
    auto cell = f.doc->getCharacterBounds ({ 5, 100 });
    EXPECT_FLOAT_EQ (cell.getX(), 6.0f + 2.0f * cw);

    auto y3 = f.doc->getVerticalPosition (3, TextDocument::Metric::baseline);
    EXPECT_EQ (f.doc->getIndexNearest ({ 0.0f, y3 - 2.0f }), juce::Point<int> (3, 0));
    EXPECT_EQ (f.doc->getIndexNearest ({ 6.0f + 2.2f * cw, y3 - 2.0f }), juce::Point<int> (3, 2));
    // A point far below the text gives the end of the document, although its x of 0 lies at the
    // left edge.
    EXPECT_EQ (f.doc->getIndexNearest ({ 0.0f, 100000.0f }), juce::Point<int> (9, 2));

    auto mid = f.doc->getVerticalPosition (3, TextDocument::Metric::top) + 2.0f;
    EXPECT_EQ (f.doc->getRowRangeIn ({ 0.0f, mid, 100.0f, 1.0f }).getStart(), 3);
}

TEST (TextDocumentGeometry, WrappedRowsBecomeSeveralVisualLines)
{
    DocFixture f ("alpha beta gamma delta epsilon zeta eta theta");
    const auto cw = f.doc->getCharacterRectangle().getWidth();
    EXPECT_EQ (f.doc->getNumVisualLines (0), 1);

    // The text has 45 characters and a line holds at most 12, so it needs at least four visual
    // lines.
    f.doc->setMaxLineWidth ((int) (cw * 12.0f));
    EXPECT_GT (f.doc->getNumVisualLines (0), 2);
    EXPECT_FLOAT_EQ (f.doc->getLayout().getEntry (0)->height, 10.0f * (float) f.doc->getNumVisualLines (0));
}

TEST (TextDocumentGeometry, ColumnsPastTheEndOfAWrappedRowLieBehindItsLastCharacter)
{
    DocFixture f ("alpha beta gamma delta epsilon zeta eta theta\nx");
    const auto cw = f.doc->getCharacterRectangle().getWidth();
    f.doc->setMaxLineWidth ((int) (cw * 12.0f));
    ASSERT_GT (f.doc->getNumVisualLines (0), 2);

    // Column 10000 lies far behind the 45 characters. It has to sit on the last visual line, right
    // of the character at column 44, and not on the first line or at the left edge.
    auto behind = f.doc->getRowRectangles (0, { 10000, 10001 }, 2);
    ASSERT_FALSE (behind.isEmpty());
    auto last = f.doc->getRowRectangles (0, { 44, 45 }, 2).getBounds();
    EXPECT_FLOAT_EQ (behind.getRectangle (0).getY(), last.getY());
    EXPECT_FLOAT_EQ (behind.getRectangle (0).getX(), last.getRight());
}

TEST (TextDocumentGeometry, UnderlinesOfAWrappedRowSpanTheirColumnsPerVisualLine)
{
    DocFixture f ("alpha beta gamma delta epsilon zeta eta theta");
    const auto cw = f.doc->getCharacterRectangle().getWidth();
    f.doc->setMaxLineWidth ((int) (cw * 12.0f));
    ASSERT_GT (f.doc->getNumVisualLines (0), 2);

    auto first = f.doc->getUnderlines (Selection (0, 0, 0, 3), mcl::TextDocument::Metric::baseline);
    ASSERT_EQ (first.size(), 1);
    EXPECT_NEAR (first[0].getLength(), 3.0f * cw, 0.01f);

    // Columns 6 to 16 run over the first two visual lines.
    auto two = f.doc->getUnderlines (Selection (0, 6, 0, 16), mcl::TextDocument::Metric::baseline);
    ASSERT_EQ (two.size(), 2);

    // A line holds 12 cells, and the bound leaves one cell of slack. An underline that ignored the
    // wrapping could run past it.
    for (auto& l : two)
        EXPECT_LT (l.getLength(), 13.0f * cw);
}

TEST (TextDocumentNavigation, WalksAlongAVeryLongLineTakeLinearTime)
{
    // "abc " repeated 50000 times gives 200000 characters, so the end of the row is column 200000.
    DocFixture f ("x\n" + juce::String::repeatedString ("abc ", 50000) + "\ny");
    const auto start = juce::Time::getMillisecondCounterHiRes();

    juce::Point<int> p (1, 0);
    f.doc->navigate (p, TextDocument::Target::line, TextDocument::Direction::forwards);
    EXPECT_EQ (p, juce::Point<int> (1, 200000));
    f.doc->navigate (p, TextDocument::Target::firstNonBlank, TextDocument::Direction::backwards);
    EXPECT_EQ (p, juce::Point<int> (1, 0));
    EXPECT_EQ (f.doc->getCharacter ({ 1, 199999 }), ' ');
    // The column just behind the last character reads as the line break.
    EXPECT_EQ (f.doc->getCharacter ({ 1, 200000 }), '\n');

    // Quadratic walks took minutes here; linear ones take milliseconds.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 10000.0);
}

TEST (GlyphArrangementArray, TabsReachTheNextStopAndTokensSelectGlyphs)
{
    // Tab stops lie four columns apart: "a" fills column 0, the tab reaches column 4 and "b" ends
    // at 5.
    EXPECT_EQ (mcl::GlyphArrangementArray::getVisualColumn ("a\tb", -1), 5);

    mcl::GlyphArrangementArray a;
    a.font = juce::Font (12.0f);
    a.characterRectangle = { 0, 0, 7, 12 };
    a.set (0, "ab cd");
    // Setting a row past the end appends it and leaves no gap, so the size is 2 and not 6.
    a.set (5, "tail");
    EXPECT_EQ (a.size(), 2);
    // The fallback of -3 is returned for a missing row only. A column past the end of an existing
    // row gives 0.
    EXPECT_EQ (a.getToken (7, 0, -3), -3);
    EXPECT_EQ (a.getToken (0, 99, -3), 0);

    // Token 2 covers "ab", so asking for it gives two glyphs, while -1 takes the whole row with
    // its space.
    a.applyTokens (0, Selection (0, 0, 0, 2).withToken (2));
    EXPECT_EQ (a.getGlyphs (0, 10.0f, 2, {}, false).getNumGlyphs(), 2);
    EXPECT_EQ (a.getGlyphs (0, 10.0f, -1, {}, false).getNumGlyphs(), 5);

    a.set (1, "\tx");
    EXPECT_EQ (a.getEntry (1)->getPositionInLine (1, 0), juce::Point<int> (0, 4));
}

//==============================================================================
TEST (TextDocumentNavigation, CharacterStepsAndTheRememberedColumn)
{
    DocFixture f ("0123456789ab\nabcd\n0123456789ab\n\tabcdef\nlast");
    auto& d = *f.doc;

    // Stepping forwards from the end of the last row gives the start of row 5, one past the last
    // row. Stepping backwards from the start stays there.
    juce::Point<int> p (4, 4);
    d.navigate (p, TextDocument::Target::character, TextDocument::Direction::forwards);
    EXPECT_EQ (p, juce::Point<int> (5, 0));

    p = {};
    d.navigate (p, TextDocument::Target::character, TextDocument::Direction::backwards);
    EXPECT_EQ (p, juce::Point<int> (0, 0));

    // Row 1 has only four columns, so the caret stops at 4, but the remembered column 9 returns on
    // the longer row 2.
    p = { 0, 9 };
    d.navigate (p, TextDocument::Target::character, TextDocument::Direction::down);
    EXPECT_EQ (p, juce::Point<int> (1, 4));
    d.navigate (p, TextDocument::Target::character, TextDocument::Direction::down);
    EXPECT_EQ (p, juce::Point<int> (2, 9));

    p = { 2, 6 };
    // Clears the column remembered from the moves above, so that this move starts from column 6.
    d.columnMemory = -1;
    d.navigate (p, TextDocument::Target::character, TextDocument::Direction::down);
    // Columns are matched by what is visible: the tab reaches column 4, "a" and "b" fill 4 and 5,
    // and "c" at index 3 stands at 6.
    EXPECT_EQ (p, juce::Point<int> (3, 3));
}

TEST (TextDocumentNavigation, TargetsOfTheEditorsMovements)
{
    struct Case
    {
        const char* text;
        juce::Point<int> start;
        TextDocument::Target target;
        TextDocument::Direction direction;
        juce::Point<int> expected;
    };

    using T = TextDocument::Target;
    using D = TextDocument::Direction;

    // An identifier stops at the dot while a dotted one passes it. An expression also passes "::"
    // and the bracketed index, so it runs from column 19 back to 4, just behind "x = ".
    const Case cases[] = {
        { "foo bar", { 0, 7 }, T::word, D::backwards, { 0, 4 } },
        { "foo bar", { 0, 0 }, T::word, D::forwards, { 0, 3 } },
        { "foo bar", { 0, 3 }, T::word, D::forwards, { 0, 7 } },
        { "    xy", { 0, 6 }, T::firstNonBlank, D::backwards, { 0, 4 } },
        { "    x", { 0, 5 }, T::firstNonBlank, D::backwards, { 0, 0 } },
        { "a.bc", { 0, 4 }, T::identifier, D::backwards, { 0, 2 } },
        { "a.bc", { 0, 4 }, T::dottedIdentifier, D::backwards, { 0, 0 } },
        { "x = foo::bar[2].baz", { 0, 19 }, T::expression, D::backwards, { 0, 4 } },
        { "abc\n\n", { 0, 1 }, T::document, D::forwards, { 2, 0 } },
        { "  abc def", { 0, 0 }, T::line, D::forwards, { 0, 9 } },
        { "  abc def", { 0, 5 }, T::line, D::backwards, { 0, 0 } },
    };

    for (auto& c : cases)
    {
        DocFixture f (c.text);
        auto p = c.start;
        f.doc->navigate (p, c.target, c.direction);
        EXPECT_EQ (p, c.expected) << c.text << " target " << (int) c.target;
    }
}

TEST (TextDocumentNavigation, TokenTargetStopsAtTheNextTokenNumber)
{
    DocFixture f ("abc");
    // The token number changes from 1 to 2 at column 2, and the walk from column 0 stops there.
    f.doc->applyTokens ({ 0, 1 }, { Selection (0, 0, 0, 2).withToken (1), Selection (0, 2, 0, 3).withToken (2) });
    juce::Point<int> p;
    f.doc->navigate (p, TextDocument::Target::token, TextDocument::Direction::forwards);
    EXPECT_EQ (p, juce::Point<int> (0, 2));
}

TEST (TextDocumentNavigation, NavigatingSelectionsWithBothCollapsesThem)
{
    DocFixture f ("abc def\nxyz");
    f.doc->setSelections ({ Selection (0, 1, 0, 0), Selection (1, 0, 1, 2) }, false);
    // Cursor and anchor both move to the end of their row, so a reversed selection and a forward
    // one each become a caret.
    f.doc->navigateSelections (TextDocument::Target::line, TextDocument::Direction::forwards, TextDocument::SelectionPart::both);
    EXPECT_EQ (f.doc->getSelection (0), Selection (juce::Point<int> { 0, 7 }));
    EXPECT_EQ (f.doc->getSelection (1), Selection (juce::Point<int> { 1, 3 }));
}
