/*
 * Parses short markdown texts, measures the elements they give, draws them into in-memory pictures
 * and compares the pixels with places worked out from margins, insets and font size. A typical
 * test sets the style and the image provider first, then the text, then measures at a width, and
 * draws or searches last, since link areas, search boxes and drawing all rest on that measurement.
 * Strong, distinct colours tell which part of an element drew a pixel, and providers with solid
 * pictures stand in for image files. Search boxes and link areas count from the element's own
 * corner, so tests that draw a band further down have to add its offset before they compare.
 */
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/ViewportWithScrollCallback.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using Parser = MarkdownParser;

// Holds a parser whose text, headline and background colours are pure red, blue and black. They
// lie a full 255 apart in at least one channel, so rowsWith with its tolerance of 60 can't take
// one for another.
struct Document
{
    explicit Document (const juce::String& text)
    {
        // This is a copy, so the colours count only once it is handed back with setStyleData. That
        // happens before setNewText, so the text is parsed with the new style.
        auto style = parser.getStyleData();
        style.textColour = juce::Colours::red;
        style.headlineColour = juce::Colours::blue;
        style.bgColour = juce::Colours::black;
        parser.setStyleData (style);
        parser.setNewText (text);
    }

    // The element comes from this parser's list and the index is not checked, so the reference
    // must not outlive the Document. A temporary such as Document (text).element
    // (0).getHeightForWidth (w) works because the temporary lives to the end of the full
    // expression.
    Parser::Element& element (int index)        { return *parser.getElements()[index]; }

    /** Paints one element into a picture, its band starting at y = 10. */
    juce::Image paint (int index, int width = 300, int height = 300)
    {
        // The picture starts out cleared to transparent, which lets the tests read an alpha of 0
        // as "nothing was drawn here".
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The band reaches to the picture's bottom and is not the measured height: a 300 px
        // picture gives a band of 290. Tests that need the exact band, for a headline's underline
        // or a quote's box, measure and draw it themselves.
        element (index).draw (g, { 0.0f, 10.0f, (float) width, (float) height - 10.0f });
        return image;
    }

    Parser parser { {} };
};

/** The rows [top, bottom) of the picture that hold pixels close to the colour. */
juce::Range<int> rowsWith (const juce::Image& image, juce::Colour colour)
{
    // Row 0 is a valid result, so -1 stands for "no row found yet".
    int top = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // getPixelAt gives the colour with the alpha divided out again, so a half-covered edge
            // pixel of red text still reads as red with an alpha near 128 and counts. Faint shades
            // such as grey at 20 % (alpha 51) fail the alpha test.
            if (p.getAlpha() > 100 && std::abs (p.getRed() - colour.getRed()) < 60
                && std::abs (p.getGreen() - colour.getGreen()) < 60 && std::abs (p.getBlue() - colour.getBlue()) < 60)
            {
                if (top < 0)
                    top = y;

                // The end is exclusive: matches in rows 5 and 7 give [5, 8), and the row between
                // them counts as held although it has no match.
                bottom = y + 1;
                // One match settles the row. The break leaves the loop over x, and the search goes
                // on with the next row.
                break;
            }
        }
    }

    // Without a match the range is the empty one, so callers test isEmpty() before they trust its
    // start or end.
    return top < 0 ? juce::Range<int>() : juce::Range<int> (top, bottom);
}

TEST (MarkdownElements, TextFillsItsMeasuredBandAndWrapsToMoreLinesWhenNarrower)
{
    Document d ("Some words that will wrap onto several lines when the width is small");
    auto& block = d.element (0);

    // Any fixed room is part of both heights, so being more than twice as high can come only from
    // added lines, not from the margins.
    const auto wide = block.getHeightForWidth (2000.0f);
    const auto narrow = block.getHeightForWidth (150.0f);
    EXPECT_GT (narrow, wide * 2.0f);

    // The band drawn into runs down to row 400 whatever the measurement said, so text that goes on
    // past its measured height shows up and fails the last check.
    const auto image = d.paint (0, 150, 400);
    const auto red = rowsWith (image, juce::Colours::red);

    ASSERT_FALSE (red.isEmpty());
    // The first baseline lies the inset and the top margin below the band's top, so the
    // tallest glyphs reach up to about that top.
    EXPECT_GE (red.getStart(), 10);
    EXPECT_LE (red.getStart(), 10 + (int) (Parser::TextBlock::inset + block.getTopMargin()));
    // Rounding up grants the row that the height covers in part: a height of 60.4 allows ink up to
    // row 70, an exclusive end of 71.
    EXPECT_LE (red.getEnd(), 10 + (int) std::ceil (narrow));
}

TEST (MarkdownElements, AMeasurementIsKeptForItsWidthUntilForced)
{
    int calls = 0;
    // The parser measures text through this function, so counting its calls shows whether a
    // measurement was really made. It holds a reference to calls, which is declared before the
    // parser and therefore outlives it.
    Parser parser ("x", [&calls] (const juce::Font& f, const juce::String& s) { ++calls; return f.getStringWidthFloat (s); });
    parser.setNewText ("one two three");
    auto& block = *parser.getElements()[0];

    const auto h = block.getHeightForWidthCached (100.0f);
    const auto afterFirst = calls;
    // Proves that the counter is connected. Without this, the check for an unchanged count below
    // would pass even if the function were not used at all.
    EXPECT_GT (afterFirst, 0);

    EXPECT_EQ (block.getHeightForWidthCached (100.0f), h);
    EXPECT_EQ (calls, afterFirst);

    // The width is the same as before, so only the force flag can cause new calls. The height
    // itself does not matter here.
    block.getHeightForWidthCached (100.0f, true);
    EXPECT_GT (calls, afterFirst);
}

TEST (MarkdownElements, EachKindHasItsTopMarginAndTextToCopy)
{
    struct Case { const char* text; float topMargin; const char* copied; };

    // Each text must parse to exactly one element of its kind. The quote's margin is the one that
    // follows the font size: 18 / 17 * 12 is about 12.7, the same product of font size / 17 and
    // intensity that the quote's own test computes.
    const Case cases[] = {
        { "plain",                    10.0f, "plain" },
        { "- a\n- b",                 10.0f, "- a\n- b\n" },
        { "1. a\n2. b",               10.0f, "1. a\n2. b\n" },
        { "> note",                   18.0f / 17.0f * 12.0f, "note" },
        { "***",                      10.0f, "" },
        { "```\ncode\n```",           30.0f, "code" },
        { "| a |\n|-|\n| 1 |",        10.0f, "Table" },
        { "$[Go](/go)",               20.0f, "Go" },
        { "![alt](/a.png)",           30.0f, "alt" },
    };

    for (const auto& c : cases)
    {
        Document d (c.text);
        // Guards the element (0) calls below, and names the parse error when a text gives no
        // element or several.
        ASSERT_EQ (d.parser.getElements().size(), 1) << c.text << ": " << d.parser.getParseResult().getErrorMessage();
        EXPECT_FLOAT_EQ (d.element (0).getTopMargin(), c.topMargin) << c.text;
        EXPECT_EQ (d.element (0).getTextToCopy(), juce::String (c.copied)) << c.text;
    }
}

TEST (MarkdownElements, MeasuringGivesEachLinkTheAreaOfItsTextBelowTheTopMargin)
{
    Document d ("before [target](/page) after");
    auto& block = d.element (0);
    // The height is not needed: the call is made because measuring is what fills in the link
    // areas. 1000 px leave room for the sentence on one line, so the link stands to the right of
    // "before".
    block.getHeightForWidth (1000.0f);

    const auto& link = block.getHyperLinks().getReference (0);
    ASSERT_FALSE (link.area.isEmpty());
    EXPECT_GE (link.area.getY(), block.getTopMargin());
    EXPECT_GT (link.area.getX(), 20.0f) << "after the word before it";

    Document list ("- one\n- [two](/two)");
    auto& items = list.element (0);
    // A list places the links of its items itself, so it has to be measured as well before its
    // areas can be read.
    items.getHeightForWidth (1000.0f);
    ASSERT_EQ (items.getHyperLinks().size(), 1);
    EXPECT_GT (items.getHyperLinks()[0].area.getY(), 10.0f + 18.0f) << "the second item lies below the first";
}

