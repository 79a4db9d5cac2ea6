#include "ui/code_editor/editor/AutofixComponent.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    struct StaticTokens  : public mcl::TokenCollection::Provider
    {
        explicit StaticTokens (juce::StringArray t) : texts (std::move (t)) {}

        void addTokens (mcl::TokenCollection::List& tokens) override
        {
            // Each call allocates new tokens, so two rebuilds never share token objects.
            for (auto& t : texts)
                tokens.add (new mcl::TokenCollection::Token (t));
        }

        juce::StringArray texts;
    };

    /** A host panel: records the keys the fix button offers to the editor's parents. */
    struct HostRig  : public EditorRig
    {
        using EditorRig::EditorRig;

        // Returning true tells JUCE that the key is used up, so it is not passed on to a further
        // parent.
        bool keyPressed (const juce::KeyPress& k) override
        {
            offered.add (k);
            return true;
        }

        juce::Array<juce::KeyPress> offered;
    };

    // Fills the collection before returning it. The background thread is switched off and the
    // provider added ahead of the rebuild, so a test can look for suggestions at once without
    // running a message loop.
    mcl::TokenCollection::Ptr collectionWith (juce::StringArray texts)
    {
        mcl::TokenCollection::Ptr c (new mcl::TokenCollection ("test"));
        c->useBackgroundThread = false;
        c->addTokenProvider (new StaticTokens (std::move (texts)));
        c->dirty = true;
        c->rebuild();
        return c;
    }

    // Counts a pixel as red when red is above 150 while green and blue are both below 90: (200,
    // 60, 60) counts, a light grey (200, 200, 200) does not. The slack lets blended edge pixels of
    // a thin line count too.
    int countRedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        // Clipping keeps the loops inside the image. An area wholly outside it gives 0, so a check
        // for zero only tells something about a band that is in view.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                auto p = image.getPixelAt (x, y);
                n += (p.getRed() > 150 && p.getGreen() < 90 && p.getBlue() < 90) ? 1 : 0;
            }

        return n;
    }
}

TEST (ErrorMarker, AReportMarksTheIdentifierOrTheLineItPointsAt)
{
    struct Case { juce::String text, report; Selection expected; bool wholeLine; juce::String message; };
    // Column 4 of "  foo.bar(1);" falls inside "foo", and the mark takes the whole dotted name, 2
    // to 9. Where no identifier is found, one character is marked, starting at the reported number
    // itself: column 7 gives 7 to 8. Whole-line marks skip the indent but keep trailing blanks,
    // hence 2 to 15 in the third case and 2 to 13 in the fourth. A report without a colon behind
    // the position leaves the message empty.
    const Case cases[] = {
        { "a\n  foo.bar(1);",      "Line 2, column 4: x",              Selection (1, 2, 1, 9),  false, "x" },
        { "a\nb\n  foo + bar;",   "Line 3 (9): missing bracket",      Selection (2, 8, 2, 11),  false, "missing bracket" },
        { "x\n  value = 12;  ",   "Line 2, column 12: at the end",    Selection (1, 2, 1, 15), true,   "at the end" },
        { "x\n  value = 12;",     "Line 2, column -1: whole line",    Selection (1, 2, 1, 13), true,  "whole line" },
        { "a = (b + c);",         "Line 1, column 7: no identifier",  Selection (0, 7, 0, 8),  false, "no identifier" },
        { "a\nb\n  foo + bar;",   "Line 3 (7): between",             Selection (2, 7, 2, 8),  false, "between" },
        { "abc def",              "Line 1, column 1 without colon",   Selection (0, 0, 0, 3),  false, "" },
        { "abc def",              "Line 1: no column given",          Selection (0, 0, 0, 3),  false, "no column given" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.report);
        EditorRig r (c.text);
        mcl::ErrorMarker m (*r.doc, c.report, 0);
        EXPECT_EQ (m.getSelection(), c.expected);
        EXPECT_EQ (m.wholeLine, c.wholeLine);
        EXPECT_EQ (m.message, c.message);
        EXPECT_FALSE (m.underlines.isEmpty());
    }
}

TEST (ErrorMarker, TheMarkFollowsTypingBeforeIt)
{
    EditorRig r ("var x = 1;\nvar y = foo(2);");
    r.editor->setErrorMessage ("Line 2, column 9: unknown function");
    auto* error = r.editor->getCurrentError();
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getSelection(), Selection (1, 8, 1, 11));
    // Taken as a copy, because the marker's own underlines are expected to change when the text
    // moves.
    const auto before = error->underlines[0];

    // The point holds row and then column, so the caret stands at the start of row 1. Two typed
    // blanks push "foo" from 8..11 to 10..13, and the marker fetched before the typing has to show
    // it.
    r.doc->setSelections ({ Selection (juce::Point<int> { 1, 0 }) }, false);
    r.type ("  ");
    EXPECT_EQ (error->getSelection(), Selection (1, 10, 1, 13));
    EXPECT_GT (error->underlines[0].getStartX(), before.getStartX());
    EXPECT_EQ (r.doc->getSelectionContent (error->getSelection()), "foo");
}

