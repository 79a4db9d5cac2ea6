/*
 * Checks how foldable line ranges are held, folded and moved along with a document. A test builds
 * a list of root ranges, hands it to a holder's setRanges and then asks the holder by line number,
 * counted from zero. A range is built with its last line included, and folding it hides every line
 * but the first. setRanges replaces the ranges and carries the folded state over by start line;
 * between two calls, the held ranges follow the edits of the document.
 */
#include "ui/code_editor/document/TextDocument.h"

#include <gtest/gtest.h>

using mcl::FoldableLineRange;

namespace
{
    // Joins without a final line break, so the text has exactly n lines.
    juce::String numberedLines (int n)
    {
        juce::StringArray a;

        for (int i = 0; i < n; ++i)
            a.add ("line " + juce::String (i));

        return a.joinIntoString ("\n");
    }

    struct FoldCountingListener  : public FoldableLineRange::Listener
    {
        void foldStateChanged (FoldableLineRange::WeakPtr) override { ++changes; }
        void rangesRebuilt (FoldableLineRange::WeakPtr) override { ++rebuilds; }
        int changes = 0, rebuilds = 0;
    };
}

TEST (FoldableLineRange, OneLineRangesDisappearAndFoldingHidesAllButTheFirstRow)
{
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (12));
    FoldableLineRange::Holder h (&code);

    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (code, { 3, 3 }));
    roots.add (new FoldableLineRange (code, { 3, 7 }));
    h.setRanges (roots);

    ASSERT_EQ (h.getAllRanges().size(), 1);
    h.toggleFoldState (3);

    for (int row = 0; row < 12; ++row)
        EXPECT_EQ (h.isHidden (row), row >= 4 && row <= 7) << row;

    // Row 5 lies inside the folded range but does not start it, so the answer covers that row
    // alone.
    EXPECT_EQ (h.getFoldRangeAt (5), juce::Range<int> (5, 6));
}

TEST (FoldableLineRange, FoldedStateSurvivesARebuildAtTheSameStart)
{
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (12));
    FoldableLineRange::Holder h (&code);

    // Builds new range objects on each call, so a folded state seen after the second call can only
    // have been carried over by the holder.
    auto build = [&] (int a, int b)
    {
        FoldableLineRange::List roots;
        roots.add (new FoldableLineRange (code, { 1, 4 }));
        roots.add (new FoldableLineRange (code, { a, b }));
        h.setRanges (roots);
    };

    build (6, 9);
    h.toggleFoldState (1);
    h.toggleFoldState (6);
    build (7, 10);

    EXPECT_TRUE (h.getRangeStartingAt (1)->isFolded());
    EXPECT_FALSE (h.getRangeStartingAt (7)->isFolded());
}

TEST (FoldableLineRange, ToggleOnALineWithoutARangeNotifiesNobody)
{
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (8));
    FoldableLineRange::Holder h (&code);
    FoldCountingListener l;
    h.addListener (&l);
    // Adding the same listener again must not double its calls; the counts of 1 below depend on
    // that.
    h.addListener (&l);

    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (code, { 1, 4 }));
    h.setRanges (roots);
    EXPECT_EQ (l.rebuilds, 1);
    // Setting the ranges reports a change of fold state as well as a rebuild, so the later counts
    // start from 1.
    EXPECT_EQ (l.changes, 1);

    h.toggleFoldState (6);
    EXPECT_EQ (l.changes, 1);
    h.toggleFoldState (1);
    EXPECT_EQ (l.changes, 2);
}

TEST (FoldableLineRange, LineTypesOfNestedAndFoldedRanges)
{
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (20));
    FoldableLineRange::Holder h (&code);

    FoldableLineRange::Ptr outer = new FoldableLineRange (code, { 2, 8 });
    FoldableLineRange::Ptr inner = new FoldableLineRange (code, { 4, 6 });
    // The tree is linked by hand in both directions. Only the outer range goes into the roots, and
    // the inner one reaches the holder through its children.
    inner->parent = outer.get();
    outer->children.add (inner);
    FoldableLineRange::Ptr open = new FoldableLineRange (code, { 12, 15 });

    FoldableLineRange::List roots;
    roots.add (outer);
    roots.add (open);
    h.setRanges (roots);
    h.toggleFoldState (2);

    // The numbers seen here are 2 for the first line of a folded range, 4 for a hidden line, 1 for
    // the first line of an open range, 5 for its last line and 0 for a line outside all ranges.
    EXPECT_EQ (h.getLineType (2), 2);
    // The outer folded range is met first, so the inner range's first line reads as hidden.
    EXPECT_EQ (h.getLineType (4), 4);
    EXPECT_EQ (h.getLineType (5), 4);
    EXPECT_EQ (h.getLineType (12), 1);
    EXPECT_EQ (h.getLineType (15), 5);
    EXPECT_EQ (h.getLineType (10), 0);

    h.toggleFoldState (4);
    h.unfold (5);
    EXPECT_FALSE (outer->isFolded());
    EXPECT_FALSE (inner->isFolded());
}

TEST (FoldableLineRange, BookmarkTitlesDropLeadingHashes)
{
    juce::CodeDocument code;
    code.replaceAllContent ("## Section {\nx\n}\n  ## x\ny\n");
    FoldableLineRange a (code, { 0, 2 });
    FoldableLineRange b (code, { 3, 4 });
    EXPECT_EQ (a.getBookmark().title, "Section {");
    EXPECT_EQ (b.getBookmark().title, "## x");
    EXPECT_EQ (b.getBookmark().lineNumber, 3);
}