TEST (MarkdownElements, AHeadlineIsDrawnInTheHeadlineColour)
{
    // Plain words, code and links alike: none in the text, code or link colour.
    for (auto* text : { "# Title", "# `code`", "# [link](/x)" })
    {
        Document d (text);
        const auto image = d.paint (0);
        const auto& style = d.parser.getStyleData();

        EXPECT_FALSE (rowsWith (image, juce::Colours::blue).isEmpty()) << text;
        EXPECT_TRUE (rowsWith (image, juce::Colours::red).isEmpty()) << text;
        // Link and code colours are still the style's defaults, as Document changes just text,
        // headline and background. The two checks work only while these defaults differ from blue
        // by 60 or more in some channel.
        EXPECT_TRUE (rowsWith (image, style.linkColour).isEmpty()) << text;
        EXPECT_TRUE (rowsWith (image, style.codeColour).isEmpty()) << text;
    }
}

/** Paints the headline that is the document's first element into its own band at y = 10. */
juce::Image paintHeadline (Document& d, float& lineY)
{
    // The cast to a reference throws when the first element is of another kind, so a wrong
    // document fails the test instead of giving a misleading picture.
    auto& h = dynamic_cast<Parser::Headline&> (d.element (0));
    const auto height = h.getHeightForWidthCached (300.0f);
    // The underline sits at the upper edge of the bottom margin. For a height of 50 and a bottom
    // margin of 10 it lies at 10 + 50 - 10 = 50 in the picture.
    lineY = 10.0f + height - h.getBottomMargin();

    juce::Image image (juce::Image::ARGB, 300, 300, true);
    juce::Graphics g (image);
    h.draw (g, { 0.0f, 10.0f, 300.0f, height });
    return image;
}

bool isUnderline (juce::Colour c)
{
    // The line is grey 128 at 20 %, and 0.2 * 255 = 51. Pixels are stored multiplied by their
    // alpha: 128 * 51 / 255 is 25.6, kept as 25 or 26, which reads back as 125 or 130. That loss
    // is what the tolerance on red allows for.
    return std::abs (c.getAlpha() - 51) < 4 && std::abs (c.getRed() - 128) < 4 && c.getRed() == c.getBlue();
}

TEST (MarkdownElements, HeadlinesOfTheThreeUpperLevelsAreUnderlinedAboveTheirBottomMargin)
{
    struct Case { const char* text; bool underlined; };
    const Case cases[] = { { "# T", true }, { "## T", true }, { "### T", true }, { "#### T", false } };

    for (const auto& c : cases)
    {
        Document d (c.text);
        float lineY = 0.0f;
        const auto image = paintHeadline (d, lineY);
        // The fraction is dropped to get the row of pixels that holds the line: 52.7 gives row 52.
        const auto y = (int) lineY;

        // Columns 0 and 299 are the first and last of the picture, so together they show that the
        // line spans the full width when there is no icon.
        EXPECT_EQ (isUnderline (image.getPixelAt (0, y)), c.underlined) << c.text;
        EXPECT_EQ (isUnderline (image.getPixelAt (299, y)), c.underlined) << c.text;
        // Column 250 is far right of the single letter, so only a line could leave ink there.
        // Empty rows above and below show that the line is one pixel thick.
        EXPECT_EQ (image.getPixelAt (250, y - 1).getAlpha(), 0) << c.text << ": one line";
        EXPECT_EQ (image.getPixelAt (250, y + 1).getAlpha(), 0) << c.text << ": one line";
    }
}

TEST (MarkdownElements, ARuleIsOneLineInTheTableLineColourBelowItsTop)
{
    Document d ("___");
    ASSERT_NE (dynamic_cast<Parser::HorizontalRuler*> (&d.element (0)), nullptr);
    const auto image = d.paint (0);
    const auto line = d.parser.getStyleData().tableLineColour;

    // Within the rounding of a translucent colour over nothing.
    const auto near = [&line] (juce::Colour p)
    {
        // The alpha survives storage unchanged and can be compared exactly, while the colour loses
        // precision through the multiplied form and gets a tolerance. Equal channels make sure the
        // pixel is a pure grey.
        return p.getAlpha() == line.getAlpha() && std::abs (p.getRed() - line.getRed()) < 8
            && p.getRed() == p.getGreen() && p.getGreen() == p.getBlue();
    };

    // The band starts at row 10 and the line is expected one row further down. Rows 10 and 12 must
    // stay empty, which fixes both its place and its thickness.
    EXPECT_TRUE (near (image.getPixelAt (0, 11)));
    EXPECT_TRUE (near (image.getPixelAt (299, 11)));
    EXPECT_EQ (image.getPixelAt (150, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 12).getAlpha(), 0);
}

TEST (MarkdownElements, ListItemsStackWithAGapAndAMarkBeforeEach)
{
    struct Case { const char* one; const char* three; };
    const Case cases[] = { { "- one", "- one\n- two\n- three" }, { "1. one", "1. one\n2. two\n3. three" } };

    for (const auto& c : cases)
    {
        Document d (c.three);
        auto& list = d.element (0);
        // A list with a single item gives the height of one item without repeating the layout's
        // own arithmetic here.
        const auto one = Document (c.one).element (0).getHeightForWidth (300.0f);

        // Each item has the gap above it; the inset frames them all.
        constexpr auto inset = Parser::BulletPointList::inset, gap = Parser::BulletPointList::lineGap;
        // A list of n items is 2 * inset + n * (gap + item) high, and this solves it for n = 1.
        // With an inset of 4, a gap of 6 and a single list 34 px high, the item takes 20, and
        // three items should take 8 + 3 * 26 = 86.
        const auto item = one - 2.0f * inset - gap;
        EXPECT_NEAR (list.getHeightForWidth (300.0f), 2.0f * inset + 3.0f * (gap + item), 3.0f) << c.three;

        // Marks sit left of the text's indent, one per item.
        const auto image = d.paint (0);
        // The column where the text begins, so that the columns before it hold just the marks. A
        // font size of 18 gives 21.6, cut to 21.
        const auto indent = (int) (1.2f * d.parser.getStyleData().fontSize);
        int markRows = 0;
        bool inMark = false;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            bool any = false;

            for (int x = 0; x < indent; ++x)
                any = any || image.getPixelAt (x, y).getAlpha() > 60;

            // A mark is counted where a row with ink follows one without, so an unbroken run of
            // rows counts once. Ink in rows 20-25, 50-55 and 80-85 makes three marks.
            if (any && ! inMark)
                ++markRows;

            inMark = any;
        }

        EXPECT_EQ (markRows, 3) << c.three;
    }
}

TEST (MarkdownElements, AQuoteIsAGreyBoxWithADarkerBarAndTwoBordersOfRoomBelow)
{
    Document d ("> quoted words");
    auto& quote = d.element (0);
    // The quote's measures are scaled by the font size over 17: u is 1 at 17 px and about 1.06 at
    // 18 px.
    const auto u = d.parser.getStyleData().fontSize / 17.0f;
    const auto b = u * Parser::Comment::intensity;
    const auto height = quote.getHeightForWidthCached (300.0f);

    EXPECT_FLOAT_EQ (quote.getTopMargin(), b);

    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        quote.draw (g, { 0.0f, 10.0f, 300.0f, height });
    }

    // Two borders of the measured height stay free below the box. With b at 12.7 and a height of
    // 60 the box is 34.6 px high and ends in row 44.
    const auto boxBottom = 10 + (int) (height - 2.0f * b);
    // Row 12 lies two rows into the box and above the text, which starts a border in. Column 290
    // meets the box alone and column 1 the bar on top of it.
    const auto box = image.getPixelAt (290, 12), bar = image.getPixelAt (1, 12);

    EXPECT_NEAR (box.getAlpha(), 51, 3) << "grey at 20 %";
    // Two layers at 20 % leave 0.8 * 0.8 = 0.64 of the ground visible, so the alpha is 0.36 * 255,
    // about 92.
    EXPECT_NEAR (bar.getAlpha(), 92, 4) << "the same grey twice";
    // The bar is 3 * u wide, about 3.2 px at a font size of 18, so column 4 is the first one fully
    // past it and shows the plain box again.
    EXPECT_EQ (image.getPixelAt ((int) (3.0f * u) + 1, 12).getAlpha(), box.getAlpha());
    // The row before the box's end is still grey and the one after it is empty. The row boxBottom
    // itself goes unchecked, because a fractional height covers it in part.
    EXPECT_NEAR (image.getPixelAt (290, boxBottom - 1).getAlpha(), 51, 3);
    EXPECT_EQ (image.getPixelAt (290, boxBottom + 1).getAlpha(), 0);

    // The text starts a border in from the box's corner.
    const auto red = rowsWith (image, juce::Colours::red);
    ASSERT_FALSE (red.isEmpty());
    EXPECT_GE (red.getStart(), 10 + (int) b - 1);
    EXPECT_LE (red.getEnd(), boxBottom + 1);
}

