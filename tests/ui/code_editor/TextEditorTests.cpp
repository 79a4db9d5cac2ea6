/*
 * Drives a code editor with keys, mouse events, searches and menu results, and checks the text,
 * the selections and the folds that come out. Each test builds a rig around a start text, sets
 * carets directly in the document, sends input through the editor and reads the document back.
 * Positions are points with the row in x and the column in y; a selection has a cursor, which
 * moves, and an anchor, which stays. One test runs a token rebuild on another thread against
 * editors in use on the message thread, so there the order of signalling, waiting and detaching
 * matters.
 */
#include "tests/ui/code_editor/EditorTestRig.h"
#include "engine/foundation/notification/SafeAsyncCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    // JUCE's command modifier is the Ctrl key on Windows and Linux and the Cmd key on macOS, so
    // these tests press the platform's own shortcut key.
    const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier);

    // Returned by value, so later edits do not change what a test has stored.
    juce::Array<Selection> selectionsOf (const EditorRig& r) { return r.doc->getSelections(); }
}

TEST (TextEditorTyping, KeysEditTheTextAndUndoingThemAllGivesTheStartBack)
{
    EditorRig r ("function f()\n{\n}\n");
    const auto startText = r.text();
    // Taken before the caret is moved, because undoing brings back the text and the test restores
    // these selections itself.
    const auto startSelections = selectionsOf (r);

    r.doc->setSelections ({ Selection (juce::Point<int> { 1, 1 }) }, false);
    // Return behind a brace indents the new line and keeps the rest of the old one below.
    r.type ("\nvar x = 1;");
    EXPECT_EQ (r.text(), juce::String ("function f()\n{\n\tvar x = 1;\n\n}\n"));
    // The new line is row 2. Its tab and the ten characters of "var x = 1;" put the caret in
    // column 11.
    EXPECT_EQ (r.doc->getSelection (0), Selection (juce::Point<int> { 2, 11 }));

    r.press (juce::KeyPress::backspaceKey);
    // Backspace has removed the semicolon and left the caret behind the "1"; one step left puts
    // the "0" before it, which gives "01".
    r.press (juce::KeyPress::leftKey);
    r.type ("0");
    EXPECT_EQ (r.text(), juce::String ("function f()\n{\n\tvar x = 01\n\n}\n"));

    r.undoAll();
    EXPECT_EQ (r.text(), startText);
    r.doc->setSelections (startSelections, false);

    // Redoing everything must lead to the edited text again, so setting the selections in between
    // may not drop the redo steps.
    while (r.code.getUndoManager().canRedo())
        r.code.getUndoManager().redo();

    EXPECT_EQ (r.text(), juce::String ("function f()\n{\n\tvar x = 01\n\n}\n"));
}

TEST (TextEditorTyping, AddedCaretsTypeTogetherAndUndoTogether)
{
    EditorRig r ("a = 1;\nb = 2;\nc = 3;");
    // Each press adds a caret one row further down, which makes three with the first one.
    r.press (juce::KeyPress::downKey, ctrlAlt);
    r.press (juce::KeyPress::downKey, ctrlAlt);
    ASSERT_EQ (r.doc->getNumSelections(), 3);

    r.type ("var ");
    EXPECT_EQ (r.text(), juce::String ("var a = 1;\nvar b = 2;\nvar c = 3;"));

    // The selections are listed from the top row down, and each caret stands behind its own "var
    // ", in column 4.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (r.doc->getSelection (i).cursor, juce::Point<int> (i, 4));

    // End takes each caret to the end of its own line, so the comments land correctly even if the
    // lines differ in length.
    r.press (juce::KeyPress::endKey);
    r.type (" // x");
    EXPECT_EQ (r.text(), juce::String ("var a = 1; // x\nvar b = 2; // x\nvar c = 3; // x"));

    r.undoAll();
    EXPECT_EQ (r.text(), juce::String ("a = 1;\nb = 2;\nc = 3;"));

    r.press (juce::KeyPress::escapeKey);
    EXPECT_EQ (r.doc->getNumSelections(), 1);
    // Of the three carets, Escape keeps the one in the last row.
    EXPECT_EQ (r.doc->getSelection (0).cursor.x, 2);
}

