/*
 * Checks how colour, gradient and size texts are parsed, printed and blended, from direct parsing
 * calls up to sheets that resolve defaults, colour mixes and variables. Two tests take their
 * expectations from a table of values computed by Chromium, read from the test data folder; the
 * others carry theirs in the code. Tests that use a sheet store a property, default or variable on
 * it and then read the colour back, so the text goes through the sheet's lookup before it is
 * parsed. The last two tests feed overflowing, non-finite and unreadable numbers, which must end
 * up within range.
 */
#include "ui/css/StyleSheet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::simple_css;

namespace
{
    // Returns the table lines whose first cell is exactly the given kind; the tab in the prefix
    // keeps out longer kinds that begin alike. A file that cannot be read gives no rows, so
    // callers assert the row count before they loop.
    juce::StringArray readChromiumRows (const juce::String& kind)
    {
        juce::StringArray rows;
        auto file = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("css/chromium-computed-values.tsv");

        for (auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (line.startsWith (kind + "\t"))
                rows.add (line);

        return rows;
    }

    // Takes the numbers between the brackets of rgb(...) or rgba(...). Without a fourth number the
    // colour is opaque; an alpha of 0.5 becomes 127.5 and rounds to 128, or 0x80.
    juce::Colour colourFromComputedStyle (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false), ",", "");
        parts.trim();
        auto alpha = parts.size() > 3 ? parts[3].getFloatValue() : 1.0f;
        return juce::Colour ((juce::uint8) parts[0].getIntValue(), (juce::uint8) parts[1].getIntValue(),
                             (juce::uint8) parts[2].getIntValue(), (juce::uint8) juce::roundToInt (alpha * 255.0f));
    }
}

TEST (ColourInfo, NamedColoursAndColourFormsMatchChromium)
{
    auto rows = readChromiumRows ("colour");
    // Without this check an empty table would let the loop below pass without testing anything.
    ASSERT_EQ (rows.size(), 149 + 5);

    for (auto& row : rows)
    {
        auto cells = juce::StringArray::fromTokens (row, "\t", "");
        auto text = cells[1];

        // Eight hexadecimal digits are read in alpha, red, green, blue order here, unlike CSS.
        if (text.startsWithChar ('#') && text.length() == 9)
        {
            // Chromium's cell cannot be the expectation here, as CSS takes the last pair as alpha.
            // Read alpha first, the text has to be half-transparent red.
            EXPECT_EQ (ColourInfo::parseColour (text).getARGB(), 0x80ff0000u);
            continue;
        }

        EXPECT_EQ (ColourInfo::parseColour (text).getARGB(), colourFromComputedStyle (cells[2]).getARGB()) << text;
    }
}

TEST (ColourInfo, ReadsTheColourForms)
{
    struct Case { const char* text; juce::uint32 expected; };
    // Channels are clamped: rgb(300, -5, 20) becomes ff, 00, 14. Of the ten digits in 0x1234567890
    // the last eight count. Names are matched with their case, so Red is not found and gives 0.
    const Case cases[] = { { "#abc", 0xffaabbcc }, { "#112233", 0xff112233 }, { "0x80FF0000", 0x80ff0000 },
                           { "rgba(255, 0, 0, 0.5)", 0x80ff0000 }, { "rgb(300, -5, 20)", 0xffff0014 },
                           { "rebeccapurple", 0xff663399 }, { "transparent", 0 }, { "Red", 0 },
                           { "0x1234567890", 0x34567890 }, { "", 0 } };

    for (auto& c : cases)
        EXPECT_EQ (ColourInfo::parseColour (c.text).getARGB(), c.expected) << c.text;

    // hsl is on a 0..255 scale
    EXPECT_EQ (ColourInfo::parseColour ("hsl(0, 255, 128)"), juce::Colour::fromHSL (0.0f, 1.0f, 128.0f / 255.0f, 1.0f));
    // The percent sign does not rescale the number: 50% is read as 50 out of 255, about 0.196, and
    // the hue 120 as 120/255 of the circle.
    EXPECT_EQ (ColourInfo::parseColour ("hsl(120, 50%, 50%)"), juce::Colour::fromHSL (120.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f));
}