/** The rows [top, bottom) of the colour's pixels in the columns [x0, x1). */
juce::Range<int> rowsWithIn (const juce::Image& image, juce::Colour colour, int x0, int x1)
{
    // The clip starts at row 0, so the rows found are also rows of the whole picture. Columns
    // would have to be moved by x0.
    return rowsWith (image.getClippedImage ({ x0, 0, x1 - x0, image.getHeight() }), colour);
}

TEST (MarkdownElements, EachKindPutsItsFirstBaselineWhereItsOffsetsSay)
{
    // Words without descenders end on their baseline; each band is drawn from y = 10.
    const auto fontSize = MarkdownStyleData().fontSize;
    // Binding a reference to a member of a temporary keeps the whole temporary alive for the rest
    // of the scope, so the sizes can be read in the table below.
    const auto& sizes = MarkdownStyleData().headlineFontSize;
    const auto b = fontSize / 17.0f * Parser::Comment::intensity;
    constexpr auto listTop = Parser::BulletPointList::inset + Parser::BulletPointList::lineGap;

    struct Case { const char* text; float baseline; juce::Colour colour; };
    // Baselines count from the top of the band. A headline's is its size factor times the font
    // size with no inset added, a list's is inset plus gap, and a quote's lies two borders down.
    const Case cases[] = {
        { "mum nun",      Parser::TextBlock::inset + 10.0f, juce::Colours::red },
        { "# mum nun",    sizes[0] * fontSize, juce::Colours::blue },
        { "## mum nun",   sizes[1] * fontSize, juce::Colours::blue },
        { "### mum nun",  sizes[2] * fontSize, juce::Colours::blue },
        { "#### mum nun", sizes[3] * fontSize, juce::Colours::blue },
        { "- mum nun",    listTop, juce::Colours::red },
        { "1. mum nun",   listTop, juce::Colours::red },
        { "> mum nun",    2.0f * b, juce::Colours::red },
    };

    for (const auto& c : cases)
    {
        Document d (c.text);
        d.element (0).getHeightForWidthCached (300.0f);
        const auto image = d.paint (0);

        // Right of the list marks; the quote's text starts a border in.
        const auto ink = rowsWithIn (image, c.colour, (int) (1.2f * fontSize) + 1, 300);
        ASSERT_FALSE (ink.isEmpty()) << c.text;
        // The end of the ink is exclusive, so for letters without descenders it equals the
        // baseline. The tolerance covers smoothed edges and fractional positions.
        EXPECT_NEAR ((float) ink.getEnd(), 10.0f + c.baseline, 1.5f) << c.text;
    }
}

TEST (MarkdownElements, ListMarksStandOnTheFirstLineOfTheirItems)
{
    const auto fontSize = MarkdownStyleData().fontSize;

    for (const auto* text : { "- mum\n- nun", "1. mum\n2. nun" })
    {
        Document d (text);
        auto& list = d.element (0);
        // The text before the line break is a list of just the first item. Both items are a single
        // short word, so its height serves for the second row too.
        const auto one = Document (juce::String (text).upToFirstOccurrenceOf ("\n", false, false)).element (0).getHeightForWidth (300.0f);
        list.getHeightForWidthCached (300.0f);
        const auto image = d.paint (0);

        // The second item's baseline is one item's height and a gap below the first's.
        constexpr auto inset = Parser::BulletPointList::inset, gap = Parser::BulletPointList::lineGap;
        const auto rowHeight = one - 2.0f * inset - gap;
        // The second baseline follows from the first by one row height and one gap. With an inset
        // of 4, a gap of 6 and a row height of 20 they are 20 and 46.
        const float baselines[] = { 10.0f + inset + gap, 10.0f + inset + gap + rowHeight + gap };
        const auto indent = (int) (1.2f * fontSize);

        for (int row = 0; row < 2; ++row)
        {
            // Cuts out one item's line, from 1.5 font sizes above its baseline to about 3 px
            // below. For a baseline of 40 and a font size of 18 these are rows 13 to 42.
            const juce::Rectangle<int> line (0, (int) (baselines[row] - 1.5f * fontSize), 300, (int) (1.5f * fontSize) + 3);
            // Rows in a clipped picture count from the clip's top, so line.getY() is added back in
            // the checks below. This holds while the line begins inside the picture, because a
            // clip is cut to the picture's bounds.
            const auto words = rowsWith (image.getClippedImage (line.withLeft (indent + 1)), juce::Colours::red);
            const auto mark = rowsWith (image.getClippedImage (line.withWidth (indent)), juce::Colours::red);

            ASSERT_FALSE (words.isEmpty()) << text << " " << row;
            ASSERT_FALSE (mark.isEmpty()) << text << " " << row;
            EXPECT_NEAR ((float) (line.getY() + words.getEnd()), baselines[row], 1.5f) << text << " " << row;

            // Between the line's top and its baseline, as a mark of that line.
            EXPECT_GE ((float) (line.getY() + mark.getStart()), baselines[row] - fontSize) << text << " " << row;
            EXPECT_LE ((float) (line.getY() + mark.getEnd()), baselines[row] + 1.5f) << text << " " << row;
        }
    }
}

TEST (MarkdownElements, ASelectedElementIsShadedBehindItsBand)
{
    Document d ("text");
    auto& block = d.element (0);
    // The flag is read when the element draws, so it can be set at any time before draw and needs
    // no new text.
    block.selected = true;

    // Drawn into its measured band, as the renderer gives it.
    const auto height = block.getHeightForWidthCached (300.0f);
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        block.draw (g, { 0.0f, 10.0f, 300.0f, height });
    }

    const auto corner = image.getPixelAt (150, 12);
    EXPECT_GT (corner.getAlpha(), 0) << "white at 5% over nothing";
    // Eight rows past the end of the band is further than the shade reaches: it goes 6 px beyond
    // the text's area, as the test with the 4 px band shows.
    EXPECT_EQ (image.getPixelAt (150, 10 + (int) std::ceil (height) + 8).getAlpha(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (MarkdownTable, ColumnsShareTheWidthByTheirDashesAndFixedColumnsKeepTheirPixels)
{
    struct Case { const char* widthLine; float width; const char* columns; };

    // Dashes are weights: 2 and 6 of 8 dashes at 400 px give 100 and 300. A number before the
    // colon is a width in pixels. Columns with dashes share the full width and not what the fixed
    // ones leave, so beside a fixed 100 the other column still gets 400 and the table ends at 500.
    const Case cases[] = {
        { "|---|---|",          300.0f, "0-150,150-300" },
        { "|--|------|",        400.0f, "0-100,100-400" },
        { "|100:--|---|",       400.0f, "0-100,100-500" },
        { "|200:--|100:--|",    300.0f, "0-200,200-300" },
    };

    for (const auto& c : cases)
    {
        MarkdownParser parser ({});
        parser.setNewText ("| h | h |\n" + juce::String (c.widthLine) + "\n| a | b |");
        auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
        // The cast gives null when the text did not become a table, and the message then carries
        // the parser's reason along with the separator line.
        ASSERT_NE (table, nullptr) << c.widthLine << ": " << parser.getParseResult().getErrorMessage();

        juce::StringArray columns;

        for (const auto& r : table->getColumns (c.width))
            columns.add (juce::String (r.getStart()) + "-" + juce::String (r.getEnd()));

        EXPECT_EQ (columns.joinIntoString (","), juce::String (c.columns)) << c.widthLine;
    }
}

TEST (MarkdownTable, AFixedWidthNearTheIntegerLimitStaysFixed)
{
    // The pixel number is added to the fixed-width mark: near the limit the sum must not wrap
    // round into a negative, relative width that would empty every column.
    MarkdownParser parser ({});
    // The number is 647 below 2147483647, the largest 32 bit signed integer, so adding a mark
    // greater than 647 no longer fits into one.
    parser.setNewText ("| h | h |\n|---|2147483000:--|\n| a | b |");
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
    ASSERT_NE (table, nullptr) << parser.getParseResult().getErrorMessage();

    const auto columns = table->getColumns (300.0f);
    ASSERT_EQ (columns.size(), 2);
    // The column with dashes keeps the full 300 px, however large its fixed neighbour is.
    EXPECT_FLOAT_EQ (columns[0].getLength(), 300.0f);
    // A bound is used and no exact value, as neighbouring floats just below 2^31 lie 128 apart.
    EXPECT_GT (columns[1].getLength(), 2.0e9f);
}

TEST (MarkdownTable, ACellWithOnlyAPictureShowsItAndIsAsHighAsIt)
{
    struct SolidPicture  : public MarkdownParser::ImageProvider
    {
        using ImageProvider::ImageProvider;
        int getPriority() const override   { return 5; }
        juce::Identifier getId() const override   { return "SolidPicture"; }

        // The link and the width are ignored: any picture in the text becomes the same solid 40 by
        // 30 one.
        juce::Image getImage (const MarkdownLink&, float) override
        {
            juce::Image image (juce::Image::ARGB, 40, 30, true);
            image.clear (image.getBounds(), juce::Colours::lime);
            return image;
        }
    };

    MarkdownParser parser ({});
    auto style = parser.getStyleData();
    // Background, header and lines are all black, so a lime pixel can come from nowhere but the
    // picture.
    style.tableBgColour = juce::Colours::black;
    style.tableHeaderBgColour = juce::Colours::black;
    style.tableLineColour = juce::Colours::black;
    parser.setStyleData (style);
    parser.setImageProvider (new SolidPicture (&parser));
    parser.setNewText ("| a | b |\n|---|---|\n| ![p](/p.png) | text |");

    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
    ASSERT_NE (table, nullptr);

    // Measuring gives the rows their height and place, so it comes before both are read.
    table->getHeightForWidthCached (300.0f);
    ASSERT_EQ (table->getRows().size(), 1);
    const auto& row = table->getRows()[0];
    // The row must hold the picture's 30 px and a cell margin above and below it, although the
    // text cell beside it needs less.
    EXPECT_GE (row.height, 30.0f + 2.0f * MarkdownParser::MarkdownTable::cellMargin);

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        table->draw (g, { 0.0f, 0.0f, 300.0f, 200.0f });
    }

    // The picture sits centred in its cell of the first column.
    const auto centre = juce::Point<int> (75, (int) (row.y + row.height * 0.5f));
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::lime);
    EXPECT_NE (image.getPixelAt (225, centre.y), juce::Colours::lime);
}