TEST (ErrorMarker, TheCurrentErrorIsUnderlinedInRedBelowItsText)
{
    EditorRig r ("var value = 1;\nvar other = 2;", 600, 200);
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());

    // Gives the strip where an underline is expected, in editor pixels. withTop keeps the bottom
    // edge and withHeight then restores the full height, so a row from y 40 to 60 yields 50 to 70:
    // its lower half and half a row below.
    auto band = [&] (int row, int from, int to)
    {
        auto a = r.doc->getRowRectangles (row, { from, to }, 2).getBounds();
        a = a.withTop (a.getCentreY()).withHeight (a.getHeight());
        return juce::Parallelogram<float> (a).transformedBy (r.editor->getViewTransform()).getBoundingBox().getSmallestIntegerContainer();
    };

    // Paints the editor with its children into a cleared image, which needs no window on screen.
    auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, r.editor->getWidth(), r.editor->getHeight(), true);
        juce::Graphics g (image);
        r.editor->paintEntireComponent (g, true);
        return image;
    };

    // The band must be free of red beforehand, or the count after the error is set would prove
    // nothing.
    EXPECT_EQ (countRedPixels (paint(), band (1, 4, 9)), 0);

    r.editor->setErrorMessage ("Line 2, column 5: unused variable");
    auto image = paint();
    EXPECT_GT (countRedPixels (image, band (1, 4, 9)), 5);
    // The same columns one row higher stay clean, so the red belongs to the reported row and not
    // to the whole text.
    EXPECT_EQ (countRedPixels (image, band (0, 4, 9)), 0);

    r.editor->clearDiagnostics();
    EXPECT_EQ (r.editor->getCurrentError(), nullptr);
    EXPECT_EQ (countRedPixels (paint(), band (1, 4, 9)), 0);
}

TEST (ErrorMarker, TheTooltipIsOfferedOnlyInsideTheMarkedArea)
{
    EditorRig r ("var value = 1;");
    mcl::ErrorMarker m (*r.doc, "Line 1, column 5: unused variable", 1);
    const auto& t = r.editor->getViewTransform();
    // The marker keeps its area in document coordinates, while getTooltip is asked with points in
    // the editor's view, so the area is transformed before points are picked from it.
    auto area = juce::Parallelogram<float> (m.area).transformedBy (t).getBoundingBox();

    auto inside = m.getTooltip (t, area.getCentre());
    EXPECT_EQ (inside.text, "unused variable");
    EXPECT_TRUE (inside.id.isValid());
    EXPECT_FLOAT_EQ (inside.relativePosition.y, area.getBottom() + 5.0f);
    // Moving within the area must keep the id, since it tells whether this is still the same
    // tooltip.
    EXPECT_EQ (m.getTooltip (t, area.getCentre().translated (2.0f, 0.0f)).id, inside.id);

    // The right edge itself already counts as outside.
    EXPECT_FALSE (m.getTooltip (t, { area.getRight(), area.getCentreY() }).id.isValid());
    EXPECT_FALSE (m.getTooltip (t, { area.getCentreX(), area.getBottom() + 1.0f }).id.isValid());
}

TEST (Autofix, AMissingSemicolonIsInsertedBehindThePreviousTextAndF5IsOffered)
{
    HostRig r ("x = 1\n\n  y = 2;");
    r.editor->setErrorMessage ("Line 3, column 2: Found identifier when expecting ';'");
    auto* fix = r.editor->getAutofix();
    ASSERT_NE (fix, nullptr);
    EXPECT_TRUE (fix->isVisible());
    EXPECT_EQ (fix->getParentComponent(), r.editor.get());

    // The button is a child of the editor, so its bounds are already in the editor's coordinates.
    fix->mouseDown (r.mouseAt (fix->getBounds().getCentre().toFloat()));
    EXPECT_EQ (r.text(), "x = 1;\n\n\n  y = 2;");
    ASSERT_EQ (r.offered.size(), 1);
    EXPECT_EQ (r.offered[0], juce::KeyPress (juce::KeyPress::F5Key));

    r.undoAll();
    EXPECT_EQ (r.text(), "x = 1\n\n  y = 2;");
}