TEST (FoldableLineRange, HeldRangesFollowTheEditsUntilTheNextRebuild)
{
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (12));
    FoldableLineRange::Holder h (&code);

    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (code, { 3, 7 }));
    h.setRanges (roots);
    auto r = h.getAllRanges().getFirst();

    struct Case { const char* edit; juce::Range<int> lines; };
    const Case cases[] = {
        { "two lines inserted above", { 5, 10 } },
        { "a line inserted inside", { 5, 11 } },
        { "the lines above deleted", { 3, 9 } },
        { "everything from inside to the end deleted", { 3, 5 } },
    };

    for (auto& c : cases)
    {
        const juce::String edit (c.edit);

        // The edit is chosen by the first words of its description, so rewording a case can send
        // it to another branch.
        if (edit.startsWith ("two"))
            code.insertText (juce::CodeDocument::Position (code, 0, 0), "a\nb\n");
        else if (edit.startsWith ("a line"))
            code.insertText (juce::CodeDocument::Position (code, 6, 0), "c\n");
        else if (edit.startsWith ("the lines"))
            code.deleteSection (juce::CodeDocument::Position (code, 0, 0), juce::CodeDocument::Position (code, 2, 0));
        else
            code.deleteSection (juce::CodeDocument::Position (code, 4, 2), juce::CodeDocument::Position (code, code.getNumCharacters()));

        EXPECT_EQ (r->getLineRange(), c.lines) << c.edit;
    }
}

TEST (FoldableLineRange, HeldRangesMoveAsMaintainedPositionsThroughEditsUndoAndRedo)
{
    // Random edits at and beside the ranges' edges, deletes across them, undo and redo: each
    // range's ends must land where a position the document maintains lands.
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (30));
    // Without this, an undo in the loop could take back the initial text and drop every position
    // to the start.
    code.clearUndoHistory();
    FoldableLineRange::Holder h (&code);

    FoldableLineRange::List roots;
    const juce::Range<int> lines[] = { { 2, 9 }, { 4, 6 }, { 9, 20 }, { 12, 13 }, { 22, 29 } };

    for (auto l : lines)
        roots.add (new FoldableLineRange (code, l));

    h.setRanges (roots);
    // The document keeps the address of a maintained position, so each needs a fixed place that
    // survives the growth of the vector. Declared after the document, they are also destroyed
    // before it.
    std::vector<std::unique_ptr<juce::CodeDocument::Position>> mirror;

    for (auto* r : h.getAllRanges())
        for (auto* p : { &r->start, &r->end })
        {
            mirror.push_back (std::make_unique<juce::CodeDocument::Position> (*p));
            mirror.back()->setPositionMaintained (true);
        }

    // The fixed seed repeats the same edits on every run, so the step in a failure message can be
    // reached again.
    juce::Random rng (91);

    for (int step = 0; step < 400; ++step)
    {
        const auto n = code.getNumCharacters();
        const auto& pick = mirror[(size_t) rng.nextInt ((int) mirror.size())];
        // Picks a place from two characters before an edge to two behind it. The limits matter at
        // the borders: an edge at 0 with an offset of -2 stays at 0.
        auto at = juce::jlimit (0, n, pick->getPosition() + rng.nextInt (5) - 2);

        switch (rng.nextInt (5))
        {
            case 0: code.insertText (at, rng.nextBool() ? "x\n" : "yz"); break;
            case 1: code.deleteSection (at, juce::jmin (n, at + rng.nextInt (40))); break;
            case 2: code.undo(); break;
            case 3: code.redo(); break;
            // Starting a new transaction now and then varies how many edits one undo takes back.
            default: code.newTransaction(); break;
        }

        // Walks the ranges in the order in which the mirror was filled, start before end, so the
        // index pairs each end with its own copy.
        size_t i = 0;

        for (auto* r : h.getAllRanges())
            for (auto* p : { &r->start, &r->end })
            {
                const auto& m = *mirror[i++];
                ASSERT_EQ (p->getPosition(), m.getPosition()) << "step " << step;
                ASSERT_EQ (p->getLineNumber(), m.getLineNumber()) << "step " << step;
                ASSERT_EQ (p->getIndexInLine(), m.getIndexInLine()) << "step " << step;
            }
    }
}

TEST (FoldableLineRange, AFoldedRangeCarriesOverToTheFirstNewRangeOfItsStartOnly)
{
    // "{ {" on one line opens two ranges of the same start: folding the outer one and
    // rebuilding must not fold the inner one too, which a click on the line could never
    // unfold again (the click toggles the first range of the line).
    juce::CodeDocument code;
    code.replaceAllContent (numberedLines (8));
    FoldableLineRange::Holder h (&code);

    // Makes a new tree on each call, with both ranges open. The holder lists the outer range
    // first, so index 0 below is the outer and index 1 the inner one.
    auto tree = [&code]
    {
        FoldableLineRange::Ptr outer = new FoldableLineRange (code, { 1, 6 });
        FoldableLineRange::Ptr inner = new FoldableLineRange (code, { 1, 4 });
        outer->children.add (inner);
        inner->parent = outer.get();
        FoldableLineRange::List roots;
        roots.add (outer);
        return roots;
    };

    h.setRanges (tree());
    h.toggleFoldState (1);
    ASSERT_TRUE (h.getAllRanges()[0]->isFolded());

    h.setRanges (tree());
    // Both ranges must be there before they are read by index.
    ASSERT_EQ (h.getAllRanges().size(), 2);
    EXPECT_TRUE (h.getAllRanges()[0]->isFolded());

    // The click reaches the outer range only. Had the rebuild folded the inner one as well, it
    // would still be folded now.
    h.toggleFoldState (1);
    EXPECT_FALSE (h.getAllRanges()[0]->isFolded());
    EXPECT_FALSE (h.getAllRanges()[1]->isFolded()) << "the inner range stays folded";
}
