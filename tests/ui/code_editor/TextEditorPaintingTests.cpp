/*
 * Paints code editors into memory images and counts pixels near a given colour to tell whether
 * tokens, the caret, fold markers and line break marks come out where they belong. A test first
 * sets text, language, folds and scroll position, then paints, and looks in pixel areas that are
 * derived from rows and columns through the editor's current view transform. Such an area holds
 * only for the scroll position it was computed at. Other tests read the counters of the layout and
 * of the mark display, which show whether work stays limited to the rows in view. Positions give
 * the row first and the column second.
 */
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::Selection;
using mcl::testing::EditorRig;

namespace
{
    // The image starts fully transparent, so a pixel that nothing painted keeps alpha 0; the test
    // of the inactive editor relies on that.
    juce::Image paintEditor (mcl::TextEditor& e)
    {
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
        return image;
    }

    /** The number of pixels in the area whose colour is within a small distance of the colour. */
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 40)
    {
        int n = 0;
        // Clipping keeps the reads inside the image. An area wholly outside it becomes empty and
        // counts 0, so a test that expects 0 should know that its area is in view.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                auto p = image.getPixelAt (x, y);
                // The distance is the sum of the three channel differences, without alpha. Against
                // 0xFFCECECE, a grey that is 10 darker in each channel is 30 away: it counts at a
                // tolerance of 30 but not at 29.
                auto d = std::abs ((int) p.getRed() - (int) c.getRed()) + std::abs ((int) p.getGreen() - (int) c.getGreen())
                       + std::abs ((int) p.getBlue() - (int) c.getBlue());
                n += d <= tolerance ? 1 : 0;
            }
        }

        return n;
    }

    // Gives the editor pixels of the columns from "from" up to but not including "to". The row's
    // rectangles are in document coordinates; the view transform moves them to where the editor
    // shows them, and rounding outwards keeps partly covered pixels. Call it after the last
    // scroll.
    juce::Rectangle<int> cellsOf (EditorRig& r, int row, int from, int to)
    {
        auto a = r.doc->getRowRectangles (row, { from, to }, 2).getBounds();
        return juce::Parallelogram<float> (a).transformedBy (r.editor->getViewTransform()).getBoundingBox().getSmallestIntegerContainer();
    }
}

TEST (TextEditorPainting, KeywordsAreDrawnInTheKeywordColourOfTheScheme)
{
    EditorRig r ("if (x) return 12;", 600, 200);
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    const auto& scheme = r.editor->getColourScheme();
    const auto keyword = scheme.types[2].colour;
    const auto number = scheme.types[5].colour;
    // If the scheme gave both tokens one colour, the counts below that must be 0 would contradict
    // those that must be above 3.
    ASSERT_NE (keyword, number);

    auto image = paintEditor (*r.editor);
    auto ifCells = cellsOf (r, 0, 0, 2);
    // Counted from 0, the "1" of "12" is in column 14 and the "2" in column 15, so the range ends
    // at 16.
    auto numberCells = cellsOf (r, 0, 14, 16);

    EXPECT_GT (countPixelsNear (image, ifCells, keyword), 3);
    // The colour that must be absent gets a tolerance of 10 instead of 40, so that blended pixels
    // at glyph edges are less likely to be taken for it.
    EXPECT_EQ (countPixelsNear (image, ifCells, number, 10), 0);
    EXPECT_GT (countPixelsNear (image, numberCells, number), 3);
    EXPECT_EQ (countPixelsNear (image, numberCells, keyword, 10), 0);
}

TEST (TextEditorPainting, WhileTokensRebuildAllTextIsOneColour)
{
    EditorRig r ("if (x) return 12;", 600, 200);
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    const auto keyword = r.editor->getColourScheme().types[2].colour;
    // The call a token rebuild makes at its start is made by hand. No call with false follows, so
    // the editor is still in that state when it is painted.
    r.editor->threadStateChanged (true);

    auto image = paintEditor (*r.editor);
    EXPECT_EQ (countPixelsNear (image, cellsOf (r, 0, 0, 2), keyword, 10), 0);
    EXPECT_GT (countPixelsNear (image, cellsOf (r, 0, 0, 2), juce::Colour (0xFFCECECE), 30), 3);
}