TEST (Autofix, AMisspeltIdentifierBecomesTheClosestKnownName)
{
    // Column 16 is index 15, the second letter of "myValeu", which starts at 14. A report may
    // therefore point inside the word and still have all of it replaced.
    HostRig r ("var myValue = 1;\nConsole.print(myValeu);");
    r.editor->setErrorMessage ("Line 2, column 16: unknown identifier");
    auto* fix = r.editor->getAutofix();
    ASSERT_NE (fix, nullptr);

    fix->mouseDown (r.mouseAt (fix->getBounds().getCentre().toFloat()));
    EXPECT_EQ (r.text(), "var myValue = 1;\nConsole.print(myValue);");
    // The button is read after its click, so applying the fix must not delete it.
    EXPECT_EQ (fix->tooltipText, "Replace ``myValeu`` with ``myValue``");
    EXPECT_EQ (r.offered.size(), 1);
}

// Nothing known resembles "qqqqqqqq". The editor then holds no fix at all, rather than a hidden
// one, while the error stays marked.
TEST (Autofix, NoSuggestionMeansNoButton)
{
    HostRig r ("var a = 1;\nqqqqqqqq();");
    r.editor->setErrorMessage ("Line 2, column 2: unknown function");
    EXPECT_EQ (r.editor->getAutofix(), nullptr);
    EXPECT_NE (r.editor->getCurrentError(), nullptr);
}

TEST (Autofix, TokensOfTheEnclosingNamespaceAreOfferedWithoutItsPrefix)
{
    EditorRig r ("namespace Foo\n{\n    barr();\n}\n");
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    // The collection is set after the language manager, since a manager can install one of its
    // own. "Foo.bar(a, b)" has to lose both its namespace and its arguments to become "bar";
    // "Foobar.x" shares the letters of Foo but not the dot, and "barr" is the misspelt word
    // itself.
    r.editor->setTokenCollection (collectionWith ({ "Foo.bar(a, b)", "Other.bar", "Foobar.x", "barr" }));
    r.editor->setErrorMessage ("Line 3, column 5: unknown function");
    ASSERT_NE (r.editor->getCurrentError(), nullptr);

    mcl::AutofixComponent fix (*r.editor, *r.editor->getCurrentError());
    EXPECT_TRUE (fix.analyse());
    EXPECT_EQ (fix.getCurrentNamespace(), "Foo");
    EXPECT_EQ (fix.errorText, "barr");
    EXPECT_EQ (fix.replacement, "bar");
}

TEST (Autofix, TheButtonSitsBehindTheErrorsLineAndFollowsTheZoom)
{
    EditorRig r ("var myValue = 1;\nConsole.print(myValeu);");
    r.editor->setErrorMessage ("Line 2, column 16: unknown identifier");
    auto* fix = r.editor->getAutofix();
    ASSERT_NE (fix, nullptr);

    // A column far beyond the text stands for the end of the row.
    auto lineEnd = r.doc->getRowRectangles (1, { 10000, 10001 }, 2).getBounds().transformedBy (r.editor->getViewTransform());
    EXPECT_GT (fix->getX(), (int) lineEnd.getX());
    EXPECT_NEAR (fix->getY(), lineEnd.getY(), 1.0f);
    const auto width = fix->getWidth();

    r.editor->setZoom (2.0f);
    // Component bounds are whole pixels, so doubling the zoom may miss twice the width by a
    // little.
    EXPECT_NEAR (fix->getWidth(), width * 2, 2);

    r.editor->clearDiagnostics();
    EXPECT_EQ (r.editor->getAutofix(), nullptr);
}

TEST (ErrorMarker, AMarkedLineFarWiderThanTheEditorIsUnderlinedWhereItIsSeen)
{
    for (bool wrap : { false, true })
    {
        SCOPED_TRACE (wrap ? "wrapped" : "one row");
        // Makes a line of 100000 characters, of which a 600 pixel wide editor shows only the
        // start.
        EditorRig r ("x\n" + juce::String::repeatedString ("abc ", 25000), 600, 200);
        r.editor->setLineBreaksEnabled (wrap);
        r.editor->setErrorMessage ("Line 2, column -1: the whole line");
        ASSERT_NE (r.editor->getCurrentError(), nullptr);

        // Allows at most 20 units for each of the 100000 characters, so no underline may grow out
        // of proportion to the text, wrapped or not.
        for (auto& l : r.editor->getCurrentError()->underlines)
            EXPECT_LT (l.getLength(), 100000.0f * 20.0f);

        juce::Image image (juce::Image::ARGB, 600, 200, true);
        juce::Graphics g (image);
        r.editor->paintEntireComponent (g, true);

        auto a = r.doc->getRowRectangles (1, { 0, 20 }, 2).getBounds();
        auto band = juce::Parallelogram<float> (a.withTop (a.getCentreY()).withHeight (a.getHeight()))
                        .transformedBy (r.editor->getViewTransform()).getBoundingBox().getSmallestIntegerContainer();
        EXPECT_GT (countRedPixels (image, band), 5);
    }
}