TEST (MarkdownTable, RowsStackBelowTheHeaderAndTheTextSitsInsideItsCells)
{
    MarkdownParser parser ({});
    auto style = parser.getStyleData();
    style.textColour = juce::Colours::red;
    // With backgrounds and lines transparent, the text is all that is left to see, and its red
    // pixels can be counted.
    style.tableBgColour = juce::Colours::transparentBlack;
    style.tableHeaderBgColour = juce::Colours::transparentBlack;
    style.tableLineColour = juce::Colours::transparentBlack;
    parser.setStyleData (style);
    parser.setNewText ("| a | b |\n|---|---|\n| HHH | [x](/x) |\n| HHH | HHH |");

    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
    ASSERT_NE (table, nullptr);

    const auto height = table->getHeightForWidthCached (300.0f);
    const auto& rows = table->getRows();
    ASSERT_EQ (rows.size(), 2);
    // A row's y counts from the top of the header, not of the band. With a header and two rows of
    // 40 px each, the rows lie at 40 and 80 and the table is 80 + 40 + 20 = 140 high.
    EXPECT_FLOAT_EQ (rows[0].y, table->getHeaderRow().height);
    EXPECT_FLOAT_EQ (rows[1].y, rows[0].y + rows[0].height);
    EXPECT_FLOAT_EQ (height, rows[1].y + rows[1].height + 20.0f);

    ASSERT_EQ (table->getHyperLinks().size(), 1);
    const auto linkArea = table->getHyperLinks()[0].area;
    // The second column starts at 150, half of the 300 px, and the link's area has to lie in it.
    EXPECT_GE (linkArea.getX(), 150.0f) << "in the second column";
    EXPECT_GE (linkArea.getY(), table->getTopMargin() + rows[0].y);

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        table->draw (g, { 0.0f, 0.0f, 300.0f, 200.0f });
    }

    auto redIn = [&image] (juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += (image.getPixelAt (x, y).getRed() > 128 && image.getPixelAt (x, y).getAlpha() > 128) ? 1 : 0;

        return n;
    };

    // The table's content starts 10 px into the band, so this offset turns row.y into a row of the
    // picture.
    const auto lastRow = juce::Rectangle<float> (0.0f, 10.0f + rows[1].y, 300.0f, rows[1].height).toNearestInt();
    EXPECT_GT (redIn (lastRow.withWidth (150)), 10);
    EXPECT_GT (redIn (lastRow.withTrimmedLeft (150)), 10);
    // The rectangle runs from just below the measured height to the picture's end, so rows drawn
    // further down than measured would be counted here.
    EXPECT_EQ (redIn ({ 0, (int) std::ceil (height) + 1, 300, 200 - (int) std::ceil (height) - 1 }), 0);
}

TEST (MarkdownTable, ATableWithoutRowsIsItsHeaderAndTwentyPixelsHigh)
{
    MarkdownParser parser ({});
    // The blank line ends the table right after its separator line, so it keeps its header and
    // gets no rows.
    parser.setNewText ("| h | i |\n|---|---|\n\nAfter.");
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
    ASSERT_NE (table, nullptr);

    const auto height = table->getHeightForWidthCached (300.0f);
    ASSERT_TRUE (table->getRows().isEmpty());
    // Makes sure that the header was measured. With a height of 0 the next check could be met by
    // the fixed 20 px alone.
    ASSERT_GT (table->getHeaderRow().height, 0.0f);
    EXPECT_FLOAT_EQ (height, table->getHeaderRow().height + 20.0f);
}

TEST (MarkdownTable, TheFrameIsTenPixelsInsideTheBandAboveAndBelow)
{
    MarkdownParser parser ({});
    auto style = parser.getStyleData();
    // Text would cover parts of the frame, so it is made transparent. Background, header and lines
    // share one blue, and the frame becomes a single solid area.
    style.textColour = juce::Colours::transparentBlack;
    style.tableBgColour = juce::Colours::blue;
    style.tableHeaderBgColour = juce::Colours::blue;
    style.tableLineColour = juce::Colours::blue;
    parser.setStyleData (style);
    parser.setNewText ("| h |\n|---|\n| r |\n");
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
    ASSERT_NE (table, nullptr);

    const auto height = (int) table->getHeightForWidthCached (200.0f);
    // An RGB picture has no alpha and starts out black, so places without the frame read as black
    // and the comparison with blue can be exact.
    juce::Image image (juce::Image::RGB, 200, height, true);
    {
        juce::Graphics g (image);
        table->draw (g, image.getBounds().toFloat());
    }

    auto isFrame = [&image] (int y) { return image.getPixelAt (100, y) == juce::Colours::blue; };

    // The height was cut to whole rows, so rows height - 10 and height - 12 are tested and the one
    // between is left out. For a measured 80.6 the frame ends at 70.6: row 70 is covered in part
    // and not pure blue, row 68 is covered fully.
    for (const int y : { 0, 5, 9, height - 10, height - 1 })
        EXPECT_FALSE (isFrame (y)) << y;

    for (const int y : { 10, height / 2, height - 12 })
        EXPECT_TRUE (isFrame (y)) << y;
}

