/*
 * Checks how the renderer breaks text into lines, how high the result is, when a layout is reused,
 * how its work grows and where it draws. The layout tests pass in a width function of 10 pixels a
 * character, which makes the line breaks independent of the fonts and lets the measuring be
 * counted. The expected height is the number of lines times lineHeight(). The width function
 * points back to its measuring object, so that object is declared before the renderer and outlives
 * it.
 */
#include "tools/docs/MarkdownRenderer.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Every character 10 pixels wide, and a count of the measurements. */
struct TenPixelsACharacter
{
    MarkdownParser::StringWidthFunction function()
    {
        // The font is ignored, so a change of style alters the line height but not the line
        // breaks.
        return [this] (const juce::Font&, const juce::String& s)
        {
            ++numCalls;
            return 10.0f * (float) s.length();
        };
    }

    int numCalls = 0;
};

/** Every character 10 pixels wide, adding up how many characters it was given. */
struct CharactersMeasured
{
    MarkdownParser::StringWidthFunction function()
    {
        // Adds up characters, not calls: measuring each word together with the line before it
        // would take no more calls, but far more characters.
        return [this] (const juce::Font&, const juce::String& s)
        {
            const auto n = s.length();
            total += (juce::int64) n;
            return 10.0f * (float) n;
        };
    }

    juce::int64 total = 0;
};

// The height of one line, blank ones included; a font size of 20 gives 30 pixels.
float lineHeight (const MarkdownRenderer& r)
{
    return r.getStyleData().fontSize * MarkdownRenderer::lineHeightFactor;
}

//==============================================================================
TEST (MarkdownRenderer, WordsWrapAtTheWidthAsTheWidthFunctionMeasuresThem)
{
    struct Case { const char* text; float width; const char* lines; };
    // "aaa bbb" is 7 characters or 70 pixels and fits into 75, while all three words need 110. At
    // a width of exactly 110 they stay on one line. A paragraph break gives an empty line, seen as
    // "||", and the two spaces in "two  three" become one.
    const Case cases[] = {
        { "aaa bbb ccc", 75.0f, "aaa bbb|ccc" },
        { "aaa bbb ccc", 110.0f, "aaa bbb ccc" },
        { "aaa bbb ccc", 0.0f, "aaa|bbb|ccc" },
        // A word wider than the width still takes a line of its own.
        { "aaaaaaaaaa b", 30.0f, "aaaaaaaaaa|b" },
        { "one\n\ntwo  three", 200.0f, "one||two three" },
        { "ends with a break\n", 500.0f, "ends with a break" },
        { "", 100.0f, "" },
    };

    for (const auto& c : cases)
    {
        TenPixelsACharacter measure;
        MarkdownRenderer renderer ("", measure.function());
        renderer.setNewText (c.text);

        const auto height = renderer.getHeightForWidth (c.width);
        const auto& lines = renderer.getLaidOutLines();

        EXPECT_EQ (lines.joinIntoString ("|"), c.lines) << c.text << " at " << c.width;
        EXPECT_FLOAT_EQ (height, (float) lines.size() * lineHeight (renderer)) << c.text;
    }

    // The same for a renderer that was never given a text.
    MarkdownRenderer empty ("");
    EXPECT_EQ (empty.getHeightForWidth (100.0f), 0.0f);
    EXPECT_TRUE (empty.getLaidOutLines().isEmpty());
}

TEST (MarkdownRenderer, TheLayoutIsKeptForItsWidthUntilTheTextOrStyleChanges)
{
    TenPixelsACharacter measure;
    MarkdownRenderer renderer ("", measure.function());
    renderer.setNewText ("some words to lay out");

    const auto first = renderer.getHeightForWidth (100.0f);
    const auto callsAfterFirst = measure.numCalls;
    EXPECT_GT (callsAfterFirst, 0);

    EXPECT_EQ (renderer.getHeightForWidth (100.0f), first);
    // An unchanged count shows that the second call did not lay the text out again.
    EXPECT_EQ (measure.numCalls, callsAfterFirst);

    // The second argument forces a new layout although the width is the same.
    renderer.getHeightForWidth (100.0f, true);
    EXPECT_GT (measure.numCalls, callsAfterFirst);

    renderer.setNewText ("one");
    // The old text takes two lines at this width, "some words" and "to lay out" with 100 pixels
    // each, so a layout kept by mistake would give twice this height.
    EXPECT_FLOAT_EQ (renderer.getHeightForWidth (100.0f), lineHeight (renderer));

    auto style = renderer.getStyleData();
    style.fontSize = 40.0f;
    renderer.setStyleData (style);
    EXPECT_FLOAT_EQ (renderer.getHeightForWidth (100.0f), 40.0f * MarkdownRenderer::lineHeightFactor);
}