TEST (TextEditorPainting, TheCaretIsDrawnAtItsColumn)
{
    // Row 0 holds blanks only, so no glyph can brighten the pixels that are checked above the
    // caret.
    EditorRig r ("      \nxyz", 600, 200);
    // With its timer stopped, the caret's blink does not move on before the image is painted.
    r.editor->getCaret().stopTimer();
    r.doc->setSelections ({ Selection (juce::Point<int> { 1, 2 }) }, false);

    auto rects = r.editor->getCaret().getCaretRectangles();
    ASSERT_EQ (rects.size(), 1);
    // The caret's left edge is expected 0.75 to the left of the character it stands before,
    // measured after the view transform.
    auto expectedX = r.doc->getCharacterBounds ({ 1, 2 }).transformedBy (r.editor->getViewTransform()).getX() - 0.75f;
    EXPECT_NEAR (rects[0].getX(), expectedX, 0.01f);

    auto image = paintEditor (*r.editor);
    auto caretArea = rects[0].getSmallestIntegerContainer().withWidth (3);
    auto caretRow = r.doc->getVerticalPosition (1, mcl::TextDocument::Metric::top);
    auto otherRow = juce::Rectangle<int> (caretArea.getX(), (int) r.doc->getVerticalPosition (0, mcl::TextDocument::Metric::top), 3, 12);
    juce::ignoreUnused (caretRow);

    // White at the blink alpha 0.6 over the dark background.
    EXPECT_GT (countPixelsNear (image, caretArea, juce::Colour (0xFFAAAAAA), 60), 5);
    EXPECT_EQ (countPixelsNear (image, otherRow, juce::Colour (0xFFAAAAAA), 30), 0);
}

TEST (TextEditorPainting, TheGutterShowsAFoldMarkerAtTheStartOfARange)
{
    EditorRig r ("function f()\n{\n\ta();\n}\nx();", 600, 200);
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    auto& gutter = r.editor->getGutter();
    const auto w = gutter.getGutterWidth();

    // The marker is looked for in the rightmost 15 pixels of the row's gutter, or in the whole
    // width if the gutter is narrower. The rows are fetched on each call, so the same lambda gives
    // current bounds after a fold.
    auto markerColumnOf = [&] (int row)
    {
        auto rows = r.doc->getRowDataIn ({ 0.0f, 0.0f, 10000.0f, 10000.0f });
        auto b = gutter.getRowBounds (rows[row]);
        auto cw = juce::jmin (b.getWidth(), 15.0f);
        return juce::Rectangle<float> (b.getRight() - cw, b.getY(), cw, b.getHeight()).getSmallestIntegerContainer();
    };

    auto image = paintEditor (*r.editor);
    // White at brightness 0.35 is a grey of about 89 in each channel; a tolerance of 30 lets each
    // channel be 10 off.
    const auto markerColour = juce::Colours::white.withBrightness (0.35f);
    EXPECT_GT (countPixelsNear (image, markerColumnOf (0), markerColour, 30), 4);
    // Row 4 is "x();", behind the closing brace in row 3, so no range starts there.
    EXPECT_EQ (countPixelsNear (image, markerColumnOf (4), markerColour, 30), 0);
    EXPECT_GT (w, 0.0f);

    // Folding fills the box (white at alpha 0.2 over the gutter) and hides the inner rows.
    r.doc->getFoldManager().toggleFoldState (0);
    auto folded = paintEditor (*r.editor);
    EXPECT_GT (countPixelsNear (folded, markerColumnOf (0), juce::Colour (0xFF595959), 12), 4);
}

TEST (TextEditorPainting, AnInactiveEditorShowsOnlyItsMessage)
{
    juce::StringArray lines;

    for (int i = 0; i < 2500; ++i)
        lines.add ("x" + juce::String (i) + " = 1;");

    EditorRig r (lines.joinIntoString ("\n"), 400, 200);
    // Declared after the rig, so these documents are destroyed before the code document they are
    // built on.
    std::vector<std::unique_ptr<mcl::TextDocument>> others;

    for (int i = 0; i < 10; ++i)
        others.push_back (std::make_unique<mcl::TextDocument> (r.code));

    // The 2500 lines together with ten more documents on the same code document make the editor
    // inactive; once the ten are gone it must be active again.
    EXPECT_TRUE (r.editor->isInactive());
    auto image = paintEditor (*r.editor);
    int messagePixels = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            messagePixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // The editor's background colour must be missing altogether: an inactive editor leaves the
    // image transparent around its message, which is why the pixels with any alpha can be counted
    // as the message.
    EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colour (0xFF282829), 2), 0);
    EXPECT_GT (messagePixels, 50);

    others.clear();
    EXPECT_FALSE (r.editor->isInactive());
}