TEST (MarkdownTable, CellTextIsLiftedByWhatTheFontSizeLeavesOfTwentyPixels)
{
    // Drawn against the cells' own layouts, so the fonts do not matter.
    for (const float fontSize : { 12.0f, 18.0f, 20.0f })
    {
        MarkdownParser parser ({});
        auto style = parser.getStyleData();
        style.fontSize = fontSize;
        style.textColour = juce::Colours::red;
        style.tableBgColour = juce::Colours::transparentBlack;
        style.tableHeaderBgColour = juce::Colours::transparentBlack;
        style.tableLineColour = juce::Colours::transparentBlack;
        parser.setStyleData (style);
        parser.setNewText ("| HHH | WW |\n|---|---|\n| MMM | [XX](/x) |\n");
        auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
        ASSERT_NE (table, nullptr);
        table->getHeightForWidthCached (300.0f);

        // The first picture is drawn by the table, the second from the cells' layouts at the
        // offset the test expects. Equal bounds then prove the offset with any font.
        juce::Image drawn (juce::Image::ARGB, 300, 200, true), expected (juce::Image::ARGB, 300, 200, true);
        {
            juce::Graphics g (drawn);
            table->draw (g, { 0.0f, 0.0f, 300.0f, 200.0f });
        }
        {
            juce::Graphics g (expected);
            // The shift from the top is 10 less what the font size leaves of 20: 2 px at size 12,
            // 8 px at 18 and the full 10 px at 20.
            const juce::Rectangle<float> inner (0.0f, 10.0f - (20.0f - fontSize), 300.0f, 180.0f);

            for (const auto& c : table->getHeaderRow().cells)
                c.layout.drawCopyWithOffset (g, inner);

            for (const auto& c : table->getRows()[0].cells)
                c.layout.drawCopyWithOffset (g, inner);
        }

        // Goes by alpha and not by colour, so the link's word counts as well, whatever its colour.
        // That works because the table's backgrounds and lines are transparent here.
        auto redBounds = [] (const juce::Image& image)
        {
            juce::Rectangle<int> r;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 128)
                        r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });

            return r;
        };

        const auto expectedBounds = redBounds (expected);
        ASSERT_FALSE (expectedBounds.isEmpty()) << fontSize;
        EXPECT_EQ (redBounds (drawn), expectedBounds) << fontSize;

        // A click meets the link where its word is drawn, below the table's top margin.
        const auto& linkCell = table->getRows()[0].cells[1];
        ASSERT_EQ (table->getHyperLinks().size(), 1) << fontSize;
        ASSERT_EQ (linkCell.layout.hyperlinkAreas.size(), 1) << fontSize;
        // The link's area adds the table's top margin to the same shift the text gets. At font
        // size 12 and a margin of 10 it moves down by 10 + 10 - 8 = 12.
        EXPECT_EQ (table->getHyperLinks()[0].area,
                   linkCell.layout.hyperlinkAreas[0].area.translated (0.0f, table->getTopMargin() + 10.0f - (20.0f - fontSize)))
            << fontSize;
    }
}

TEST (MarkdownTable, ATableIsAsHighAsItsRowsAndEachRowSitsWhereItsSeparatorIs)
{
    // Every row is as high as one line of text: the table grows by a row height per row,
    // and the line above each row is drawn at that row's place.
    for (const int numRows : { 1, 3, 24, 200 })
    {
        MarkdownParser parser ({});
        auto style = parser.getStyleData();
        style.textColour = juce::Colours::red;
        style.tableBgColour = juce::Colours::blue;
        style.tableHeaderBgColour = juce::Colours::blue;
        style.tableLineColour = juce::Colours::lime;
        parser.setStyleData (style);

        juce::String text ("| h |\n|---|\n");

        for (int i = 0; i < numRows; ++i)
            text << "| r" << i << " |\n";

        parser.setNewText (text);
        auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (parser.getElements()[0]);
        ASSERT_NE (table, nullptr) << numRows;

        const auto height = table->getHeightForWidthCached (300.0f);
        const auto rowHeight = table->getHeaderRow().height;
        const auto& rows = table->getRows();
        ASSERT_EQ (rows.size(), numRows);
        ASSERT_GT (rowHeight, 0.0f);
        ASSERT_LT (rowHeight, 60.0f) << "one line of text and its margins";
        // The header counts as one more row. The tolerance stays at 1 px for 200 rows too, so an
        // error of more than about 0.005 px per row, adding up over 201 of them, would fail.
        ASSERT_NEAR (height, (float) (numRows + 1) * rowHeight + 20.0f, 1.0f) << numRows;

        for (const auto& row : rows)
            EXPECT_NEAR (row.height, rowHeight, 1.0f) << numRows << " rows, row " << row.rowIndex;

        // 20 spare rows below the measured height give the last check a place to look for anything
        // drawn too far down.
        juce::Image image (juce::Image::RGB, 300, (int) std::ceil (height) + 20, true);
        {
            juce::Graphics g (image);
            table->draw (g, image.getBounds().toFloat());
        }

        // Column 295 lies right of the short cell texts, so it meets lines or background. Lime has
        // high green and no blue, which keeps it apart from the blue ground.
        auto isLine = [&image] (int y)
        {
            const auto c = image.getPixelAt (295, y);
            return c.getGreen() > 200 && c.getBlue() < 50 && c.getRed() < 50;
        };

        for (const auto& row : rows)
        {
            const auto lineY = (int) (10.0f + row.y);
            EXPECT_TRUE (isLine (lineY)) << numRows << " rows, row " << row.rowIndex << " at " << lineY;
            // Half a row further down there must be background. Otherwise an area filled with the
            // line's colour would pass as a separator at each place.
            EXPECT_FALSE (isLine (lineY + (int) (rowHeight / 2.0f))) << numRows << " rows, row " << row.rowIndex;
        }

        EXPECT_EQ (image.getPixelAt (150, (int) std::ceil (height) + 10), juce::Colours::black) << "nothing below the table";
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (MarkdownSearch, OccurrencesAreFoundWithoutOverlapAndLineBreaksTakeNoIndex)
{
    using E = MarkdownParser::Element;
    struct Case { const char* text; const char* search; bool countBreaks; const char* ranges; };

    // Without counted breaks the second "ab" of "ab\nab" moves from 3-5 to 2-4. In "aaa" the
    // search goes on behind the first hit at 2, where a single "a" is left, so there is one hit. A
    // search text of one character finds nothing, and upper and lower case differ.
    const Case cases[] = {
        { "abab",      "ab", false, "0-2,2-4" },
        { "ab\nab",    "ab", false, "0-2,2-4" },
        { "ab\nab",    "ab", true,  "0-2,3-5" },
        { "aaa",       "aa", false, "0-2" },
        { "abab",      "a",  false, "" },
        { "AbAb",      "ab", false, "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray ranges;

        for (const auto& r : E::findOccurrences (c.text, c.search, c.countBreaks))
            ranges.add (juce::String (r.getStart()) + "-" + juce::String (r.getEnd()));

        EXPECT_EQ (ranges.joinIntoString (","), juce::String (c.ranges)) << c.text << " / " << c.search;
    }
}

TEST (MarkdownSearch, HitsAreMarkedInRedOverTheGlyphsOfTheText)
{
    MarkdownParser parser ({});
    parser.setNewText ("find the needle here");
    auto& block = *parser.getElements()[0];
    // The boxes are taken from the laid-out glyphs, so the text is measured before it is searched.
    block.getHeightForWidthCached (400.0f);

    block.searchInContent ("needle");
    ASSERT_EQ (block.getSearchResults().size(), 1);
    // Kept as a copy, because the searches below replace the results.
    const auto box = block.getSearchResults()[0];

    block.searchInContent ("x");
    EXPECT_TRUE (block.getSearchResults().isEmpty()) << "a single character finds nothing";

    // The search for "x" has cleared the marks, so the word is searched again before drawing.
    block.searchInContent ("needle");
    juce::Image image (juce::Image::ARGB, 400, 60, true);
    {
        juce::Graphics g (image);
        // The band starts at the picture's corner, so the box can be used as picture coordinates
        // without an offset.
        block.draw (g, { 0.0f, 0.0f, 400.0f, 60.0f });
    }

    const auto centre = box.getCentre().roundToInt();
    const auto inside = image.getPixelAt (centre.x, centre.y);
    EXPECT_GT (inside.getRed(), 100);
    EXPECT_GT (box.getX(), 30.0f) << "after 'find the '";

    int redOutside = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < (int) box.getX() - 2; ++x)
            if (image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 80)
                ++redOutside;

    EXPECT_EQ (redOutside, 0);
}

TEST (MarkdownSearch, AParagraphsHitIsPaintedOverTheWordItFoundInsideTheInset)
{
    MarkdownParser parser ({});
    auto style = parser.getStyleData();
    // Blue text has no red, so the reddish pixels found further down can come only from the mark.
    style.textColour = juce::Colours::blue;
    parser.setStyleData (style);
    parser.setNewText ("find the needle here");
    auto& block = *parser.getElements()[0];
    const auto height = block.getHeightForWidthCached (400.0f);

    auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 100, true);
        juce::Graphics g (image);
        // Starting the band at row 20 leaves room above it, where text or a mark shifted too far
        // up would be seen.
        block.draw (g, { 0.0f, 20.0f, 400.0f, height });
        return image;
    };

    // Where the word's ink is, and where the red box lands, found in the pictures alone.
    auto boundsOf = [] (const juce::Image& image, auto isWanted)
    {
        juce::Rectangle<int> found;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (isWanted (image.getPixelAt (x, y)))
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

        return found;
    };

    // Painted before the search on purpose: afterwards the mark lies over the word and would
    // change the pixels that tell where its ink is.
    const auto ink = boundsOf (paint(), [] (juce::Colour p) { return p.getAlpha() > 100 && p.getBlue() > 150; });
    block.searchInContent ("needle");
    const auto box = boundsOf (paint(), [] (juce::Colour p) { return p.getAlpha() > 60 && p.getRed() > 100 && p.getBlue() < 200; });

    ASSERT_FALSE (ink.isEmpty());
    ASSERT_FALSE (box.isEmpty());
    EXPECT_GE (ink.getY(), 20) << "the text stays in its band";
    EXPECT_LE (box.getY(), ink.getY() + 1);
    EXPECT_GE (box.getBottom(), ink.getBottom() - 3) << "descenders aside, the box covers the word's line";
    // A box as high as two lines could cover the word and still be placed wrongly, so its height
    // is limited as well.
    EXPECT_LT (box.getHeight(), 2 * ink.getHeight()) << "over the line, not shifted off it";
}

