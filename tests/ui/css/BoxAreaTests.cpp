/*
 * Checks the geometry that a parsed style sheet gives for borders, outlines, margins, pseudo
 * elements and text. Each test builds its own sheets through one helper, asks them for areas,
 * paths or border data, and compares the result with values worked out by hand or with a plain
 * sheet's result. The tests share no state, so their order does not matter. Rectangles are written
 * as x, y, width, height.
 */
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvo::simple_css;

namespace
{
    StyleSheet::Ptr boxSheetOf (const juce::String& code)
    {
        // Bare declarations are wrapped in a rule, so "margin: 10px;" becomes "a { margin: 10px;
        // }"; text with a brace is taken as complete rules. Just the first sheet is returned, and
        // callers use it after the parser is gone.
        Parser p (code.containsChar ('{') ? code : "a { " + code + " }");
        p.parse();
        return p.getCSSValues().getFirst();
    }

    juce::String base64Of (const juce::Path& p)
    {
        juce::MemoryOutputStream mos;
        p.writePathToStream (mos);
        // This is JUCE's own text form, with the byte count and a dot in front, so standard base64
        // cannot stand in for it.
        return mos.getMemoryBlock().toBase64Encoding();
    }
}

TEST (BoxAreas, BordersSplitIntoSidesWhenASideDiffers)
{
    EXPECT_EQ (boxSheetOf ("border-radius: 3px;")->getBorderData ({ 0, 0, 50, 20 }, {}).width, 0.0f);
    EXPECT_FALSE (boxSheetOf ("border-radius: 3px;")->getBorderData ({ 0, 0, 50, 20 }, {}).changed);

    auto b = boxSheetOf ("border-width: 1px; border-top-width: 2px; border-color: red;")->getBorderData ({ 0, 0, 50, 20 }, {});
    EXPECT_TRUE (b.changed);
    EXPECT_EQ (b.sides[BorderData::top].area, juce::Rectangle<float> (0, 0, 50, 2));
    EXPECT_EQ (b.sides[BorderData::right].area, juce::Rectangle<float> (49, 0, 1, 20));
    EXPECT_EQ (b.sides[BorderData::left].colour.colour, juce::Colours::red);
}

TEST (BoxAreas, BordersPaintTheirSidesInTheirColours)
{
    auto b = boxSheetOf ("border: 4px solid red; border-bottom-color: blue;")->getBorderData ({ 0, 0, 40, 40 }, {});
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        b.draw (g);
    }

    EXPECT_EQ (image.getPixelAt (20, 1).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (20, 38).getARGB(), 0xff0000ffu);
    EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
}

TEST (BoxAreas, OutlinesRoundOnlyTheCornersWithARadius)
{
    juce::Rectangle<float> area (0, 0, 40, 40);
    auto plain = boxSheetOf ("width: 1px;")->getBorderPath (area, {});
    EXPECT_TRUE (plain.contains (0.2f, 0.2f));

    auto uniform = boxSheetOf ("border-radius: 8px;")->getBorderPath (area, {});
    // With radius 8 the corner's centre is (8, 8); the point (0.5, 0.5) is about 10.6 away and so
    // outside the curve.
    EXPECT_FALSE (uniform.contains (0.5f, 0.5f));
    EXPECT_FALSE (uniform.contains (39.5f, 39.5f));

    auto two = boxSheetOf ("border-radius: 8px 0px 0px 8px;")->getBorderPath (area, {});
    EXPECT_FALSE (two.contains (0.5f, 0.5f));     // top left rounded
    EXPECT_TRUE (two.contains (39.5f, 0.5f));     // top right square
    EXPECT_TRUE (two.contains (0.5f, 39.5f));     // bottom left square
    EXPECT_FALSE (two.contains (39.5f, 39.5f));   // bottom right rounded

    auto broken = boxSheetOf ("background-image: '!!notbase64';")->getBorderPath (area, {});
    EXPECT_TRUE (broken.isEmpty());
}