TEST (ColourInfo, LinearGradientsFollowTheirDirectionAndStops)
{
    juce::Rectangle<float> area (0, 0, 100, 50);

    auto right = ColourInfo::parseLinearGradient (area, "to right, red, blue");
    EXPECT_EQ (right.point1, juce::Point<float> (0, 0));
    // Only x changes between the two points, so the colours run straight across whatever the
    // height of the area.
    EXPECT_EQ (right.point2, juce::Point<float> (100, 0));
    ASSERT_EQ (right.getNumColours(), 2);
    EXPECT_EQ (right.getColour (0), juce::Colours::red);
    EXPECT_EQ (right.getColour (1), juce::Colour (0xff0000ff));

    auto single = ColourInfo::parseLinearGradient (area, "to right, red");
    // A lone colour is repeated at the end position, since a gradient needs two stops to fill the
    // area evenly.
    ASSERT_EQ (single.getNumColours(), 2);
    EXPECT_EQ (single.getColourPosition (1), 1.0);
    EXPECT_EQ (single.getColour (1), juce::Colours::red);

    // The two corner words may come in either order. The gradient ends in the named corner and
    // starts in the opposite one, here (100, 50).
    auto topLeft = ColourInfo::parseLinearGradient (area, "to top left, red, blue");
    auto leftTop = ColourInfo::parseLinearGradient (area, "to left top, red, blue");
    EXPECT_EQ (topLeft.point1, leftTop.point1);
    EXPECT_EQ (topLeft.point2, juce::Point<float> (0, 0));
    EXPECT_EQ (topLeft.point1, juce::Point<float> (100, 50));

    // With no direction the gradient runs from top to bottom, ending at y 50. The middle colour
    // has no position and lands halfway between its neighbours, at 0.5.
    auto three = ColourInfo::parseLinearGradient (area, "red, rgba(0, 255, 0, 0.5), blue");
    ASSERT_EQ (three.getNumColours(), 3);
    EXPECT_DOUBLE_EQ (three.getColourPosition (1), 0.5);
    EXPECT_EQ (three.getColour (1).getARGB(), 0x8000ff00u);
    EXPECT_EQ (three.point2, juce::Point<float> (0, 50));

    // An angle is laid through the centre of the area, so both ends would sit at y 25, half of 50,
    // unlike "to right", which runs along the top edge. Two positions after one colour make two
    // stops of it.
    auto positioned = ColourInfo::parseLinearGradient (area, "90deg, red 20% 60%, blue");
    EXPECT_NEAR (positioned.point1.x, -0.0f + 0.0f, 0.01f);   // 90deg runs left to right
    EXPECT_NEAR (positioned.point2.x, 100.0f, 0.01f);
    EXPECT_NEAR (positioned.point1.y, 25.0f, 0.01f);
    // Index 0 is the stop ahead of 20%, so the two stops of red are found at 1 and 2.
    ASSERT_GE (positioned.getNumColours(), 3);
    EXPECT_DOUBLE_EQ (positioned.getColourPosition (1), 0.2);
    EXPECT_DOUBLE_EQ (positioned.getColourPosition (2), 0.6);
}

TEST (ColourInfo, GradientsPrintTheirDirectionAndSolidColoursTheirWord)
{
    juce::Rectangle<float> area (10, 20, 100, 50);
    // The area spans x 10 to 110 and y 20 to 70. Both points share x 110, so the direction is read
    // from y alone and comes out as "to bottom".
    juce::ColourGradient down (juce::Colours::red, 110, 20, juce::Colours::blue, 110, 70, false);
    EXPECT_EQ (ColourInfo::gradientToString (area, down), "linear-gradient(to bottom, #ffff0000, #ff0000ff)");

    juce::ColourGradient diagonal (juce::Colours::red, 10, 20, juce::Colours::blue, 110, 70, false);
    EXPECT_EQ (ColourInfo::gradientToString (area, diagonal), "linear-gradient(to right bottom, #ffff0000, #ff0000ff)");

    ColourInfo solid { juce::Colour (0x0000ff00), {} };
    // The colour is printed as hexadecimal without leading zeros, so 0x0000ff00, whose alpha is 0,
    // becomes ff00.
    EXPECT_EQ (ColourInfo::colourInfoToString (area, solid), "ff00");
}

TEST (ColourInfo, BlendsSolidColoursAndGradients)
{
    ColourInfo red { juce::Colours::red, {} }, blue { juce::Colour (0xff0000ff), {} };
    // The expected blend comes from JUCE's own interpolatedWith, so the solid case has to agree
    // with it exactly.
    EXPECT_EQ (ColourInfo::interpolateColourInfo (red, blue, 0.5f).colour, juce::Colours::red.interpolatedWith (juce::Colour (0xff0000ff), 0.5f));

    ColourInfo gradient { {}, juce::ColourGradient (juce::Colours::white, 0, 0, juce::Colours::black, 0, 10, false) };
    // Against a gradient the solid colour acts as a gradient of red at each stop, laid on the
    // other's points: the first stop is halfway from red to white. The result is carried by the
    // gradient alone, and its plain colour stays at the default.
    auto blend = ColourInfo::interpolateColourInfo (red, gradient, 0.5f);
    ASSERT_EQ (blend.gradient.getNumColours(), 2);
    EXPECT_EQ (blend.gradient.point2, juce::Point<float> (0, 10));
    EXPECT_EQ (blend.gradient.getColour (0), juce::Colours::red.interpolatedWith (juce::Colours::white, 0.5f));
    EXPECT_EQ (blend.colour, juce::Colour());
}