TEST (MarkdownElements, AParagraphInABandSmallerThanItsInsetStillShowsItsSelection)
{
    Document d ("text");
    auto& block = d.element (0);
    block.selected = true;
    block.getHeightForWidthCached (300.0f);

    juce::Image image (juce::Image::ARGB, 300, 60, true);
    {
        juce::Graphics g (image);
        // The band is just 4 px high, less than the text's inset takes away, which leaves the text
        // no height at all.
        block.draw (g, { 0.0f, 20.0f, 300.0f, 4.0f });
    }

    // The cut leaves no height; the shade still reaches 6 px above and below it.
    EXPECT_GT (image.getPixelAt (150, 22).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 40).getAlpha(), 0);
}

TEST (MarkdownSearch, ListItemsAndQuotesMarkTheHitsOverTheTextTheyDraw)
{
    struct Case { const char* text; int numHits; };
    const Case cases[] = { { "- first\n- the needle\n- a needle too", 2 }, { "> a quote with a needle", 1 } };

    for (const auto& c : cases)
    {
        Document d (c.text);
        auto& e = d.element (0);
        const auto height = e.getHeightForWidthCached (300.0f);

        // The text alone, to see where it is drawn.
        juce::Image text (juce::Image::ARGB, 300, 300, true);
        {
            juce::Graphics g (text);
            e.draw (g, { 0.0f, 0.0f, 300.0f, height });
        }

        e.searchInContent ("needle");
        const auto& hits = e.getSearchResults();
        ASSERT_EQ (hits.size(), c.numHits) << c.text;

        for (const auto& box : hits)
        {
            // Counting red pixels inside the box shows that it lies on the glyphs: a box of 50 by
            // 20 must hold more than 100 of them. A box shifted into a gap between lines would
            // hold few or none.
            int textPixels = 0;

            for (int y = (int) box.getY(); y < (int) box.getBottom(); ++y)
                for (int x = (int) box.getX(); x < (int) box.getRight(); ++x)
                    if (const auto p = text.getPixelAt (x, y); p.getAlpha() > 100 && p.getRed() > 200 && p.getGreen() < 60)
                        ++textPixels;

            // "needle" in glyphs: a good part of the box is ink.
            EXPECT_GT (textPixels, (int) (box.getWidth() * box.getHeight() * 0.1f)) << c.text << " " << box.toString();
        }

        if (hits.size() == 2)
        {
            EXPECT_GE (hits[1].getY(), hits[0].getBottom()) << "the third item lies below the second";
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

/** Gives a solid green picture of 30 by 20 pixels for "/green.png", nothing else. */
struct GreenProvider  : public MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;

    int getPriority() const override                 { return 10; }
    juce::Identifier getId() const override          { return "GreenProvider"; }

    juce::Image getImage (const MarkdownLink& link, float) override
    {
        // For other links the picture is null, which lets a test see how an element deals with a
        // picture it can't get.
        if (link.toString (MarkdownLink::Format::UrlWithAnchor) != "/green.png")
            return {};

        juce::Image image (juce::Image::ARGB, 30, 20, true);
        image.clear (image.getBounds(), juce::Colours::lime);
        return image;
    }
};

TEST (MarkdownElements, AHeadlineIconIsDrawnBeforeItsTextAndMovesTheUnderlineRight)
{
    // Document parses its text in the constructor, before a provider can be set. It therefore
    // starts empty, and the real text follows once the provider is in place.
    Document d ("");
    d.parser.setImageProvider (new GreenProvider (&d.parser));
    d.parser.setNewText ("---\nkeywords: T\nicon: /green.png\n---\n# T");

    float lineY = 0.0f;
    const auto image = paintHeadline (d, lineY);

    // The 30 x 20 icon 5 px in, the text 5 px after it, the underline 15 px further.
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colours::lime);
    // The icon covers columns 5 to 34 and rows 10 to 29, so this is its last pixel: 5 + 30 - 1 and
    // 10 + 20 - 1.
    EXPECT_EQ (image.getPixelAt (34, 29), juce::Colours::lime);
    EXPECT_NE (image.getPixelAt (35, 10), juce::Colours::lime);
    // The icon's right edge is at 35 and the underline begins 15 px further, at 50. Columns 49 and
    // 51 lie on either side of that start.
    EXPECT_FALSE (isUnderline (image.getPixelAt (49, (int) lineY)));
    EXPECT_TRUE (isUnderline (image.getPixelAt (51, (int) lineY)));

    // Blue ink is sorted by column 35, the icon's right edge: the text may appear to the right of
    // it but not on the icon or before it.
    bool blueLeftOfText = false, blueRightOfIcon = false;

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 100 && p.getBlue() > 200 && p.getRed() < 60 && p.getGreen() < 60)
                (x < 35 ? blueLeftOfText : blueRightOfIcon) = true;

    EXPECT_FALSE (blueLeftOfText);
    EXPECT_TRUE (blueRightOfIcon);
}

TEST (MarkdownSearch, AHeadlinesHitLiesOverItsWordBesideItsIcon)
{
    Document d ("");
    d.parser.setImageProvider (new GreenProvider (&d.parser));
    // There is no headline in the text itself, so the first element is the one made from the
    // keywords.
    d.parser.setNewText ("---\nkeywords: Title\nicon: /green.png\n---\n");

    // The page's title is its first headline and takes the page's icon.
    float lineY = 0.0f;
    const auto image = paintHeadline (d, lineY);
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 150 && p.getBlue() > 200 && p.getRed() < 60 && p.getGreen() < 60)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    // The box is measured from the band's corner (drawn at y = 10), as the renderer hands it on.
    auto& headline = d.element (0);
    headline.searchInContent ("Title");
    ASSERT_EQ (headline.getSearchResults().size(), 1);
    // The box counts from the band's corner while the headline was drawn at row 10, so it is moved
    // down by 10. Rounding outwards keeps pixels that the box covers in part.
    const auto box = headline.getSearchResults()[0].translated (0.0f, 10.0f).getSmallestIntegerContainer();

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (box.expanded (1).contains (ink)) << box.toString() << " over " << ink.toString();
    EXPECT_GE (box.getX(), 35 - 3) << "right of the icon";
}