TEST (TextEditorTyping, BracketsPairUpStepOverAndDeleteTogether)
{
    EditorRig r ("x");
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 1 }) }, false);

    r.type ("(");
    EXPECT_EQ (r.text(), juce::String ("x()"));
    // The closing bracket is added behind the caret, which stays between the two.
    EXPECT_EQ (r.doc->getSelection (0).cursor, juce::Point<int> (0, 2));

    // Between an empty pair, one backspace removes both brackets.
    r.press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (r.text(), juce::String ("x"));

    // The "(" brings its own ")", and the typed ")" steps over that one instead of adding another,
    // so the caret ends in column 4 behind a single pair.
    r.type ("(a)");
    EXPECT_EQ (r.text(), juce::String ("x(a)"));
    EXPECT_EQ (r.doc->getSelection (0).cursor, juce::Point<int> (0, 4));

    // The line already has a ")" without a partner, so the typed "(" uses it and nothing is added.
    EditorRig unbalanced ("a)");
    unbalanced.type ("(");
    EXPECT_EQ (unbalanced.text(), juce::String ("(a)"));
}

TEST (TextEditorTyping, ATypedQuoteCountsTheQuotesBeforeTheSelectionsEndAndKeepsTheSelectedText)
{
    struct Case { const char* name; const char* text; Selection selection; const char* result; };
    // An even number of quotes up to the selection's end opens a new pair, an odd number adds a
    // single quote. In a"b"c with the "c" selected, two quotes come before, so the "c" is wrapped
    // and stays. In a"bc with "bc" selected, one quote comes before, so one more goes in front of
    // the selection. A quote right at the caret is stepped over and the text stays as it is.
    const Case cases[] = {
        { "even before the caret pairs",      "ab",    Selection (juce::Point<int> { 0, 2 }), "ab\"\"" },
        { "odd before the caret",             "\"ab",  Selection (juce::Point<int> { 0, 3 }), "\"ab\"" },
        { "a quote at the caret is stepped",  "\"ab\"", Selection (juce::Point<int> { 0, 3 }), "\"ab\"" },
        { "counted up to the selection's end", "\"ab", Selection (0, 3, 0, 0),               "\"\"ab" },
        { "an odd count keeps the selection", "a\"bc", Selection (0, 2, 0, 4),               "a\"\"bc" },
        { "an even count wraps it",           "a\"b\"c", Selection (0, 5, 0, 4),             "a\"b\"\"c\"" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r (c.text);
        r.doc->setSelections ({ c.selection }, false);
        r.type ("\"");
        EXPECT_EQ (r.text(), juce::String (c.result));
    }
}

TEST (TextEditorTyping, ReturnKeepsTheIndentationAndOpensBraces)
{
    EditorRig r ("    x");
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 5 }) }, false);
    r.type ("\ny {\n");
    EXPECT_EQ (r.text(), juce::String ("    x\n    y {\n\t    \n    }"));
    // Return behind the brace puts a tab before the four blanks carried over from the line above,
    // so the caret stands in column 1 + 4 = 5. The closing brace goes below at the old
    // indentation.
    EXPECT_EQ (r.doc->getSelection (0).cursor, juce::Point<int> (2, 5));
}

TEST (TextEditorTyping, ClipboardCopyAndPasteKeepOneTextPerCaret)
{
    EditorRig r ("aa\nbb\ncc\n\n\n\n");
    r.doc->setSelections ({ Selection (0, 2, 0, 0), Selection (1, 2, 1, 0), Selection (2, 2, 2, 0) }, false);
    r.press ('c', ctrl);
    // There are as many carets as copied selections, so the first gets "aa", the second "bb" and
    // the third "cc". Pasting the whole clipboard at each caret would give nine filled rows
    // instead of three.
    r.doc->setSelections ({ Selection (juce::Point<int> { 3, 0 }), Selection (juce::Point<int> { 4, 0 }), Selection (juce::Point<int> { 5, 0 }) }, false);
    r.press ('v', ctrl);
    EXPECT_EQ (r.text(), juce::String ("aa\nbb\ncc\naa\nbb\ncc\n"));
}

TEST (TextEditorTyping, CtrlShiftDownMovesTheLinesBelowTheLineUnder)
{
    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    EditorRig r ("a\nb\nc\nd\ne");
    // The selection touches rows 1 and 2, and both move as a block: "d" goes up above them and the
    // selection follows to rows 2 and 3.
    r.doc->setSelections ({ Selection (1, 0, 2, 1) }, false);
    r.press (juce::KeyPress::downKey, ctrlShift);
    EXPECT_EQ (r.text(), juce::String ("a\nd\nb\nc\ne"));
    // ordered() puts the earlier end first, so the check does not depend on which end the cursor
    // is at.
    EXPECT_EQ (r.doc->getSelection (0).ordered(), Selection (2, 0, 3, 1));

    // Onto the last line, which has no line break of its own.
    EditorRig last ("a\nb\nc\nd");
    last.doc->setSelections ({ Selection (1, 0, 2, 1) }, false);
    last.press (juce::KeyPress::downKey, ctrlShift);
    // The moved "c" becomes the last line and must lose its line break, while "d" gains one;
    // otherwise lines would run together or an empty one would appear at the end.
    EXPECT_EQ (last.text(), juce::String ("a\nd\nb\nc"));

    last.undoAll();
    EXPECT_EQ (last.text(), juce::String ("a\nb\nc\nd"));
}

