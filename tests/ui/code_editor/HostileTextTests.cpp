/*
 * Feeds the editor damaged, very long and deeply nested texts and expects it to keep working and
 * to return in reasonable time. One parameterised test takes each hostile text through painting,
 * typing, folding, searching and undoing; the tests after it cover heavy regexes, a million
 * selected lines, deep fold ranges on a small stack, random key presses and a long wrapped row.
 * Where a test edits, its main check is that undoing everything restores the starting text, which
 * is read from the editor after loading. Random input uses fixed seeds, so a failure can be
 * repeated.
 */
#include "tests/ui/code_editor/EditorTestRig.h"
#include "engine/foundation/helpers/JsonReader.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    const juce::ModifierKeys commandKey (juce::ModifierKeys::commandModifier);

    // The text comes from a function, so large ones are built only when their test runs and not
    // while the program starts. The name becomes part of the test name, where GoogleTest accepts
    // only letters, digits and underscores, and each must be unique.
    struct HostileFileCase
    {
        const char* name;
        std::function<juce::String()> make;
    };

    // Takes an explicit size because some inputs contain zero bytes, which would end an ordinary C
    // string early.
    juce::String hostileFromBytes (const char* bytes, size_t size) { return orvo::JsonReader::textFromBytes (bytes, size); }

    // Lines run from "x0" to "x9" and start again, three characters each with the line break, so
    // 300,000 lines make 900,000 characters.
    juce::String hostileManyLines (int count)
    {
        juce::MemoryOutputStream out;

        for (int i = 0; i < count; ++i)
            out << "x" << (i % 10) << "\n";

        return out.toString();
    }

    // The binary case draws its 4096 bytes from a fixed seed and is the same on every run. The
    // others mix damaged UTF-8, zero bytes, one row of 100,000 characters, and the line ends "\r",
    // "\n" and "\r\n".
    const HostileFileCase hostileTexts[] = {
        { "binary",        [] { juce::MemoryBlock b (4096); juce::Random r (7); for (size_t i = 0; i < b.getSize(); ++i) b[i] = (char) r.nextInt (256); return hostileFromBytes (static_cast<const char*> (b.getData()), b.getSize()); } },
        { "invalidUtf8",   [] { return hostileFromBytes ("\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc{\n\xff}", 14); } },
        { "nulByte",       [] { return hostileFromBytes ("a\0b\n{\0}\n", 8); } },
        { "longLine",      [] { return juce::String::repeatedString ("a", 100000); } },
        { "crOnly",        [] { return juce::String ("f()\r{\r\ta();\r}\r\rend"); } },
        { "mixedEnds",     [] { return juce::String ("a\r\nb\rc\n\r\nd\r\r\n{\r\n}\r"); } },
        // A million lines are opened and typed over in the linear-time test below, and the
        // renderer's translation limit has a painting test of its own: here the editing walk
        // over many lines is what counts, at a size the sanitizer build runs in half a minute.
        { "manyLines",     [] { return hostileManyLines (300000); } },
    };

    void paintHostile (EditorRig& r)
    {
        // Draws into an image, so painting is exercised without a window on the screen.
        juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
        juce::Graphics g (image);
        r.editor->paintEntireComponent (g, true);
    }
}

class OpenedFile  : public ::testing::TestWithParam<HostileFileCase> {};