TEST (MarkdownImageElement, ThePictureOfTheProvidersIsDrawnAndGivesTheHeight)
{
    MarkdownParser parser ({});
    parser.setImageProvider (new GreenProvider (&parser));
    parser.setNewText ("![green](/green.png)\n![missing](/other.png)");

    auto& green = *parser.getElements()[0];
    auto& other = *parser.getElements()[1];

    // The picture is 30 px wide and is not stretched to the 200 px on offer, so its own 20 px are
    // the height.
    EXPECT_FLOAT_EQ (green.getHeightForWidthCached (200.0f), 20.0f);
    EXPECT_FLOAT_EQ (other.getHeightForWidthCached (200.0f), 40.0f) << "the placeholder";

    juce::Image image (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (image);
        // The area starts at row 25 and the picture 15 px above it, at row 10. It covers columns 5
        // to 34 and rows 10 to 29, and the checks below look just inside and just outside of that.
        green.draw (g, { 5.0f, 25.0f, 100.0f, 20.0f });
    }

    // Half the picture's 30 px top margin above its area.
    EXPECT_EQ (image.getPixelAt (6, 11), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (34, 29), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (36, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (6, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (6, 31).getAlpha(), 0);
}

/** Pictures of the size their name gives: "/anim80x30.gif" is 80 by 30. */
struct SizedProvider  : public MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;

    int getPriority() const override                 { return 10; }
    juce::Identifier getId() const override          { return "SizedProvider"; }

    juce::Image getImage (const MarkdownLink& link, float) override
    {
        const auto name = link.toString (MarkdownLink::Format::LastPathSegment);
        // Keeps digits and "x" alone: "anim80x30.gif" becomes "80x30", read as 80 by 30. A name
        // used here must therefore hold no other digit and no other "x".
        const auto size = name.retainCharacters ("0123456789x");
        const auto w = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        const auto h = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();

        // A name without a size gives 0 for both numbers, and the result is a null picture.
        if (w <= 0 || h <= 0)
            return {};

        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), juce::Colours::lime);
        return image;
    }
};

TEST (MarkdownImageElement, AnAnimatedPictureIsTallerAndOffersAPlayerAStillOneNone)
{
    // Components need JUCE's GUI side to be running. It is declared first so that it is shut down
    // last, after the parser and the players made from its elements.
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownParser parser ({});
    parser.setImageProvider (new SizedProvider (&parser));
    parser.setNewText ("![a](/anim80x30.gif)\n![s](/still80x30.png)\n![t](/tiny10x5.GIF)");

    struct Case { int index; float height; bool animated; juce::Rectangle<int> playerSize; };
    // An animated picture is 50 px higher than its own height: 30 becomes 80 and 5 becomes 55. The
    // 10 px wide one gets a player of 50 by 55, since its width is raised to the minimum.
    const Case cases[] = { { 0, 80.0f, true, { 0, 0, 80, 80 } },
                           { 1, 30.0f, false, {} },
                           // Links are lower-cased, so upper-case names count too; the player is never below 50 by 50.
                           { 2, 55.0f, true, { 0, 0, 50, 55 } } };

    for (const auto& c : cases)
    {
        auto& e = *dynamic_cast<Parser::ImageElement*> (parser.getElements()[c.index]);
        EXPECT_FLOAT_EQ (e.getHeightForWidthCached (300.0f), c.height) << c.index;
        EXPECT_EQ (e.isAnimated(), c.animated) << c.index;

        auto* player = e.createComponent (300);
        EXPECT_EQ (player != nullptr, c.animated) << c.index;

        if (player != nullptr)
        {
            EXPECT_EQ (player->getLocalBounds(), c.playerSize);
            // The element keeps its player and hands out the same one again, so a caller must not
            // delete it.
            EXPECT_EQ (e.createComponent (300), player) << "made once";
        }
    }
}

/** Counts the pictures it is asked for. */
struct CountingProvider  : public SizedProvider
{
    using SizedProvider::SizedProvider;

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        // Counted before the base class looks at the link, so requests that end without a picture
        // count too.
        ++resolutions;
        return SizedProvider::getImage (link, width);
    }

    int resolutions = 0;
};

TEST (MarkdownImageElement, APictureIsResolvedAgainOnlyForANewWidth)
{
    MarkdownParser parser ({});
    // The pointer is kept to read the counter later, so the provider has to stay alive while the
    // parser goes through both texts.
    auto* provider = new CountingProvider (&parser);
    parser.setImageProvider (provider);

    struct Step { const char* what; float width; bool force; int resolutions; float height; };
    // Measuring again by force reuses the picture, so the count stays at 1. Going back to 300 px
    // makes it 3, which shows that the picture of the last width alone is kept.
    const Step steps[] = { { "first measurement", 300.0f, false, 1, 30.0f },
                           { "same width, measured again by force", 300.0f, true, 1, 30.0f },
                           { "another width", 200.0f, false, 2, 30.0f },
                           { "back to the first width", 300.0f, true, 3, 30.0f } };

    for (const auto* text : { "![s](/still80x30.png)", "![g](/anim80x30.gif)" })
    {
        parser.setNewText (text);
        auto& e = *parser.getElements()[0];
        // Parsing may already have asked for pictures, so the count starts from zero before the
        // first measurement.
        provider->resolutions = 0;
        const auto extra = juce::String (text).contains (".gif") ? 50.0f : 0.0f;

        for (const auto& s : steps)
        {
            EXPECT_FLOAT_EQ (e.getHeightForWidthCached (s.width, s.force), s.height + extra) << text << ": " << s.what;
            EXPECT_EQ (provider->resolutions, s.resolutions) << text << ": " << s.what;
        }

        // Drawing uses the picture of the last width.
        juce::Image image (juce::Image::ARGB, 300, 100, true);
        juce::Graphics g (image);
        // The picture starts 15 px above the area, at row 25, so row 30 lies inside it. The
        // unchanged count shows that drawing does not ask the provider again.
        e.draw (g, { 0.0f, 40.0f, 300.0f, 60.0f });
        EXPECT_EQ (provider->resolutions, 3) << text;
        EXPECT_EQ (image.getPixelAt (5, 30), juce::Colours::lime) << text;
    }
}

TEST (MarkdownImageElement, ThePlayerShowsAPlayButtonAndListensToItsViewportOncePressed)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownParser parser ({});
    parser.setImageProvider (new SizedProvider (&parser));
    parser.setNewText ("![a](/anim200x150.gif)");

    auto& e = *parser.getElements()[0];
    e.getHeightForWidthCached (300.0f);
    auto* player = e.createComponent (300);
    ASSERT_NE (player, nullptr);

    juce::Image image (juce::Image::ARGB, player->getWidth(), player->getHeight(), true);
    {
        juce::Graphics g (image);
        player->paintEntireComponent (g, false);
    }

    // Grey at 0.5 in the corner; the black circle darkens it; the white triangle in it lightens it.
    const auto corner = image.getPixelAt (2, 2);
    const auto centre = player->getLocalBounds().getCentre();
    const auto ring = image.getPixelAt (centre.x, centre.y - 45);
    const auto triangle = image.getPixelAt (centre.x - 10, centre.y);
    EXPECT_NEAR (corner.getAlpha(), 128, 2);
    EXPECT_LT (ring.getBrightness(), corner.getBrightness());
    EXPECT_GT (triangle.getBrightness(), ring.getBrightness());

    ViewportWithScrollCallback viewport;
    juce::Component content;
    viewport.setViewedComponent (&content, false);
    // The player has to be inside the viewport when it is pressed, since the listener is expected
    // on the viewport that holds it.
    content.addAndMakeVisible (player);

    // Pressed twice, because a second press must not register the player a second time.
    for (int i = 0; i < 2; ++i)
    {
        const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     player, player, juce::Time(), {}, juce::Time(), 1, false);
        player->mouseDown (down);
    }

    EXPECT_EQ (viewport.getNumListeners(), 1);
    // The player was made by the element, so it is taken out before the local content and viewport
    // are destroyed.
    content.removeChildComponent (player);
}

} // namespace
TEST (MarkdownSearch, ListsAndQuotesFindEveryHitOnceWhateverTheirItems)
{
    juce::String longList;

    for (int i = 0; i < 1500; ++i)
        longList << "- item " << i << " needle\n";

    struct Case { juce::String text; int numHits; };
    // The second text has characters of two, three and four bytes in UTF-8, so a hit's place in
    // bytes differs from its place in characters. "needleneedle" has two hits that touch without
    // overlapping, and the long list shows that no hit is lost among many items.
    const Case cases[] = {
        { "- \n- needle\n-\n- needle", 2 },                                  // empty items
        { juce::CharPointer_UTF8 ("- \xc3\xa4\xc3\xb6\xc3\xbc needle \xe2\x9c\x93 needle\n- \xf0\x9f\x8e\xb9needle"), 3 },
        { "- needle\n- needle\n- needle\n- needle", 4 },                      // boxes in rows close together
        { "- no hit here\n- nor here", 0 },
        { "> needleneedle", 2 },
        { longList, 1500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 60));
        Document d (c.text);
        auto& e = d.element (0);

        // searched before any layout: nothing breaks
        e.searchInContent ("needle");

        e.getHeightForWidthCached (300.0f);
        e.searchInContent ("needle");
        const auto& hits = e.getSearchResults();
        EXPECT_EQ (hits.size(), c.numHits);

        for (int i = 0; i < hits.size(); ++i)
        {
            EXPECT_FALSE (hits[i].isEmpty());

            // Compares each box with the next two alone. For 1500 hits that is 2997 pairs, where
            // comparing all of them would take more than a million.
            for (int j = i + 1; j < juce::jmin (hits.size(), i + 3); ++j)
                EXPECT_FALSE (hits[i].intersects (hits[j])) << i << " " << j;
        }
    }
}

} // namespace orvo