TEST (TextEditorTyping, ReadOnlyAcceptsOnlySelectAllAndCopy)
{
    EditorRig r ("abc");
    r.editor->setReadOnly (true);
    r.type ("x");
    EXPECT_EQ (r.text(), juce::String ("abc"));
    // The shortcut must report itself as handled, and it may change the selection because it
    // leaves the text alone.
    EXPECT_TRUE (r.press ('a', ctrl));
    EXPECT_EQ (r.doc->getSelection (0).ordered(), Selection (0, 0, 0, 3));
}

TEST (TextEditorTyping, CommentToggleAddsAndRemovesSlashes)
{
    EditorRig r ("  a;\n  b;");
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 3 }), Selection (juce::Point<int> { 1, 3 }) }, false);
    EXPECT_TRUE (r.press ('#', ctrl));
    // The slashes go behind the indentation, once for each caret's line. A second press finds them
    // there and takes them away.
    EXPECT_EQ (r.text(), juce::String ("  //a;\n  //b;"));
    EXPECT_TRUE (r.press ('#', ctrl));
    EXPECT_EQ (r.text(), juce::String ("  a;\n  b;"));
}

//==============================================================================
TEST (TextEditorMouse, ClicksPlaceAndAddCaretsAndShiftClickExtends)
{
    EditorRig r ("first line\nsecond line\nthird line");
    // The rig turns the row and column into a point in the editor, so the click goes through the
    // editor's own way of finding the character under the mouse.
    r.editor->mouseDown (r.mouseAt (r.pointOf ({ 1, 3 })));
    EXPECT_EQ (r.doc->getSelection (0), Selection (juce::Point<int> { 1, 3 }));

    r.editor->mouseDown (r.mouseAt (r.pointOf ({ 2, 1 }), ctrl));
    EXPECT_EQ (r.doc->getNumSelections(), 2);

    // Clicking again where a caret already stands neither adds a duplicate nor removes it.
    r.editor->mouseDown (r.mouseAt (r.pointOf ({ 2, 1 }), ctrl));
    EXPECT_EQ (r.doc->getNumSelections(), 2);

    r.editor->mouseDown (r.mouseAt (r.pointOf ({ 0, 2 })));
    // The plain click before has dropped the other carets. Shift then moves the cursor to the
    // clicked place and leaves the anchor at the first click.
    r.editor->mouseDown (r.mouseAt (r.pointOf ({ 2, 4 }), shift));
    EXPECT_EQ (r.doc->getSelection (0), Selection (juce::Point<int> { 2, 4 }, juce::Point<int> { 0, 2 }));
}

TEST (TextEditorMouse, AltDragSelectsAColumnAndDoubleClickHighlightsTheWord)
{
    EditorRig r ("foo bar\nbar foo\nfoobar foo\nx");
    auto down = r.pointOf ({ 2, 1 });
    // The event carries the place where the button went down, so no mouseDown is sent. The drag
    // runs upwards from row 2 to row 0, yet the selections are listed from the top row.
    r.editor->mouseDrag (r.mouseAt (r.pointOf ({ 0, 3 }), juce::ModifierKeys (juce::ModifierKeys::altModifier), 1, down));
    ASSERT_EQ (r.doc->getNumSelections(), 3);
    EXPECT_EQ (r.doc->getSelection (0).head().x, 0);

    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 1 }) }, false);
    r.editor->mouseDoubleClick (r.mouseAt (r.pointOf ({ 0, 1 }), {}, 2));
    EXPECT_EQ (r.doc->getSelectionContent (r.doc->getSelection (0)), "foo");
}