TEST (ColourInfo, ColourPropertiesUseDefaultsMixesAndTheCache)
{
    StyleSheet::Ptr sheet = new StyleSheet (Selector (juce::String ("button")));
    sheet->setDefaultColour ("background-color", juce::Colours::orange);
    // The default is stored as background-color but found when asking for background. A default
    // passed with the call, as in the next check, wins over the one kept on the sheet.
    EXPECT_EQ (sheet->getColourOrGradient ({ 0, 0, 10, 10 }, { "background", 0 }).colour, juce::Colours::orange);
    EXPECT_EQ (sheet->getColourOrGradient ({ 0, 0, 10, 10 }, { "background", 0 }, juce::Colours::green).colour, juce::Colours::green);

    sheet->addProperty ({ PseudoState (0) }, PropertyType::Colour, false, "color", "color-mix(in srgb, red 40%, blue)");
    // interpolatedWith takes the share of the other colour, so red at 40% means moving 0.6 of the
    // way to blue.
    EXPECT_EQ (sheet->getColourOrGradient ({}, { "color", 0 }).colour, juce::Colours::red.interpolatedWith (juce::Colour (0xff0000ff), 0.6f));

    // Two texts never share an entry, and a gradient is laid over each area anew.
    EXPECT_EQ (ColourInfo::parseColourInfo (*sheet, {}, {}, "0xFFFF0000").colour, juce::Colours::red);
    EXPECT_EQ (ColourInfo::parseColourInfo (*sheet, {}, {}, "0xFF00FF00").colour, juce::Colour (0xff00ff00));
    auto small = ColourInfo::parseColourInfo (*sheet, { 0, 0, 10, 10 }, {}, "linear-gradient(red, blue)");
    auto large = ColourInfo::parseColourInfo (*sheet, { 0, 0, 100, 100 }, {}, "linear-gradient(red, blue)");
    EXPECT_EQ (small.gradient.point2.y, 10.0f);
    EXPECT_EQ (large.gradient.point2.y, 100.0f);

    sheet->setPropertyVariable ("c", "0xFF0000FF");
    sheet->addProperty ({ PseudoState (0) }, PropertyType::Colour, false, "border-color", "var(--c)");
    EXPECT_EQ (sheet->getColourOrGradient ({}, { "border", 0 }).colour, juce::Colour (0xff0000ff));
    sheet->setPropertyVariable ("c", "0xFF00FF00");
    // The property text var(--c) has not changed, only the variable, so a result kept from the
    // first read must not be returned here.
    EXPECT_EQ (sheet->getColourOrGradient ({}, { "border", 0 }).colour, juce::Colour (0xff00ff00));
}

TEST (ExpressionParser, SizesMatchChromiumBoxes)
{
    auto rows = readChromiumRows ("width");
    ASSERT_GE (rows.size(), 8);

    for (auto& row : rows)
    {
        auto cells = juce::StringArray::fromTokens (row, "\t", "");
        // Each row holds an expression, the width of the box it is resolved against and the width
        // expected, in cells 1 to 3.
        ExpressionContext context { true, { 0.0f, 0.0f, cells[2].getFloatValue(), 10.0f }, 16.0f };
        EXPECT_FLOAT_EQ (ExpressionParser::evaluate (cells[1], context), cells[3].getFloatValue()) << cells[1];
    }
}

TEST (ColourInfo, EveryColourFormReachesColourThroughAVariable)
{
    struct Case { const char* value; juce::uint32 argb; };
    // An argb of 0 marks a case whose expectation is taken from parseColour on the plain value,
    // not a transparent colour; the hsl row uses it.
    const Case cases[] = { { "#f00", 0xffff0000 }, { "#00ff00", 0xff00ff00 }, { "blue", 0xff0000ff },
                           { "rgb(255, 0, 0)", 0xffff0000 }, { "0xFF00FF00", 0xff00ff00 }, { "hsl(0, 255, 128)", 0 } };

    for (auto& c : cases)
    {
        StyleSheet::Ptr sheet = new StyleSheet (Selector (juce::String ("div")));
        // The property is added before its variable exists and with no colour type, so the value
        // can only be resolved and recognised as a colour when it is read.
        sheet->addProperty ({ PseudoState (0) }, PropertyType::None, false, "color", "var(--c)");
        sheet->setPropertyVariable ("c", c.value);
        auto expected = c.argb != 0 ? juce::Colour (c.argb) : ColourInfo::parseColour (c.value);
        EXPECT_EQ (sheet->getColourOrGradient ({}, { "color", 0 }).colour, expected) << c.value;
    }
}