namespace orvo
{
namespace
{

TEST (MarkdownSearch, ACodeBlocksHitsAreMarkedOverTheCharactersOfTheirLines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MarkdownParser parser ({});
    parser.setNewText ("```\nint x = 0;\nneedle one\nint y = 1;\nneedle two\n```\n");
    ASSERT_EQ (parser.getElements().size(), 1);
    auto& block = *parser.getElements()[0];
    ASSERT_NE (dynamic_cast<Parser::CodeBlock*> (&block), nullptr);
    block.getHeightForWidthCached (400.0f);

    block.searchInContent ("absent");
    EXPECT_TRUE (block.getSearchResults().isEmpty());

    block.searchInContent ("needle");
    // Copied, as the empty search at the end clears the element's own list.
    const auto hits = block.getSearchResults();
    ASSERT_EQ (hits.size(), 2) << "each occurrence gets one box";
    // The hits are in the second and fourth line of the code, so at least one full line height
    // lies between the two boxes.
    EXPECT_GE (hits[1].getY(), hits[0].getBottom() + hits[0].getHeight()) << "two lines further down";
    EXPECT_GT (hits[0].getWidth(), hits[0].getHeight()) << "six characters side by side";

    // The code's light text on its dark background, the view painted 10 px down as the
    // boxes are measured from there. The hits start their lines, so they share the text's
    // left edge whatever font the machine gives the editor.
    auto* view = block.createComponent (400);
    ASSERT_NE (view, nullptr);
    juce::Image image (juce::Image::ARGB, 400, view->getHeight() + 10, true);
    {
        juce::Graphics g (image);
        g.setOrigin ({ 0, 10 });
        view->paintEntireComponent (g, false);
    }

    auto lightPixelsIn = [&image] (juce::Rectangle<int> area)
    {
        int n = 0;
        // A box may reach past the picture's edge, so the loops are kept to rows and columns that
        // exist.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++n;

        return n;
    };

    for (const auto& hit : hits)
    {
        const auto box = hit.getSmallestIntegerContainer();
        // At least a twentieth of the box must be light glyphs: a box of 60 by 20 needs more than
        // 60 such pixels.
        EXPECT_GT (lightPixelsIn (box), box.getWidth() * box.getHeight() / 20) << hit.toString();

        // The rows of the box hold the line's ink and the rows just outside it hold little.
        const auto band = box.withX (0).withWidth (image.getWidth());
        // Compares the box's rows over the full width with the two rows right above it. A box
        // shifted by part of a line would cut through glyphs there, and the two counts would come
        // closer together.
        EXPECT_GT (lightPixelsIn (band), 4 * lightPixelsIn (band.withHeight (2).withY (box.getY() - 2))) << hit.toString();
    }

    block.searchInContent ("");
    EXPECT_TRUE (block.getSearchResults().isEmpty()) << "an empty text clears the marks";
}

TEST (MarkdownElements, NoKindGivesExtraText)
{
    MarkdownParser parser ({});
    parser.setNewText ("# Title\n\ntext\n\n- item\n\n1. first\n\n> quote\n\n---\n\n| a | b |\n| - | - |\n| 1 | 2 |\n");
    // Without elements the loop below would pass without checking anything.
    ASSERT_GE (parser.getElements().size(), 6);

    for (auto* e : parser.getElements())
        EXPECT_EQ (e->getExtraText(), juce::String()) << e->getTextToCopy();
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** A solid 30 by 20 picture for every link: headline icons and image elements. */
struct AnyPictureProvider  : public MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;

    int getPriority() const override                 { return 10; }
    juce::Identifier getId() const override          { return "AnyPictureProvider"; }

    juce::Image getImage (const MarkdownLink&, float) override
    {
        juce::Image image (juce::Image::ARGB, 30, 20, true);
        image.clear (image.getBounds(), juce::Colours::lime);
        return image;
    }
};
}

// Every kind of element, at page widths from narrow to wide and font sizes from small to
// large: each draws only inside its box (its top margin and its height, the page's width) and
// below what the element before it drew. Words fit the narrowest width here; a single word
// wider than the page overflows by design, as does text taller than its top margin and inset
// (past about 25 px of ascent).
TEST (MarkdownElements, EachKindDrawsInsideItsBoxBelowTheOneBefore)
{
    // The keywords give the title and the icon its picture, so the page starts with a headline
    // that has no line of its own below the header.
    const char* page = "---\nkeywords: Title\nicon: /icon.png\n---\n"
                       "Some words that will wrap onto several lines when the width is small enough\n\n"
                       "## A second level headline\n\n### Third\n\n#### Fourth level\n\n##### Fifth\n\n"
                       "- one item that is long enough to wrap at small widths\n- two\n\n"
                       "1. a first numbered item that wraps too\n2. second\n\n"
                       "> a quoted comment with several words in it\n\n---\n\n![pic](/pic.png)\n\nlast words";

    for (const float fontSize : { 10.0f, 14.0f, 18.0f, 20.0f })
    {
        for (const int width : { 200, 300, 800, 2000 })
        {
            MarkdownParser parser ({});
            parser.setImageProvider (new AnyPictureProvider (&parser));
            auto style = parser.getStyleData();
            style.fontSize = fontSize;
            style.textColour = juce::Colours::red;
            style.headlineColour = juce::Colours::blue;
            parser.setStyleData (style);
            parser.setNewText (page);
            // The title from the keywords, a paragraph, four headlines, two lists, a quote, a
            // rule, a picture and the last words make 12. A text that merged two of them would
            // weaken the checks below.
            ASSERT_EQ (parser.getElements().size(), 12);

            float bandTop = 0.0f, inkBottomBefore = 0.0f;

            for (int i = 0; i < parser.getElements().size(); ++i)
            {
                SCOPED_TRACE ("font size " + juce::String (fontSize).toStdString() + ", width " + std::to_string (width)
                              + ", element " + std::to_string (i));

                auto* e = parser.getElements()[i];
                const auto height = e->getHeightForWidthCached ((float) width);
                const auto margin = e->getTopMargin();

                // Room all around, so that ink outside the box is seen.
                constexpr int room = 100;
                juce::Image image (juce::Image::ARGB, width + 2 * room, (int) (margin + height) + 2 * room, true);

                {
                    juce::Graphics g (image);
                    // An element's area starts below its top margin, so the box with the margin
                    // included starts at row 100. What an element draws up into its margin is
                    // still inside that box.
                    e->draw (g, { (float) room, room + margin, (float) width, height });
                }

                juce::Rectangle<int> ink;
                // Direct access to the pixels keeps the scan quick. getPixelAt would open the
                // picture again for each pixel, and these pictures are up to 2200 wide.
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        if (pixels.getPixelColour (x, y).getAlpha() > 40)
                            ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

                ASSERT_FALSE (ink.isEmpty()) << "every element here draws something";
                // One more pixel on each side allows for smoothed edges, while the 100 px of room
                // lets real overflow show.
                const auto box = juce::Rectangle<float> ((float) room, (float) room, (float) width, margin + height)
                                     .getSmallestIntegerContainer().expanded (1);
                EXPECT_TRUE (box.contains (ink)) << "ink " << ink.translated (-room, -room).toString()
                                                 << " outside " << box.translated (-room, -room).toString();

                // In page coordinates: not over the ink of the element before.
                const auto inkTop = bandTop + (float) (ink.getY() - room);
                EXPECT_GE (inkTop, inkBottomBefore - 1.0f);

                inkBottomBefore = bandTop + (float) (ink.getBottom() - room);
                // Elements stack by margin plus height, so the next box begins where this one
                // ends. The ink's end is stored separately, as it may lie well above that.
                bandTop += margin + height;
            }
        }
    }
}

} // namespace orvo