//==============================================================================
TEST (TextEditorFolding, TheGutterFoldsABlockAndTheCaretSkipsItsRows)
{
    EditorRig r ("function f()\n{\n\ta();\n\tb();\n}\nafter();");
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());

    auto& folds = r.doc->getFoldManager();
    ASSERT_EQ (folds.getAllRanges().size(), 1);
    // The range ends before row 5, so it spans rows 0 to 4. Row 0 stays visible when folded, since
    // it carries the marker that opens the block again.
    EXPECT_EQ (folds.getAllRanges()[0]->getLineRange(), juce::Range<int> (0, 5));

    folds.toggleFoldState (0);

    for (int row = 1; row <= 4; ++row)
        EXPECT_TRUE (folds.isHidden (row)) << row;

    // Hidden rows take no height, so the row behind the block lies where the first hidden row
    // would be.
    EXPECT_FLOAT_EQ (r.doc->getVerticalPosition (5, mcl::TextDocument::Metric::top),
                     r.doc->getVerticalPosition (1, mcl::TextDocument::Metric::top));

    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 3 }) }, false);
    r.press (juce::KeyPress::downKey);
    EXPECT_EQ (r.doc->getSelection (0).cursor.x, 5);

    // A caret put into the folded block unfolds it.
    r.doc->setSelections ({ Selection (juce::Point<int> { 2, 1 }) }, false);
    EXPECT_FALSE (folds.isHidden (2));
}

//==============================================================================
TEST (TextEditorSearch, SearchesTenThousandLinesAndSelectsTheMatches)
{
    juce::StringArray lines;

    // Each hundredth line holds "needle" once in small letters and once with a capital, which
    // gives 100 matches when case counts and 200 when it does not.
    for (int i = 0; i < 10000; ++i)
        lines.add (i % 100 == 0 ? "var needle_" + juce::String (i) + " = Needle;" : "var x" + juce::String (i) + " = " + juce::String (i) + ";");

    EditorRig r (lines.joinIntoString ("\n"));
    r.press ('f', ctrl);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);

    box->search ("needle");
    EXPECT_EQ (r.doc->getSearchResults().size(), 100);

    // The button changes without telling its listeners; the new state is picked up by the search
    // call that follows.
    box->caseButton.setToggleState (false, juce::dontSendNotification);
    box->search ("needle");
    EXPECT_EQ (r.doc->getSearchResults().size(), 200);

    box->caseButton.setToggleState (true, juce::dontSendNotification);
    box->wholeButton.setToggleState (true, juce::dontSendNotification);
    box->search ("Needle");
    EXPECT_EQ (r.doc->getSearchResults().size(), 100);

    r.doc->setSelections ({ Selection (juce::Point<int> { 9950, 0 }) }, false);
    // The last match is in row 9900, above the caret, so the search goes round to row 0. There
    // "var needle_0 = " fills 15 columns, and "Needle" spans 15 to 21.
    box->selectNextMatch (true);
    EXPECT_EQ (r.doc->getSelection (0), Selection (0, 15, 0, 21));
    EXPECT_GT (r.editor->getFirstLineOnScreen(), -1);

    box->selectAllMatches();
    EXPECT_EQ (r.doc->getNumSelections(), 100);
    // The matches have become selections, so the result list is emptied. Typing then replaces all
    // 100 at once.
    EXPECT_TRUE (r.doc->getSearchResults().isEmpty());

    r.type ("X");
    EXPECT_TRUE (r.text().contains ("var needle_9900 = X;"));
    EXPECT_FALSE (r.text().contains ("Needle"));
}

TEST (TextEditorSearch, RegexAndOverlappingPlainMatches)
{
    EditorRig r ("aaa b");
    r.press ('f', ctrl);
    auto* box = r.editor->getSearchBox();
    box->search ("aa");
    // Plain matches may overlap: "aa" is found in "aaa" at columns 0 and 1. The expression "a+"
    // takes all three letters as one match.
    EXPECT_EQ (r.doc->getSearchResults().size(), 2);
    box->regexButton.setToggleState (true, juce::dontSendNotification);
    box->search ("a+");
    ASSERT_EQ (r.doc->getSearchResults().size(), 1);
    EXPECT_EQ (r.doc->getSearchResults()[0], Selection (0, 0, 0, 3));
    // An unclosed group is not a valid expression. It must give no results and also clear those of
    // the search before.
    box->search ("(");
    EXPECT_TRUE (r.doc->getSearchResults().isEmpty());

    r.press (juce::KeyPress::escapeKey);
    // The box is gone after Escape, so a pointer fetched earlier may not be used any more.
    EXPECT_EQ (r.editor->getSearchBox(), nullptr);
}