TEST_P (OpenedFile, OpensPaintsEditsFoldsSearchesAndUndoesToTheStart)
{
    EditorRig r (GetParam().make());
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    // Read back after loading, so the final comparison is with what the document really held and
    // not with the raw input.
    const auto start = r.text();
    paintHostile (r);

    // Carets at the start, in the middle and at the end, two of them on the same place.
    const auto lastRow = r.doc->getNumRows() - 1;
    // In a text of a single row lastRow is 0, so the middle carets fall on the one at the start.
    r.doc->setSelections ({ Selection (juce::Point<int> { 0, 0 }),
                            Selection (juce::Point<int> { lastRow / 2, 0 }),
                            Selection (juce::Point<int> { lastRow / 2, 0 }),
                            Selection (juce::Point<int> { lastRow, r.doc->getNumColumns (lastRow) }) }, false);
    r.type ("{x\n");
    r.press (juce::KeyPress::backspaceKey);
    r.press (juce::KeyPress::deleteKey);
    paintHostile (r);

    // Overlapping selections, then typing over them.
    r.doc->setSelections ({ Selection (0, 0, juce::jmin (lastRow, 2), 0), Selection (0, 1, juce::jmin (lastRow, 1), 0) }, false);
    // jmin keeps both ends inside short texts. With three rows or more the selections run from 0:0
    // to 2:0 and from 0:1 to 1:0, the second inside the first.
    r.type ("y");

    for (auto* range : r.doc->getFoldManager().getAllRanges())
        r.doc->getFoldManager().toggleFoldState (range->getLineRange().getStart());

    paintHostile (r);

    r.press ('f', commandKey);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    // An empty search must leave no results instead of matching everywhere.
    box->search ({});
    EXPECT_TRUE (r.doc->getSearchResults().isEmpty());
    // Set without a notification, so the first regex search is the one started by the loop below.
    box->regexButton.setToggleState (true, juce::dontSendNotification);

    // Several of these can match nothing at all, such as "x*" at every position. A search that
    // failed to step past an empty match would never end, so returning is what is tested here and
    // no results are compared.
    for (auto* pattern : { "x*", "^", "$", "(?:)", "a+", ".*", "[^\\n]*", "(a|b)*c" })
        box->search (pattern);

    box->selectNextMatch (true);
    box->selectNextMatch (false);
    r.press (juce::KeyPress::escapeKey);

    r.press ('a', commandKey);
    // Typing over the whole text leaves a single character, the largest edit that the undo below
    // has to take back.
    r.type ("z");
    paintHostile (r);

    // Typing, deleting and the replacement of everything are all taken back here before the text
    // is compared.
    r.undoAll();

    // JUCE's code document joins "\r" and a following "\n" typed into one line break, so a
    // text with '\r' may come back with other line ends; the characters stay the same.
    if (start.containsChar ('\r'))
        EXPECT_EQ (r.text().removeCharacters ("\r\n"), start.removeCharacters ("\r\n"));
    else
        EXPECT_EQ (r.text(), start);
}