// Every word measured with the whole line before it made the layout's work grow with the
// square of a paragraph's length: a long text froze the interface that laid it out.
TEST (MarkdownRenderer, TheLayoutWorkGrowsWithTheTextLengthNotItsSquare)
{
    juce::StringArray words;

    // The words have 2 to 4 characters, which makes each paragraph 244499 characters long.
    for (int i = 0; i < 50000; ++i)
        words.add ("w" + juce::String (i % 1000));

    const auto paragraph = words.joinIntoString (" ");
    const auto text = paragraph + "\n\n" + paragraph;

    // A numLines of -1 leaves the number of lines unchecked. At width 0 each of the 2 * 50000
    // words has its own line, and the blank line between the paragraphs adds one.
    struct Case { float width; int numLines; };
    const Case cases[] = {
        { 1.0e9f, 3 },      // each paragraph on one line
        { 200.0f, -1 },     // many short lines
        { 0.0f, 2 * 50000 + 1 },
    };

    for (const auto& c : cases)
    {
        CharactersMeasured measure;
        MarkdownRenderer renderer ("", measure.function());
        renderer.setNewText (text);
        renderer.getHeightForWidth (c.width);

        // The text has 489000 characters, so at most 1467000 may be measured. Measuring each word
        // with the whole line before it would take billions at the greatest width.
        EXPECT_LE (measure.total, 3 * (juce::int64) text.length()) << "at width " << c.width;

        if (c.numLines > 0)
            EXPECT_EQ (renderer.getLaidOutLines().size(), c.numLines) << "at width " << c.width;
    }

    // The same with the fonts' own measurement, against a bound a loaded machine keeps.
    MarkdownRenderer renderer ("");
    renderer.setNewText (text);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The greatest width puts a whole paragraph on one line, which is the costliest case for work
    // that grows with the line's length.
    const auto height = renderer.getHeightForWidth (1.0e9f);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_FLOAT_EQ (height, 3.0f * lineHeight (renderer));
    EXPECT_EQ (renderer.getLaidOutLines()[0], paragraph);
    EXPECT_LT (elapsed, 20000.0) << "milliseconds for " << text.length() << " characters";
}

TEST (MarkdownRenderer, DrawingPutsTheTextColourOnlyWhereTheLinesAre)
{
    MarkdownRenderer renderer ("");
    auto style = renderer.getStyleData();
    style.textColour = juce::Colours::red;
    style.fontSize = 20.0f;
    renderer.setStyleData (style);
    renderer.setNewText ("HHHHHHHH");

    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        // The block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        renderer.draw (g, { 10.0f, 10.0f, 180.0f, 80.0f });
    }

    // One line: 30 pixels high from y = 10.
    const auto redPixelsInRows = [&] (int y0, int y1)
    {
        // Counts the rows from y0 up to but not including y1. Faint pixels at the edges of the
        // letters are left out by the two limits.
        int count = 0;

        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 128 && image.getPixelAt (x, y).getAlpha() > 128)
                    ++count;

        return count;
    };

    EXPECT_GT (redPixelsInRows (10, 40), 50);
    EXPECT_EQ (redPixelsInRows (0, 10), 0);
    EXPECT_EQ (redPixelsInRows (40, 100), 0);

    // No width, no drawing.
    juce::Image empty (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (empty);
        renderer.draw (g, { 0.0f, 0.0f, 0.0f, 50.0f });
    }

    // The text is still set and still red, so a single pixel that isn't transparent would show
    // that something was drawn.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0);
}

} // namespace
} // namespace orvo