TEST (TextEditorTyping, CtrlDAddsTheNextOccurrenceWithoutWrapping)
{
    struct Case { const char* name; juce::String text; Selection last; int expectedSelections; Selection added; };
    // The added selection has its cursor at the same end as the one it follows. A match that lies
    // only before the last selection is not taken, and a bare caret gets another caret one column
    // further on.
    const Case cases[] = {
        { "next match",         "foo bar\nfoo foo", Selection (0, 0, 0, 3), 2, Selection (1, 0, 1, 3) },
        { "caret at the end",   "foo bar\nfoo foo", Selection (0, 3, 0, 0), 2, Selection (1, 3, 1, 0) },
        { "case sensitive",     "foo Foo",          Selection (0, 0, 0, 3), 1, {} },
        { "no wrap",            "foo x foo",        Selection (0, 6, 0, 9), 1, {} },
        { "empty selection",    "abc",              Selection (juce::Point<int> { 0, 1 }), 2, Selection (juce::Point<int> { 0, 2 }) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r (c.text);
        r.doc->setSelections ({ c.last }, false);
        // The key counts as handled even when there is nothing left to add.
        EXPECT_TRUE (r.press ('d', ctrl));
        ASSERT_EQ (r.doc->getNumSelections(), c.expectedSelections);

        if (c.expectedSelections == 2)
        {
            // The new selection is at the end of the list, which lets the next press go on from
            // it.
            EXPECT_EQ (r.doc->getSelections().getLast(), c.added);
        }
    }
}

TEST (TextEditorTyping, TouchingSelectionsReplacedTogetherLeaveCaretsInsideTheText)
{
    // Back-to-back matches (as selecting every match of a one-character search gives) share
    // an edge; replacing them must keep every caret on the edited line.
    struct Case { const char* name; juce::String replacement; juce::String expectedText; };
    const Case cases[] = {
        { "deleted",  "",   "b" },
        { "replaced", "xy", "xyxyb" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r ("aab");
        // Both selections meet at column 1. Deleting them leaves "b", so a caret still at column 2
        // would be outside the one-character line. Replacing each with "xy" makes the line five
        // characters long.
        r.doc->setSelections ({ Selection (0, 0, 0, 1), Selection (0, 1, 0, 2) }, false);
        r.editor->insert (c.replacement);
        EXPECT_EQ (r.text(), c.expectedText);

        for (auto& s : r.doc->getSelections())
        {
            for (auto p : { s.cursor, s.anchor })
            {
                EXPECT_EQ (p.x, 0);
                EXPECT_GE (p.y, 0);
                // A caret may stand behind the last character, so the column may equal the number
                // of columns.
                EXPECT_LE (p.y, r.doc->getNumColumns (0));
            }
        }

        r.undoAll();
        EXPECT_EQ (r.text(), juce::String ("aab"));
    }
}

TEST (TextEditorTyping, UndoingWhatSeveralCaretsTypedLeavesEveryCaretInsideTheText)
{
    // The code document's undo removes the typed text on its own; carets that stood behind
    // it must not be left beyond the end of their line.
    EditorRig r ("ab\ncd");
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 1 }), Selection (juce::Point<int> { 0, 2 }),
                            Selection (juce::Point<int> { 1, 2 }) }, false);
    // The three carets type one line break each, which makes five rows out of two. After the undo
    // only rows 0 and 1 are left, so a caret that kept its place further down would have no row.
    r.type ("xyz\nw");
    r.undoAll();
    ASSERT_EQ (r.text(), juce::String ("ab\ncd"));

    for (auto& s : r.doc->getSelections())
    {
        for (auto p : { s.cursor, s.anchor })
        {
            EXPECT_GE (p.x, 0);
            EXPECT_LT (p.x, r.doc->getNumRows());
            EXPECT_GE (p.y, 0);
            EXPECT_LE (p.y, r.doc->getNumColumns (p.x));
        }
    }
}

TEST (TextEditorSearch, SelectingAllOfNoMatchesKeepsTheCaretsAndTheKeysWorkOn)
{
    EditorRig r ("abc");
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 2 }) }, false);
    r.press ('f', ctrl);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    box->search ("zzz");
    ASSERT_TRUE (r.doc->getSearchResults().isEmpty());

    // Taking over an empty result list as the selections would leave no caret at all, and the
    // backspace below would have nothing to act on.
    box->selectAllMatches();
    ASSERT_EQ (r.doc->getNumSelections(), 1);
    EXPECT_EQ (r.doc->getSelection (0), Selection (juce::Point<int> { 0, 2 }));

    r.press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (r.text(), juce::String ("ac"));
}

TEST (TextEditorTyping, TypingAfterSteppingPastTheEndOfTheTextKeepsTheCaretBehindWhatWasTyped)
{
    // Right at the end of the text steps to the position after the last row.
    EditorRig r ("ab\ncd");
    r.doc->setSelections ({ Selection (juce::Point<int> { 1, 2 }) }, false);
    r.press (juce::KeyPress::rightKey);
    r.type ("x");
    EXPECT_EQ (r.text(), juce::String ("ab\ncdx"));
    // The typed letter goes to the end of the last real row, and the caret comes back to that row,
    // which is why "y" can follow it.
    EXPECT_EQ (r.doc->getSelection (0), Selection (juce::Point<int> { 1, 3 }));

    r.type ("y");
    EXPECT_EQ (r.text(), juce::String ("ab\ncdxy"));
}

