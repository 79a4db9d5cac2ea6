/*
 * Lays out attributed strings in memory and checks where glyphs, boxes and link areas end up, then
 * draws some layouts into images and reads the pixels back. The constructor does the whole layout
 * from a string and a width, so a test can read the public members straight afterwards. Runs are
 * sorted by font: plain text goes to normalText, the code font to codeText and underlined runs to
 * linkTexts, the last two with background boxes. Expected text widths are measured with the font
 * being laid out, not hard-coded.
 */
#include "engine/markdown/MarkdownTextLayout.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

juce::Font textFont()   { return juce::Font (18.0f); }

juce::AttributedString plain (const juce::String& text)
{
    juce::AttributedString s;
    s.append (text, textFont(), juce::Colours::white);
    return s;
}

float advanceOf (const juce::String& text)
{
    return textFont().getStringWidthFloat (text);
}

TEST (MarkdownTextLayout, AWidthOfZeroLaysOutNothing)
{
    MarkdownTextLayout layout (plain ("some text"), 0.0f);

    EXPECT_EQ (layout.normalText.getNumGlyphs(), 0);
    EXPECT_FLOAT_EQ (layout.getHeight(), 0.0f);
}

TEST (MarkdownTextLayout, AWordThatNoLongerFitsStartsANewLineOneAndAHalfFontHeightsLower)
{
    // The 2 is the left margin. After "one " a single pixel is left, too little for "two", so the
    // line breaks at the space.
    const auto width = 2.0f + advanceOf ("one ") + 1.0f;
    MarkdownTextLayout layout (plain ("one two"), width);

    // Spaces count as glyphs: "one two" gives seven, and index 4 is the "t".
    ASSERT_EQ (layout.normalText.getNumGlyphs(), 7);
    const auto& first = layout.normalText.getGlyph (0);
    const auto& t = layout.normalText.getGlyph (4);

    EXPECT_FLOAT_EQ (first.getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (t.getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (t.getBaselineY() - first.getBaselineY(), 1.5f * textFont().getHeight());

    // Wide enough: one line.
    MarkdownTextLayout wide (plain ("one two"), 400.0f);
    // The first baseline is at y = 0, so the letters of the first line reach up into negative y.
    EXPECT_FLOAT_EQ (wide.normalText.getGlyph (4).getBaselineY(), 0.0f);
}

TEST (MarkdownTextLayout, ALineFeedBreaksTheLineAndIsNotDrawn)
{
    MarkdownTextLayout layout (plain ("ab\ncd"), 400.0f);

    ASSERT_EQ (layout.normalText.getNumGlyphs(), 4);
    EXPECT_GT (layout.normalText.getGlyph (2).getBaselineY(), 0.0f);
    EXPECT_FLOAT_EQ (layout.normalText.getGlyph (2).getLeft(), 2.0f);
}

TEST (MarkdownTextLayout, AWordWiderThanTheLayoutOverflowsItsLineInsteadOfBreaking)
{
    MarkdownTextLayout layout (plain ("unbreakable"), 10.0f);

    for (const auto& g : layout.normalText)
        EXPECT_FLOAT_EQ (g.getBaselineY(), 0.0f);
}

TEST (MarkdownTextLayout, EachRunStartsTwoPixelsAfterThePrevious)
{
    juce::AttributedString s;
    s.append ("a", textFont(), juce::Colours::white);
    s.append ("b", textFont().boldened(), juce::Colours::white);

    MarkdownTextLayout layout (s, 400.0f);

    ASSERT_EQ (layout.normalText.getNumGlyphs(), 2);
    EXPECT_FLOAT_EQ (layout.normalText.getGlyph (1).getLeft(), 2.0f + advanceOf ("a") + 2.0f);
}

TEST (MarkdownTextLayout, CodeAndLinksAreKeptApartWithTheirBoxes)
{
    const juce::Font code ("Consolas", 14.0f, juce::Font::plain);
    juce::AttributedString s;
    s.append ("see ", textFont(), juce::Colours::white);
    s.append ("x", code.withHeight (18.0f), juce::Colours::white);
    s.append (" and ", textFont(), juce::Colours::white);
    s.append ("a long link", textFont().withStyle (juce::Font::underlined), juce::Colours::white);

    // Narrow enough that the link wraps onto a second line.
    const auto width = 2.0f + advanceOf ("see ") + 2.0f + 12.0f + 2.0f + advanceOf (" and a long ");
    MarkdownTextLayout layout (s, width);

    ASSERT_EQ (layout.codeText.getNumGlyphs(), 1);
    const auto& x = layout.codeText.getGlyph (0);
    ASSERT_EQ (layout.codeBoxes.getNumRectangles(), 1);
    // The box extends 2 px past the text on both sides, hence the left edge at -2 and the extra
    // width of 4.
    EXPECT_FLOAT_EQ (layout.codeBoxes.getRectangle (0).getX(), x.getLeft() - 2.0f);
    EXPECT_FLOAT_EQ (layout.codeBoxes.getRectangle (0).getWidth(), x.getRight() - x.getLeft() + 4.0f);

    ASSERT_EQ (layout.linkTexts.size(), 1);
    auto link = layout.linkTexts.getReference (0);
    EXPECT_GT (link.getGlyph (link.getNumGlyphs() - 1).getBaselineY(), link.getGlyph (0).getBaselineY()) << "the link wraps";

    ASSERT_EQ (layout.hyperlinkAreas.size(), 1);
    // Character offsets into the whole string, end exclusive: "see " is 4, "x" 1 and " and " 5, so
    // the link starts at 10 and its 11 characters end at 21.
    EXPECT_EQ (layout.hyperlinkAreas[0].textRange, juce::Range<int> (10, 21));
    // A wrapped link has a single area, which must hold the first glyph on the upper line as well
    // as the last one on the lower line.
    EXPECT_TRUE (layout.hyperlinkAreas[0].area.contains (link.getGlyph (0).getBounds().getCentre()));
    EXPECT_TRUE (layout.hyperlinkAreas[0].area.contains (link.getGlyph (link.getNumGlyphs() - 1).getBounds().getCentre()));
}

TEST (MarkdownTextLayout, OffsetsMoveGlyphsBoxesAndLinkAreasAlike)
{
    juce::AttributedString s;
    s.append ("link", textFont().withStyle (juce::Font::underlined), juce::Colours::white);
    MarkdownTextLayout layout (s, 400.0f);
    const auto before = layout.hyperlinkAreas[0].area;
    const auto glyphBefore = layout.linkTexts[0].getGlyph (0).getLeft();

    layout.addXOffset (5.0f);
    layout.addYOffset (7.0f);

    EXPECT_EQ (layout.hyperlinkAreas[0].area, before.translated (5.0f, 7.0f));
    // For a link on one line, the box and the clickable area are the same rectangle, so one
    // expected value serves both.
    EXPECT_EQ (layout.linkBoxes.getRectangle (0), before.translated (5.0f, 7.0f));
    EXPECT_FLOAT_EQ (layout.linkTexts[0].getGlyph (0).getLeft(), glyphBefore + 5.0f);
}

TEST (MarkdownTextLayout, DrawingPutsTheTextColourWhereTheGlyphsAre)
{
    MarkdownTextLayout layout (plain ("HHHH HHHH"), 400.0f);
    layout.styleData.textColour = juce::Colours::red;

    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        // The Graphics goes out of scope before the pixels are read, so that pending drawing has
        // reached the image.
        juce::Graphics g (image);
        layout.drawCopyWithOffset (g, { 0.0f, 30.0f, 200.0f, 30.0f });
    }

    // The first baseline falls on the top of the target area, y = 30, and the glyphs rise from
    // there by up to the ascent. Rows more than a pixel above that must stay empty.
    int above = 0, onLine = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getRed() > 128 && image.getPixelAt (x, y).getAlpha() > 128)
                (y < 30 - (int) textFont().getAscent() - 1 ? above : onLine)++;

    EXPECT_EQ (above, 0);
    EXPECT_GT (onLine, 50);
}