INSTANTIATE_TEST_SUITE_P (Hostile, OpenedFile, ::testing::ValuesIn (hostileTexts),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
TEST (TextEditorSearch, RegexOverAHundredThousandCharacterLineFindsTheRun)
{
    EditorRig r (juce::String::repeatedString ("a", 100000) + "\nb");
    r.press ('f', commandKey);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    box->regexButton.setToggleState (true, juce::dontSendNotification);

    // The whole row has to come back as one match of 100,000 characters, neither cut short nor
    // split up.
    box->search ("a+");
    ASSERT_EQ (r.doc->getSearchResults().size(), 1);
    EXPECT_EQ (r.doc->getSearchResults()[0], Selection (0, 0, 0, 100000));

    box->search (".*");
    // Only the first match is fixed; ".*" may also match in the next row or match nothing, so the
    // number is left open.
    ASSERT_GE (r.doc->getSearchResults().size(), 1);
    EXPECT_EQ (r.doc->getSearchResults()[0], Selection (0, 0, 0, 100000));
}

TEST (TextEditorSearch, RegexThatBacktracksOverALongLineOrNestsDeeplyReturns)
{
    EditorRig r (juce::String::repeatedString ("ab", 50000) + "\n" + juce::String::repeatedString ("a", 100000));
    r.press ('f', commandKey);
    auto* box = r.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    box->regexButton.setToggleState (true, juce::dontSendNotification);

    // Neither row contains a "c", so the first three patterns fail only after trying many ways to
    // split the text. The other two are 100,000 brackets that never close and 30,000 groups in a
    // row. All that is asked of them is to return.
    for (auto pattern : { juce::String ("(a|b)*c"), juce::String (".*c"), juce::String ("(a*)*c"),
                          juce::String::repeatedString ("(", 100000), juce::String::repeatedString ("(a)", 30000) })
        box->search (pattern);

    // An ordinary search must still work after those. Only the last "b" of row 0, at column
    // 99,999, stands before a line break, so the match ends at the start of row 1.
    box->search ("b\\n");
    ASSERT_EQ (r.doc->getSearchResults().size(), 1);
    EXPECT_EQ (r.doc->getSearchResults()[0], Selection (0, 99999, 1, 0));
}

TEST (TextEditorTyping, TypingOverAMillionSelectedLinesTakesLinearTime)
{
    EditorRig r (hostileManyLines (1000000));
    const auto start = r.text();
    // Selects everything, so the read, the replacement and the undo below each handle a million
    // lines at once.
    r.press ('a', commandKey);

    // Reading the selected text grew quadratically with the line count (close to a minute here).
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (r.doc->getSelectionContent (r.doc->getSelection (0)), start.trimCharactersAtEnd ("\n") + "\n");
    // The time includes building and comparing the expected text, so the limit of five seconds is
    // generous for linear work.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 5000.0);

    r.type ("z");
    EXPECT_EQ (r.text(), "z");
    r.undoAll();
    EXPECT_EQ (r.text(), start);
}

TEST (FoldableLineRange, RangesNestedTwentyThousandDeepAreBuiltWalkedAndReleasedOnASmallStack)
{
    // As deep as a text's brackets go, on a thread with a stack far smaller than the message thread's.
    struct Walker  : public juce::Thread
    {
        // 512 KiB shared by 20,000 levels is about 26 bytes a level, too little for even one stack
        // frame each. Any step that recursed once per level would overflow.
        Walker() : juce::Thread ("fold walker", 512 * 1024) {}

        void run() override
        {
            const int depth = 20000;
            juce::CodeDocument code;
            code.replaceAllContent (juce::String::repeatedString ("{\n", depth) + juce::String::repeatedString ("}\n", depth));
            mcl::testing::ScriptLanguage language;

            {
                // The holder ends with this block, so the nested ranges are also released on the
                // small stack, before finished is set.
                mcl::FoldableLineRange::Holder holder (&code);
                holder.setRanges (language.createFoldRanges (code));
                numRanges = holder.getAllRanges().size();
                // Relies on outer ranges being listed before the ones inside them, which makes the
                // last one the innermost.
                auto* innermost = holder.getAllRanges().getLast().get();
                innermostStart = holder.getRoots()[0]->getInnermostStartLine (depth - 1);
                // Only the root is folded, yet the innermost range must then report itself as
                // folded.
                holder.getRoots()[0]->setFolded (true);
                innermostFolded = innermost->isFolded();
                // Returning false lets the walk go on; all 20,000 ranges have to be visited.
                holder.getRoots()[0]->forEach ([this] (mcl::FoldableLineRange::WeakPtr) { ++visited; return false; });
            }

            // Set last, so it shows that the thread got through the release as well.
            finished = true;
        }

        int numRanges = 0, innermostStart = -1, visited = 0;
        bool innermostFolded = false;
        std::atomic<bool> finished { false };
    };

    Walker w;
    w.startThread();
    // The results are plain fields written by the thread, so they may be read only after it has
    // ended; a timeout stops the test here.
    ASSERT_TRUE (w.waitForThreadToExit (60000));
    EXPECT_TRUE (w.finished.load());
    EXPECT_EQ (w.numRanges, 20000);
    EXPECT_EQ (w.innermostStart, 19999);
    EXPECT_TRUE (w.innermostFolded);
    EXPECT_EQ (w.visited, 20000);
}

//==============================================================================
TEST (TextEditorTyping, ARandomStormOfKeysAndCaretsOverHostileTextsUndoesToTheStart)
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), alt (juce::ModifierKeys::altModifier);
    const juce::ModifierKeys commandShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    // The character is 0 for keys that carry no text, such as arrows and shortcuts.
    struct Key { int code; juce::ModifierKeys mods; juce::juce_wchar c; };
    // Undo and redo are among the keys, so the history is also moved back and forth in the middle
    // of the storm and not only at the end.
    const Key keys[] = {
        { juce::KeyPress::leftKey, {}, 0 }, { juce::KeyPress::rightKey, shift, 0 }, { juce::KeyPress::upKey, {}, 0 },
        { juce::KeyPress::downKey, shift, 0 }, { juce::KeyPress::leftKey, commandKey, 0 }, { juce::KeyPress::rightKey, commandShift, 0 },
        { juce::KeyPress::upKey, commandShift, 0 }, { juce::KeyPress::downKey, commandShift, 0 }, { juce::KeyPress::upKey, alt, 0 },
        { juce::KeyPress::homeKey, {}, 0 }, { juce::KeyPress::endKey, shift, 0 }, { juce::KeyPress::pageDownKey, {}, 0 },
        { juce::KeyPress::pageUpKey, shift, 0 }, { juce::KeyPress::backspaceKey, {}, 0 }, { juce::KeyPress::deleteKey, {}, 0 },
        { juce::KeyPress::backspaceKey, commandKey, 0 }, { juce::KeyPress::returnKey, {}, 0 }, { juce::KeyPress::tabKey, {}, 0 },
        { juce::KeyPress::tabKey, shift, 0 }, { '{', {}, '{' }, { '}', {}, '}' }, { '(', {}, '(' }, { ')', {}, ')' },
        { '"', {}, '"' }, { '\'', {}, '\'' }, { 'a', {}, 'a' }, { ';', {}, ';' }, { '/', {}, '/' }, { ' ', {}, ' ' },
        { 'd', commandKey, 0 }, { 't', commandKey, 0 }, { '#', commandKey, 0 }, { 'x', commandKey, 0 }, { 'v', commandKey, 0 },
        { 'c', commandKey, 0 }, { 'z', commandKey, 0 }, { 'z', commandShift, 0 }, { 'y', commandKey, 0 },
        { juce::KeyPress::escapeKey, {}, 0 }, { juce::KeyPress::deleteKey, commandKey, 0 },
    };

    // Damaged bytes, bare "\r" line ends, nested brackets followed by a long row, and an empty
    // document.
    const juce::String texts[] = {
        hostileFromBytes ("\xc3\x28{\xa0\r\n(\"\x80'\n\t}\r", 13),
        juce::String ("f()\r{\r\ta(\"x\");\r}\r\r// end"),
        juce::String ("{\n\t{\n\t\t(a, b);\n\t}\n}\n") + juce::String::repeatedString ("ab", 3000) + "\r\n\r\n",
        juce::String(),
    };

    for (int t = 0; t < juce::numElementsInArray (texts); ++t)
    {
        for (int seed = 1; seed <= 3; ++seed)
        {
            // Names the text and the seed, which together are enough to repeat a failing run.
            SCOPED_TRACE ("text " + std::to_string (t) + ", seed " + std::to_string (seed));
            EditorRig r (texts[t]);
            r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
            const auto start = r.text();
            juce::Random random (seed);

            for (int i = 0; i < 500; ++i)
            {
                // Of 500 steps about 20 set new carets, about 12 toggle folds and the other 468 or
                // so press a key.
                if (random.nextInt (25) == 0)
                {
                    // Extra carets anywhere, overlapping each other or not.
                    juce::Array<Selection> sels;
                    // nextInt needs a limit above zero, so at least one row is assumed.
                    const auto numRows = juce::jmax (1, r.doc->getNumRows());

                    // The upper end of the range is excluded, so between one and four selections
                    // are made.
                    for (int n = random.nextInt ({ 1, 5 }); --n >= 0;)
                    {
                        auto row = random.nextInt (numRows);
                        // The added 1 allows the place after the last character, and in an empty
                        // row it keeps the limit above zero.
                        auto col = random.nextInt (r.doc->getNumColumns (row) + 1);
                        auto row2 = random.nextInt (numRows);
                        sels.add (Selection (row, col, row2, random.nextInt (r.doc->getNumColumns (row2) + 1)));
                    }

                    r.doc->setSelections (sels, false);
                }
                else if (random.nextInt (40) == 0)
                {
                    for (auto* range : r.doc->getFoldManager().getAllRanges())
                        if (random.nextBool())
                            r.doc->getFoldManager().toggleFoldState (range->getLineRange().getStart());
                }
                else
                {
                    auto& k = keys[random.nextInt (juce::numElementsInArray (keys))];
                    r.press (k.code, k.mods, k.c);
                }

                // Paints at steps 0, 100, 200, 300 and 400; the call after the loop covers the
                // final state.
                if (i % 100 == 0)
                    paintHostile (r);
            }

            paintHostile (r);
            r.undoAll();

            if (start.containsChar ('\r'))
                EXPECT_EQ (r.text().removeCharacters ("\r\n"), start.removeCharacters ("\r\n"));
            else
                EXPECT_EQ (r.text(), start);
        }
    }
}

TEST (TextEditorTyping, ParagraphUpAndDownOnAWrappedFirstOrLastRowEnd)
{
    const juce::ModifierKeys commandShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    EditorRig r (juce::String::repeatedString ("ab ", 3000));
    // The test needs a row that wraps, so it stops here if 9,000 characters fit on one visual
    // line.
    ASSERT_GT (r.doc->getNumVisualLines (0), 1);

    for (auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey })
    {
        // The start, a place near it, one far inside the wrapped part, and the end of the row, as
        // 3 times 3,000 is 9,000.
        for (auto column : { 0, 5, 4000, 9000 })
        {
            SCOPED_TRACE (column);
            r.doc->setSelections ({ Selection (juce::Point<int> { 0, column }) }, false);
            // With a single row there is no paragraph above or below to stop at, so the move has
            // to end at the edge of the text instead of searching on. The head can then only be in
            // row 0.
            r.press (key, commandShift);
            r.press (key, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
            EXPECT_EQ (r.doc->getSelection (0).head().x, 0);
        }
    }
}