TEST (TextEditorSearch, MatchesLandOnTheRowsTheCodeDocumentKeeps)
{
    // A '\n' typed behind a lone '\r' stays a line of its own in the code document, which a
    // fresh split of the text would join with the '\r'.
    EditorRig r ("a\rbc");
    r.code.insertText (2, "\n");
    ASSERT_EQ (r.code.getNumLines(), 3);
    ASSERT_EQ (r.doc->getNumRows(), 3);

    r.press ('f', ctrl);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    box->search ("c");
    ASSERT_EQ (r.doc->getSearchResults().size(), 1);
    // The code document has the rows "a\r", "\n" and "bc", so "c" is in row 2 at column 1. Joining
    // the first two would put it in row 1.
    EXPECT_EQ (r.doc->getSearchResults()[0], Selection (2, 1, 2, 2));
}

TEST (TextEditorConcurrency, FreshEditorsTakeTheRebuildThreadsStateCallsWhileTheMessageThreadUsesThem)
{
    // The rebuild thread tells each fresh editor that a rebuild starts, and the editor posts
    // its repaint from there; just before, the message thread has made a weak reference of the
    // editor's own (as its menus and undoable actions do) to post a repaint too.
    juce::MessageManager::getInstance();
    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("script"));

    struct OneWord  : public mcl::TokenCollection::Provider
    {
        void addTokens (mcl::TokenCollection::List& list) override  { list.add (new mcl::TokenCollection::Token ("word")); }
    };

    /** Listed before the editors: holds the rebuild thread at its start until the message
        thread has used the editor. Its flags are relaxed, so that they order nothing that the
        sanitizer should see unordered.
    */
    struct Gate  : public mcl::TokenCollection::Listener
    {
        void tokenListWasRebuilt() override {}

        // A rebuild calls this twice on its thread. The call with true waits for the test to open
        // the gate, and the one with false counts a finished rebuild.
        void threadStateChanged (bool isRunning) override
        {
            if (! isRunning)
            {
                ++numEnds;
                return;
            }

            started.store (true, std::memory_order_relaxed);

            // The time limit lets the rebuild go on if the test never opens the gate, so that a
            // failure does not turn into a hang.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            while (! released.load (std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }

        // The gate starts open, so a rebuild outside the rounds would not be held up.
        std::atomic<bool> started { false }, released { true };
        std::atomic<int> numEnds { 0 };
    } gate;

    collection->addTokenProvider (new OneWord());
    // The rebuild that adding a provider may start must be over before the gate listens; otherwise
    // its end would be counted as well and the total at the bottom would be off.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! collection->isThreadRunning(); }, 20000));
    collection->addListener (&gate);

    juce::CodeDocument code;
    code.replaceAllContent ("var x = 1;");
    mcl::TextDocument doc (code);
    constexpr int numRounds = 100;

    for (int i = 0; i < numRounds; ++i)
    {
        // A new editor in each round means that whatever an editor sets up on first use is set up
        // again while both threads use it.
        auto editor = std::make_unique<mcl::TextEditor> (doc);
        editor->setTokenCollection (collection);
        // The count is read and both flags are reset before the signal. Done afterwards, the
        // rebuild could pass a gate that is still open, or end before the count is taken.
        const auto endsBefore = gate.numEnds.load();
        gate.started.store (false, std::memory_order_relaxed);
        gate.released.store (false, std::memory_order_relaxed);
        collection->signalRebuild();

        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! gate.started.load (std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();

        // This happens while the rebuild thread waits in the gate, so the editor has been used
        // here before its own state call arrives from the other thread.
        orvo::SafeAsyncCall::callAsync (editor.get(), [] (mcl::TextEditor& e) { e.repaint(); });
        gate.released.store (true, std::memory_order_relaxed);

        // The count shows that this round's rebuild has ended, and the second test that the thread
        // has stopped too. Running the message loop meanwhile also delivers the posted repaints
        // while the editor is alive.
        const auto rebuildEnded = [&] { return gate.numEnds.load() > endsBefore && ! collection->isThreadRunning(); };
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil (rebuildEnded, 20000));

        // The rebuild thread calls listeners: the editor leaves before it goes.
        editor->setTokenCollection (nullptr);
        editor.reset();
    }

    // The gate is a local of this test, so the collection must forget it before it goes out of
    // scope.
    collection->removeListener (&gate);
    EXPECT_EQ (gate.numEnds.load(), numRounds);
}