TEST (MarkdownTextLayout, DrawingFillsTheCodeThenTheLinkBoxesAndPutsEachTextOverThem)
{
    // An underlined code run is a link and code at once: its code box and its link box cover
    // the same place, and the link's fill is drawn last. The 2 px margin left of a glyph is
    // box only, so it shows the fills whatever the font draws.
    const juce::Font code ("Consolas", 14.0f, juce::Font::plain);
    juce::AttributedString s;
    s.append ("W", code.withHeight (18.0f).withStyle (juce::Font::underlined), juce::Colours::white);
    s.append ("    ", textFont(), juce::Colours::white);
    s.append ("W", code.withHeight (18.0f), juce::Colours::white);

    MarkdownTextLayout layout (s, 400.0f);
    layout.styleData.codeBgColour = juce::Colour (0xff0000ff);
    layout.styleData.linkBgColour = juce::Colour (0xff00ff00);
    layout.styleData.codeColour = juce::Colour (0xffff0000);
    layout.styleData.linkColour = juce::Colour (0xffffff00);
    layout.styleData.textColour = juce::Colour (0xffff00ff);

    ASSERT_EQ (layout.linkTexts.size(), 1);
    // The underlined code run is stored with the links, so codeText holds just the second "W".
    ASSERT_EQ (layout.codeText.getNumGlyphs(), 1);

    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        layout.drawCopyWithOffset (g, { 0.0f, 30.0f, 120.0f, 30.0f });
    }

    const auto& linkGlyph = layout.linkTexts.getReference (0).getGlyph (0);
    const auto& codeGlyph = layout.codeText.getGlyph (0);
    const auto midY = 30 + (int) (linkGlyph.getBaselineY() - 0.5f * code.withHeight (18.0f).getAscent());

    // Rounding up gives the first pixel column that begins inside the 2 px margin, so its colour
    // is not blended with what lies outside the box.
    EXPECT_EQ (image.getPixelAt ((int) std::ceil (linkGlyph.getLeft() - 2.0f), midY), juce::Colour (0xff00ff00)) << "the link box over the code box";
    EXPECT_EQ (image.getPixelAt ((int) std::ceil (codeGlyph.getLeft() - 2.0f), midY), juce::Colour (0xff0000ff)) << "a plain code run has only its code box";

    int linkPixels = 0, codePixels = 0;

    for (int y = 0; y < 60; ++y)
    {
        for (int x = 0; x < 120; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Yellow link text needs high red and green, red code text needs low green, so no
            // pixel counts twice. The green and blue fills lack red and match neither test.
            linkPixels += (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 60) ? 1 : 0;
            codePixels += (c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60) ? 1 : 0;
        }
    }

    EXPECT_GT (linkPixels, 5) << "the link text is drawn over its boxes";
    EXPECT_GT (codePixels, 5) << "the code text is drawn over its box";
}

} // namespace
// Reading the run's characters by index walked its UTF-8 from the start each time, and each
// code box was compared with all before it: a paragraph of 20,000 words took about a minute.
TEST (MarkdownTextLayout, ALongParagraphOrCodeSpanLaysOutInTimeLinearInItsLength)
{
    // The words w0 to w999 repeat 20 times and make about 97,800 characters with the spaces. At 10
    // px each, a 400 px line takes about 40 of them, so the text needs over 2,000 lines.
    juce::StringArray words;

    for (int i = 0; i < 20000; ++i)
        words.add ("w" + juce::String (i % 1000));

    const auto paragraph = words.joinIntoString (" ");
    // Passed as the measuring function in place of real font metrics, so the wrapping does not
    // depend on installed fonts and their cost stays out of the timing.
    const auto tenPixels = [] (const juce::Font&, const juce::String& s) { return 10.0f * (float) s.length(); };

    juce::AttributedString code;
    code.append (paragraph, juce::Font ("Consolas", 14.0f, juce::Font::plain));

    for (const auto& text : { juce::AttributedString (paragraph), code })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const MarkdownTextLayout layout (text, 400.0f, tenPixels);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
        EXPECT_GT (layout.getHeight(), 1000.0f);
    }
}

} // namespace orvo