TEST (BoxAreas, AnOutlinePathThatCannotBeFittedIntoTheAreaGivesNoOutline)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    juce::Path withNaN;
    withNaN.startNewSubPath (0.0f, 0.0f);
    withNaN.lineTo (10.0f, 0.0f);
    withNaN.lineTo (nan, nan);
    withNaN.lineTo (0.0f, 10.0f);

    juce::Path farLine;
    farLine.startNewSubPath (0.0f, 7.0e18f);
    farLine.lineTo (10.0f, 7.0e18f);

    juce::Path subnormalWidth;
    subnormalWidth.startNewSubPath (0.0f, 0.0f);
    subnormalWidth.lineTo (std::numeric_limits<float>::denorm_min(), 0.0f);
    // Height over width is far beyond the largest float here, so no usable proportion comes out of
    // that division.
    subnormalWidth.lineTo (0.0f, 7.0e27f);

    const struct { const char* name; juce::String base64; bool fits; } cases[] = {
        { "a square",                        base64Of (square),         true },
        { "NaN after the first point",       base64Of (withNaN),        false },
        { "a line with no height far away",  base64Of (farLine),        false },
        { "a subnormal width, far points",   base64Of (subnormalWidth), false },
    };

    const juce::Rectangle<float> area (0, 0, 40, 20);

    for (const auto& c : cases)
    {
        const auto outline = boxSheetOf ("background-image: '" + c.base64 + "';")->getBorderPath (area, {});

        // The 10 by 10 square is doubled to reach the area's height of 20 and then centred: x is
        // (40 - 20) / 2 = 10.
        if (c.fits)
            EXPECT_EQ (outline.getBounds(), juce::Rectangle<float> (10, 0, 20, 20)) << c.name;
        else
            EXPECT_TRUE (outline.isEmpty()) << c.name << ": " << outline.toString();
    }
}

TEST (BoxAreas, MarginsShrinkAndGrowTheArea)
{
    juce::Rectangle<float> area (0, 0, 100, 50);
    EXPECT_EQ (boxSheetOf ("margin: 10px;")->getPositionedArea (area, { "margin", 0 }), juce::Rectangle<float> (10, 10, 80, 30));

    // Two margins of 60 exceed both 100 and 50, so the size stops at 0 instead of going negative.
    auto huge = boxSheetOf ("margin: 60px;")->getPositionedArea (area, { "margin", 0 });
    EXPECT_EQ (huge.getWidth(), 0.0f);
    EXPECT_EQ (huge.getHeight(), 0.0f);

    // The four values act as top, bottom, left and right here: x is 10 - 3, y is 10 - 1, the width
    // 20 + 3 + 4 and the height 20 + 1 + 2.
    EXPECT_EQ (boxSheetOf ("padding: 1px 2px 3px 4px;")->growArea ({ 10, 10, 20, 20 }, { "padding", 0 }),
               juce::Rectangle<float> (7, 9, 27, 23));
}

TEST (BoxAreas, ElementAreasAreSizedAndPlacedInTheirParent)
{
    juce::Rectangle<float> parent (0, 0, 100, 30);

    auto after = boxSheetOf ("a::after { width: 20px; content: ''; }");
    EXPECT_EQ (after->getElementArea (parent, { 0, PseudoElementType::After }), juce::Rectangle<float> (80, 0, 20, 30));

    auto limited = boxSheetOf ("width: 50%; max-width: 40px; height: 100px; bottom: 5px; right: 10px;");
    // Half of 100 is 50, cut to 40 by max-width; the height is held to the parent's 30. Then x is
    // 100 - 10 - 40 = 50 and y is 30 - 5 - 30 = -5.
    EXPECT_EQ (limited->getElementArea (parent, {}), juce::Rectangle<float> (50, 0, 40, 30).withY (-5));
}

TEST (BoxAreas, PseudoElementsTakeSpaceUnlessAbsolute)
{
    juce::Rectangle<float> area (0, 0, 100, 30);

    auto before = boxSheetOf ("a::before { content: ''; width: 10px; }");
    EXPECT_EQ (before->getPseudoArea (area, 0, PseudoElementType::Before).getWidth(), 10.0f);
    EXPECT_EQ (before->removePseudoAreas (area, 0), juce::Rectangle<float> (10, 0, 90, 30));

    auto hidden = boxSheetOf ("a::before { display: none; content: ''; width: 10px; }");
    EXPECT_TRUE (hidden->getPseudoArea (area, 0, PseudoElementType::Before).isEmpty());

    auto absolute = boxSheetOf ("a::before { content: ''; width: 10px; position: absolute; }");
    EXPECT_EQ (absolute->removePseudoAreas (area, 0), area);
}

TEST (BoxAreas, TheAreaForATextIsTheSameHoweverFarItsOffsetsMoveIt)
{
    const auto plain = boxSheetOf ("font-size: 10px; padding: 2px;")->getAreaForText ("abc", {});
    ASSERT_GT (plain.getWidth(), 4.0f);
    ASSERT_GT (plain.getHeight(), 4.0f);

    // Near 1e9 neighbouring floats lie 64 apart, so a size worked out from edges moved that far
    // would lose the text's few pixels.
    for (const auto* offset : { "top: 1e9px;", "bottom: 1e9px;", "left: -1e9px;", "right: 1e9px;", "top: 30px; left: 1e12px;" })
        EXPECT_EQ (boxSheetOf (juce::String ("font-size: 10px; padding: 2px; ") + offset)->getAreaForText ("abc", {}), plain)
            << offset;
}