TEST (TextEditorNavigation, PageKeysMoveByAScreenAndCtrlHomeEndJumpToTheDocumentsEnds)
{
    juce::StringArray lines;

    for (int i = 0; i < 300; ++i)
        lines.add ("line " + juce::String (i));

    EditorRig r (lines.joinIntoString ("\n"));
    const auto page = r.editor->getNumVisibleRows();
    ASSERT_GT (page, 5);
    // The steps go down two pages from row 10. With at most 99 rows per page that is row 208, so
    // no step is cut short at row 299.
    ASSERT_LT (page, 100);

    using P = juce::Point<int>;
    r.doc->setSelections ({ Selection (P { 10, 2 }) }, false);

    struct Step { int key; juce::ModifierKeys mods; P cursor; P anchor; };

    const juce::ModifierKeys ctrlShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    const Step steps[] = {
        { juce::KeyPress::pageDownKey, {},        { 10 + page, 2 },     { 10 + page, 2 } },
        { juce::KeyPress::pageDownKey, shift,     { 10 + 2 * page, 2 }, { 10 + page, 2 } },
        { juce::KeyPress::pageUpKey,   {},        { 10 + page, 2 },     { 10 + page, 2 } },
        { juce::KeyPress::pageUpKey,   shift,     { 10, 2 },            { 10 + page, 2 } },
        { juce::KeyPress::endKey,      ctrl,      { 299, 8 },           { 299, 8 } },
        { juce::KeyPress::homeKey,     ctrlShift, { 0, 0 },             { 299, 8 } },
        { juce::KeyPress::endKey,      ctrlShift, { 299, 8 },           { 299, 8 } },
        { juce::KeyPress::homeKey,     ctrl,      { 0, 0 },             { 0, 0 } },
        { juce::KeyPress::pageUpKey,   {},        { 0, 0 },             { 0, 0 } },
    };

    for (int i = 0; i < (int) std::size (steps); ++i)
    {
        const auto& s = steps[i];
        EXPECT_TRUE (r.press (s.key, s.mods)) << "step " << i;
        ASSERT_EQ (r.doc->getNumSelections(), 1);
        EXPECT_EQ (r.doc->getSelection (0).cursor, s.cursor) << "step " << i;
        EXPECT_EQ (r.doc->getSelection (0).anchor, s.anchor) << "step " << i;
    }
}

TEST (TextEditorTyping, RowsBelowMoveWhenTypingWrapsOrUnwrapsARow)
{
    EditorRig r ("abc\nnext", 300, 200);
    const auto top = [&] { return r.doc->getVerticalPosition (1, mcl::TextDocument::Metric::top); };
    const auto before = top();
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 3 }) }, false);

    // At 300 pixels the 80 letters do not fit on one visual line, so row 0 grows and pushes row 1
    // down. Removing them must bring row 1 back to exactly the old position.
    for (int i = 0; i < 80; ++i)
        r.editor->keyPressed (juce::KeyPress ('x', 0, 'x'));

    ASSERT_GT (r.doc->getNumVisualLines (0), 1);
    EXPECT_GT (top(), before);

    for (int i = 0; i < 80; ++i)
        r.press (juce::KeyPress::backspaceKey);

    EXPECT_EQ (r.doc->getLine (0), juce::String ("abc"));
    EXPECT_EQ (r.doc->getNumVisualLines (0), 1);
    EXPECT_EQ (top(), before);
}

namespace
{
    /** The menu's rows as text: "[header]", "---", or "id text". */
    juce::StringArray menuRows (const juce::PopupMenu& m)
    {
        juce::StringArray rows;

        // The iterator stands before the first item, so next() has to run before getItem().
        // Separators and headers are told apart first, since only the remaining items are listed
        // with their id.
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                rows.add ("---");
            else if (item.isSectionHeader)
                rows.add ("[" + item.text + "]");
            else
                rows.add (juce::String (item.itemID) + " " + item.text);
        }

        return rows;
    }
}

TEST (TextEditorMouse, TheBookmarkMenuListsTheFoldRangesAsAutomaticBookmarks)
{
    EditorRig r ("//! Setup\nnamespace Audio\n{\n    class Voice\n    {\n        int x;\n    };\n}\n");
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    ASSERT_FALSE (r.doc->getFoldManager().getRoots().isEmpty());

    const auto rows = menuRows (r.editor->createBookmarkMenu());
    const auto automatic = rows.indexOf ("[Automatic bookmarks]");

    // indexOf gives -1 for a missing header, and the test must stop here before it uses that as a
    // base for other rows.
    ASSERT_GE (automatic, 0) << rows.joinIntoString (" | ");
    EXPECT_EQ (rows[automatic - 1], "---");
    EXPECT_EQ (rows.indexOf ("-1 Add custom bookmark"), automatic - 2);
    EXPECT_EQ (rows[0], "[Custom Bookmarks]");

    // Each range on its first line's number plus one; a child's title indented by three blanks.
    EXPECT_EQ (rows[automatic + 1], "2 namespace Audio");
    EXPECT_EQ (rows[automatic + 2], "4    class Voice");
    EXPECT_EQ (rows.size(), automatic + 3) << rows.joinIntoString (" | ");
}