TEST (ColourInfo, AColourMixGivesTheFirstColourItsShareAndTheSecondTheRest)
{
    struct Case { const char* text; juce::Colour expected; };
    // In the first case red keeps 30% and blue gets 0.7. In the last, red's 100% leaves nothing
    // for blue, whose own 20% has no effect.
    const Case cases[] = { { "color-mix(in srgb, red 30%, blue)", juce::Colours::red.interpolatedWith (juce::Colour (0xff0000ff), 0.7f) },
                           { "color-mix(in srgb, red, blue)", juce::Colour (0xff0000ff) },
                           { "color-mix(in srgb, rgb(255, 0, 0) 100%, blue 20%)", juce::Colours::red } };

    for (const auto& c : cases)
    {
        StyleSheet::Ptr sheet = new StyleSheet (Selector (juce::String ("button")));
        sheet->addProperty ({ PseudoState (0) }, PropertyType::Colour, false, "color", c.text);
        const auto got = sheet->getColourOrGradient ({}, { "color", 0 }).colour;

        // Each channel within one step of the exact share.
        EXPECT_NEAR (got.getRed(), c.expected.getRed(), 1) << c.text;
        EXPECT_NEAR (got.getGreen(), c.expected.getGreen(), 1) << c.text;
        EXPECT_NEAR (got.getBlue(), c.expected.getBlue(), 1) << c.text;
    }
}

// Numbers from a style sheet of outside origin: long digit runs and huge exponents overflowed
// an int inside JUCE's readers; each is held within the channel's range instead.
TEST (ColourInfo, HostileNumbersInColourChannelsAreHeldWithinTheirRange)
{
    // The same number is tried on two scales: a channel runs from 0 to 255, while an alpha runs
    // from 0 to 1 and is then scaled. So 128 is 128 as a channel but full alpha, and 0.5 is 0 as a
    // channel but alpha 128.
    struct Case { const char* number; juce::uint8 channel; juce::uint8 alpha; };
    const Case cases[] = {
        { "99999999999999999999", 255, 255 }, { "-99999999999999999999", 0, 0 },
        { "1e66666666666666612", 255, 255 }, { "-1e66666666666666612", 0, 0 },
        { "nan", 0, 0 }, { "inf", 255, 255 }, { "-inf", 0, 0 }, { "-", 0, 0 }, { "", 0, 0 },
        { "128", 128, 255 }, { "0.5", 0, 128 },
        { "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000001", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const juce::String n (c.number);
        EXPECT_EQ (ColourInfo::parseColour ("rgb(" + n + ", 0, 0)").getRed(), c.channel) << c.number;
        EXPECT_EQ (ColourInfo::parseColour ("rgba(0, 0, 0, " + n + ")").getAlpha(), c.alpha) << c.number;
    }
}

TEST (ColourInfo, HostileGradientAnglesAndStopsGiveAFiniteGradient)
{
    const juce::Rectangle<float> area (0, 0, 100, 50);
    // The reference for numbers that cannot be read as an angle: they must end at the same point
    // as 0deg.
    const auto level = ColourInfo::parseLinearGradient (area, "0deg, red, blue");

    // The number is used first as an angle and then as a percentage. As a stop it is held between
    // 0 and 1, so 50 gives 0.5 and the huge values give one of the two ends.
    struct Case { const char* number; bool likeNoAngle; double stop; };
    const Case cases[] = {
        { "99999999999999999999", false, 1.0 }, { "-99999999999999999999", false, 0.0 },
        { "1e66666666666666612", false, 1.0 }, { "nan", true, 0.0 }, { "inf", false, 1.0 },
        { "-", true, 0.0 }, { "", true, 0.0 }, { "50", false, 0.5 },
    };

    for (const auto& c : cases)
    {
        const juce::String n (c.number);
        const auto turned = ColourInfo::parseLinearGradient (area, n + "deg, red, blue");

        // The sine or cosine of an infinite angle is not a number, and that would spread into the
        // points if the angle were used as it is.
        for (auto p : { turned.point1, turned.point2 })
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << c.number;

        if (c.likeNoAngle)
        {
            EXPECT_EQ (turned.point2, level.point2) << c.number;
        }

        const auto stopped = ColourInfo::parseLinearGradient (area, "0deg, red " + n + "%, blue");
        ASSERT_GE (stopped.getNumColours(), 2) << c.number;
        // the stop of red is the one before blue's at the end (a stop at 0 replaces the first)
        EXPECT_DOUBLE_EQ (stopped.getColourPosition (stopped.getNumColours() - 2), c.stop) << c.number;
    }
}