TEST (TextEditorPainting, WrappedLinesGetALineBreakMarkPerContinuedRow)
{
    EditorRig r ("short\n" + juce::String::repeatedString ("word ", 60) + "\nend", 400, 300);
    auto& marks = r.editor->getLinebreakDisplay();
    const auto rows = r.doc->getNumVisualLines (1);
    ASSERT_GT (rows, 1);

    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    r.editor->paintEntireComponent (g, true);
    // A line on n visual lines has n - 1 continued rows and gets one mark for each. The total
    // equals the middle line's share, so the short lines around it add none.
    EXPECT_EQ (marks.getNumMarksPainted(), rows - 1);

    r.editor->setLineBreaksEnabled (false);
    EXPECT_FALSE (marks.isVisible());
    EXPECT_EQ (r.doc->getNumVisualLines (1), 1);
}

TEST (TextEditorPainting, HugeLinesAndManyLinesOpenAndPaint)
{
    // The cases are one line of 100000 characters full of unclosed brackets, with and without
    // wrapping, 100000 lines ended by a lone carriage return, and bytes outside ASCII.
    struct Case { juce::String text; bool wrap; };
    const Case cases[] = {
        { juce::String::repeatedString ("abc(", 25000), true },
        { juce::String::repeatedString ("abc(", 25000), false },
        { juce::String::repeatedString ("x = 1;\r", 100000), true },
        { juce::String::repeatedString ("\xff\xfe", 100), true },
    };

    for (auto& c : cases)
    {
        EditorRig r (c.text, 400, 300);
        r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
        r.editor->setLineBreaksEnabled (c.wrap);
        // The layout must hold one entry per line of the code document, both after loading and
        // after the edit in the last row.
        EXPECT_EQ (r.doc->getLayout().size(), r.code.getNumLines());

        juce::Image image (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (image);
        r.editor->paintEntireComponent (g, true);

        r.doc->setSelections ({ Selection (juce::Point<int> { r.doc->getNumRows() - 1, 3 }) }, false);
        r.type ("q");
        EXPECT_EQ (r.doc->getLayout().size(), r.code.getNumLines());
    }
}

TEST (TextEditorPainting, TheLastRowsOfADocumentTallerThanEightMillionPixelsArePainted)
{
    // The software renderer overflowed on a pure translation this large and drew nothing.
    EditorRig r (juce::String::repeatedString ("if\n", 30000) + "if", 2400, 600);
    r.editor->setLanguageManager (new mcl::testing::ScriptLanguage());
    r.editor->setFont (mcl::TextEditor::getEditorFont (300.0f));
    // 30001 rows of at least 300 pixels each come to 9,000,300 or more. Floats above 8,388,608 are
    // a whole unit apart, so positions down here have no fraction.
    ASSERT_GT (r.doc->getBounds().getHeight(), 9.0e6f);

    const auto lastRow = r.doc->getNumRows() - 1;
    r.doc->setSelections ({ Selection (juce::Point<int> { lastRow, 2 }) }, false);
    // The scroll follows the caret, so the caret goes to the last row first; the cells are
    // computed after that because they depend on the new transform.
    r.editor->scrollToCaret();
    ASSERT_LT (r.editor->getViewTransform().getTranslationY(), -9.0e6f);

    auto cells = cellsOf (r, lastRow, 0, 2);
    // Cells outside the view would be clipped to nothing, and the count below would then fail
    // without saying why.
    ASSERT_TRUE (r.editor->getLocalBounds().contains (cells.getCentre())) << cells.toString() << " " << r.editor->getViewTransform().getTranslationY() << " " << r.doc->getBounds().toString();

    auto image = paintEditor (*r.editor);
    EXPECT_GT (countPixelsNear (image, cells, r.editor->getColourScheme().types[2].colour), 100);
}

TEST (TextEditorPainting, LineBreakMarksScaleWithTheTransformAndVanishInANarrowStrip)
{
    juce::CodeDocument code;
    code.replaceAllContent ("one\n" + juce::String::repeatedString ("word ", 40));
    mcl::TextDocument doc (code);
    doc.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
    doc.invalidate ({});
    // The width is measured in characters of the current font, so the font has to be set before.
    // The second line's 200 characters at 30 per row need about seven rows.
    doc.setMaxLineWidth ((int) (doc.getCharacterRectangle().getWidth() * 30.0f));
    ASSERT_GT (doc.getNumVisualLines (1), 2);

    // Returns the smallest rectangle around all painted pixels, or an empty one if nothing was
    // painted. It also checks that the marks are counted in full, which holds for the 5 pixel
    // strip too, although nothing is lit there.
    auto litBounds = [&] (int width, float scale)
    {
        mcl::LinebreakDisplay display (doc);
        display.setSize (width, 400);
        display.setTransform (juce::AffineTransform::scale (scale));
        juce::Image image (juce::Image::ARGB, width, 400, true);
        {
            // The inner block ends the graphics context before the pixels are read, so that no
            // drawing is still held back.
            juce::Graphics g (image);
            display.paintEntireComponent (g, true);
        }

        juce::Rectangle<int> lit;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    lit = lit.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : lit.getUnion ({ x, y, 1, 1 });

        EXPECT_EQ (display.getNumMarksPainted(), doc.getNumVisualLines (1) - 1);
        return lit;
    };

    auto normal = litBounds (15, 1.0f);
    auto doubled = litBounds (15, 2.0f);
    ASSERT_FALSE (normal.isEmpty());
    // The lowest lit edge must move with the scale: a bottom at 90 would have to land between 176
    // and 184. The 4 pixels leave room for rounding.
    EXPECT_NEAR ((float) doubled.getBottom(), 2.0f * (float) normal.getBottom(), 4.0f);
    EXPECT_TRUE (litBounds (5, 1.0f).isEmpty());

    juce::CodeDocument shortLines;
    shortLines.replaceAllContent ("a\nb\nc");
    mcl::TextDocument plain (shortLines);
    mcl::LinebreakDisplay none (plain);
    none.setSize (15, 100);
    juce::Image image (juce::Image::ARGB, 15, 100, true);
    juce::Graphics g (image);
    none.paintEntireComponent (g, true);
    EXPECT_EQ (none.getNumMarksPainted(), 0);
}

TEST (TextEditorPainting, LineBreakMarksArePaintedForTheRowsInViewOnly)
{
    // 200 wrapped lines, of which a 300 px high editor shows a few.
    juce::String text;

    for (int i = 0; i < 200; ++i)
        text << juce::String::repeatedString ("word ", 60) << "\n";

    EditorRig r (text, 400, 300);
    auto& marks = r.editor->getLinebreakDisplay();
    // All 200 lines have the same text, so one line's number of marks stands for each of them.
    const auto perRow = r.doc->getNumVisualLines (0) - 1;
    ASSERT_GT (perRow, 0);

    paintEditor (*r.editor);
    EXPECT_GT (marks.getNumMarksPainted(), 0);
    // With 6 marks per line the limit would be 120, while walking all the lines would give 1200.
    EXPECT_LT (marks.getNumMarksPainted(), 20 * perRow) << "the rows out of view are not walked";

    // Scrolled down, the marks of the rows now in view are painted.
    r.editor->setFirstLineOnScreen (150);
    paintEditor (*r.editor);
    EXPECT_GT (marks.getNumMarksPainted(), 0);
    EXPECT_LT (marks.getNumMarksPainted(), 20 * perRow);
}

TEST (TextEditorPainting, GlyphsAreKeptForTheRowsInViewOnly)
{
    juce::String text;

    for (int i = 0; i < 2000; ++i)
        text << "var x" << i << " = " << i << "; // a line\n";

    EditorRig r (text, 800, 300);
    auto& layout = r.doc->getLayout();
    // The inverted view transform takes the editor's bounds back to document coordinates, where
    // the rows they touch can be looked up. It is evaluated anew after each scroll.
    const auto shown = [&] { return r.doc->getRowRangeIn (r.editor->getLocalBounds().toFloat().transformedBy (r.editor->getViewTransform().inverted())); };

    for (int first = 0; first < 2000; first += 40)
    {
        r.editor->setFirstLineOnScreen (first);
        paintEditor (*r.editor);
        // If rows kept their glyphs after leaving the view, the count would grow at each of the 50
        // stops and soon pass the number of rows shown.
        EXPECT_LE (layout.getNumRowsWithGlyphs(), shown().getLength()) << "scrolled to " << first;
    }

    // The rows in view have their glyphs again after a jump.
    r.editor->setFirstLineOnScreen (1000);
    paintEditor (*r.editor);
    EXPECT_GT (layout.getNumRowsWithGlyphs(), shown().getLength() / 2);
}

// Glyphs come and go with the rows in view and edits skip work for rows that keep their
// height: after scrolls, edits in and out of view, a narrower and a wider wrap and a fold, the
// editor paints what a new editor of the same text paints at the same place.
TEST (TextEditorPainting, AfterScrollsEditsAndWrapsTheViewPaintsAsANewEditorOfTheText)
{
    juce::String text;

    // Rows 3, 10, 17 and so on open a function that closes two rows later, so row 3 folds row 4
    // and row 31 is a start as well. The long lines come at multiples of 11 unless the row opens
    // or closes a function, as row 66 does.
    for (int i = 0; i < 300; ++i)
    {
        if (i % 7 == 3)
            text << "function f" << i << "() {\n";
        else if (i % 7 == 5)
            text << "}\n";
        else if (i % 11 == 0)
            text << "var long" << i << " = \"" << juce::String::repeatedString ("wrapped words ", 12) << "\";\n";
        else
            text << "var x" << i << " = " << i << "; // a line\n";
    }

    const auto makeRig = [] (const juce::String& t)
    {
        auto r = std::make_unique<EditorRig> (t, 500, 300);
        r->editor->setLanguageManager (new mcl::testing::ScriptLanguage());
        r->editor->getCaret().stopTimer();
        return r;
    };

    auto used = makeRig (text);

    // Both editors go through this right before the final paint. The scroll comes last, so that it
    // decides which rows are in view.
    const auto place = [] (EditorRig& r)
    {
        r.doc->setSelections ({ Selection (juce::Point<int> { 0, 0 }) }, false);
        r.editor->setFirstLineOnScreen (20);
    };

    place (*used);
    paintEditor (*used->editor);
    used->editor->setFirstLineOnScreen (200);
    paintEditor (*used->editor);

    // an edit far out of view, one in view, one that wraps a row near the top
    used->code.insertText (juce::CodeDocument::Position (used->code, 250, 4), "renamed_");
    used->code.insertText (juce::CodeDocument::Position (used->code, 205, 0), "// in view ");
    used->code.insertText (juce::CodeDocument::Position (used->code, 24, 4), juce::String::repeatedString ("longer ", 20));
    paintEditor (*used->editor);

    // The paint at 300 pixels makes the editor lay out its rows at the narrow wrap before the old
    // width returns; without it the two size changes could cancel out unseen.
    used->setSize (300, 300);
    used->editor->setBounds (used->getLocalBounds());
    paintEditor (*used->editor);
    used->setSize (500, 300);
    used->editor->setBounds (used->getLocalBounds());

    // a function in view folded and opened again, one above the view left folded
    used->editor->setFirstLineOnScreen (20);
    used->doc->getFoldManager().toggleFoldState (31);
    paintEditor (*used->editor);
    used->doc->getFoldManager().toggleFoldState (31);
    used->doc->getFoldManager().toggleFoldState (3);
    ASSERT_TRUE (used->doc->getFoldManager().isHidden (4)) << "the fold ranges are there";

    place (*used);
    const auto usedImage = paintEditor (*used->editor);

    auto fresh = makeRig (used->text());
    // Folds are not part of the text, so the new editor has to be given the one that was left
    // closed.
    fresh->doc->getFoldManager().toggleFoldState (3);
    place (*fresh);
    const auto freshImage = paintEditor (*fresh->editor);

    // Equal bounds make it valid to read both images with one pair of loops.
    ASSERT_EQ (usedImage.getBounds(), freshImage.getBounds());
    int differing = 0;
    juce::Point<int> first { -1, -1 };

    for (int y = 0; y < usedImage.getHeight(); ++y)
    {
        for (int x = 0; x < usedImage.getWidth(); ++x)
        {
            if (usedImage.getPixelAt (x, y) != freshImage.getPixelAt (x, y))
            {
                // Only the first differing pixel is kept for the failure message.
                if (differing++ == 0)
                    first = { x, y };
            }
        }
    }

    EXPECT_EQ (differing, 0) << "first at " << first.toString();
}