TEST (TextEditorMouse, ABookmarkMenuWithoutFoldRangesHasNoAutomaticSection)
{
    EditorRig r ("a\nb\n");
    const auto rows = menuRows (r.editor->createBookmarkMenu());
    // The text has neither a bookmark comment nor a block, so the menu has no header and no
    // separator, just the one item.
    EXPECT_EQ (rows.joinIntoString (" | "), "-1 Add custom bookmark") << "a leading separator is never shown";
}

TEST (TextEditorMouse, MenuHooksAreGivenTheEditorAndTheMouseEvent)
{
    EditorRig r ("abc");
    mcl::TextEditor* hookEditor = nullptr;
    mcl::TextEditor* resultEditor = nullptr;
    juce::Point<float> clickedAt;
    int handled = 0;

    // A hook is a pair of functions: the first adds items to the menu, the second gets the chosen
    // id and returns true if it has dealt with it. Returning false passes the id on.
    r.editor->addPopupMenuHook ([&] (mcl::TextEditor& ed, juce::PopupMenu& m, const juce::MouseEvent& e)
                                {
                                    hookEditor = &ed;
                                    clickedAt = e.position;
                                    m.addItem (100, "Hooked");
                                },
                                [&] (mcl::TextEditor& ed, int id)
                                {
                                    resultEditor = &ed;

                                    if (id != 100)
                                        return false;

                                    handled = id;
                                    return true;
                                });

    const auto rows = menuRows (r.editor->createEditingMenu (r.mouseAt ({ 42.0f, 7.0f }, juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (rows[rows.size() - 1], "100 Hooked");
    // Comparing addresses proves that the hook got this very editor and not another one.
    EXPECT_EQ (hookEditor, r.editor.get());
    EXPECT_EQ (clickedAt, juce::Point<float> (42.0f, 7.0f));

    r.editor->handleEditingMenuResult (100);
    EXPECT_EQ (handled, 100);
    EXPECT_EQ (resultEditor, r.editor.get());

    // An id the hook passes on still reaches the editor's own items: 4 selects all.
    r.editor->handleEditingMenuResult (4);
    EXPECT_EQ (r.doc->getSelection (0).ordered(), Selection (0, 0, 0, 3).ordered());
}

TEST (TextEditorMouse, TheViewItemsChangeNothingInAnEditorOutsideAFullEditor)
{
    EditorRig r ("abc\n");
    // The settings are read first and compared afterwards, so the test does not depend on their
    // defaults.
    const bool breaks = r.editor->isLineBreakEnabled();
    const bool autoshow = r.editor->getAutocompleteShowsByItself();
    const bool sticky = r.editor->getShowStickyLines();

    // The 0 is what a JUCE menu gives when it is closed without a choice, and it must have no
    // effect either.
    for (int id : { 12, 13, 14, 11, 0 })
        r.editor->handleEditingMenuResult (id);

    EXPECT_EQ (r.editor->isLineBreakEnabled(), breaks);
    EXPECT_EQ (r.editor->getAutocompleteShowsByItself(), autoshow);
    EXPECT_EQ (r.editor->getShowStickyLines(), sticky);
    EXPECT_EQ (r.text(), "abc\n");
}

TEST (TextEditorMouse, ChoosingAddCustomBookmarkInsertsAtTheIndentAndSelectsTheTitle)
{
    EditorRig r ("if (x)\n    call();\n");
    r.doc->setSelections ({ Selection (1, 8, 1, 8) }, false);

    r.editor->handleBookmarkMenuResult (-1);

    // The comment goes above the caret's line and takes over its four blanks. The title is left
    // selected, so that typing replaces it at once.
    EXPECT_TRUE (r.text().startsWith ("if (x)\n    //! Enter bookmark title\n")) << r.text();
    EXPECT_EQ (r.doc->getSelectionContent (r.doc->getSelection (0)), "Enter bookmark title");

    // A dismissed menu changes nothing.
    const auto before = r.text();
    r.editor->handleBookmarkMenuResult (0);
    EXPECT_EQ (r.text(), before);
}
