/*
 * Follows transform and shadow declarations from CSS text to the values used for drawing. Some
 * tests parse a small rule and ask the resulting sheet for a transform or a shadow list, while
 * others call the two parsers' static helpers on lists directly. The helpers blend two lists for a
 * transition and print the result as text, and for transforms that text must parse back to the
 * same values. Percentages and variables are resolved against the area and the sheet at the time
 * of the request.
 */
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    // Wraps the declarations in a rule so the whole parser runs, then takes the first sheet. The
    // tests use that sheet after the local parser is gone, so it is returned through a Ptr.
    StyleSheet::Ptr sheetOf (const juce::String& declarations)
    {
        Parser p ("a { " + declarations + " }");
        p.parse();
        return p.getCSSValues().getFirst();
    }

    // Compares a transform by what it does to a point, with a tolerance for the rounding that a
    // rotation brings.
    void expectPoint (juce::AffineTransform t, juce::Point<float> in, juce::Point<float> expected)
    {
        auto out = in.transformedBy (t);
        EXPECT_NEAR (out.x, expected.x, 0.001f);
        EXPECT_NEAR (out.y, expected.y, 0.001f);
    }
}

TEST (TransformParser, ReadsFunctionsWithUnitsRelativeToTheArea)
{
    KeywordDatabase db;
    // The functions follow each other without separators. The two percentages differ in meaning:
    // in translate 50% is half the width of 200, in scale it is the plain factor 0.5.
    auto list = TransformParser (db, "translate(50%, 10px)scale(50%)rotate(45deg)skewX(0.5)bogus(3)").parse ({ 0, 0, 200, 100 }, 16.0f);
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[0].type, 2);
    EXPECT_FLOAT_EQ (list[0].values[0], 100.0f);
    EXPECT_FLOAT_EQ (list[0].values[1], 10.0f);
    EXPECT_EQ (list[0].numValues, 2);
    EXPECT_FLOAT_EQ (list[1].values[0], 0.5f);
    // Angles are stored in radians, so 45deg becomes a quarter of pi, while a number without a
    // unit is taken as radians already.
    EXPECT_FLOAT_EQ (list[2].values[0], juce::MathConstants<float>::pi / 4.0f);
    EXPECT_EQ (list[3].type, 15);
    // An unknown function keeps its place in the list with type 0 and is not dropped.
    EXPECT_EQ (list[4].type, 0);
}

TEST (TransformParser, TransformsAboutTheCentreOfTheArea)
{
    auto sheet = sheetOf ("transform: scale(2); transform: rotate(90deg);");
    juce::Rectangle<float> area (0, 0, 100, 100);
    auto t = sheet->getTransform (area, {});
    // The centre has to stay where it is. Scaled and turned about the origin instead, (50, 50)
    // would land on (-100, 100).
    expectPoint (t, { 50, 50 }, { 50, 50 });
    expectPoint (t, { 60, 50 }, { 50, 70 });   // twice as far, turned a quarter
    EXPECT_TRUE (sheetOf ("width: 1px;")->getTransform (area, {}).isIdentity());

    // one value of an axis variant acts on both axes
    auto scaleY = sheetOf ("transform: scaleY(2);")->getTransform ({ 0, 0, 0, 0 }, {});
    // An empty area has its centre at the origin, so the point is scaled from there. X doubles
    // too, although the function names Y.
    expectPoint (scaleY, { 1, 1 }, { 2, 2 });
}

TEST (TransformParser, BlendsAndPrintsForTransitions)
{
    KeywordDatabase db;
    auto a = TransformParser (db, "translate(10px, 20px)").parse ({}, 16.0f);
    auto b = TransformParser (db, "translate(30px, 40px)rotate(1)").parse ({}, 16.0f);
    // The first list has no second function, so its rotation counts as 0 and the blend gives 0.5
    // on the way to 1.
    auto mid = TransformParser::interpolateTransforms (a, b, 0.5f);
    ASSERT_EQ (mid.size(), 2u);
    EXPECT_FLOAT_EQ (mid[0].values[0], 20.0f);
    EXPECT_FLOAT_EQ (mid[0].values[1], 30.0f);
    EXPECT_FLOAT_EQ (mid[1].values[0], 0.5f);

    auto text = TransformParser::transformsToString (mid);
    // Numbers are printed without units, which works because the parser reads them back as pixels
    // and radians.
    EXPECT_EQ (text, "translate(20,30)\nrotate(0.5)\n");

    // the printed text reads back whole, one function per line
    auto reread = TransformParser (db, text).parse ({}, 16.0f);
    ASSERT_EQ (reread.size(), 2u);
    EXPECT_EQ (reread[1].type, 10);
    EXPECT_FLOAT_EQ (reread[1].values[0], 0.5f);
}

TEST (ShadowParser, ReadsShadowWordsIntoOuterAndInnerShadows)
{
    // One declaration carries two shadows split by a comma. The lengths are read as x, y, radius
    // and spread, and a missing spread becomes 0.
    auto sheet = sheetOf ("box-shadow: 0px 2px 4px red, inset 1px 1px 3px 2px black;");
    // The last argument selects the kind, so each request returns one of the two shadows.
    auto outer = sheet->getShadow ({ 0, 0, 10, 10 }, { "box-shadow", 0 }, false);
    ASSERT_EQ (outer.size(), 1u);
    EXPECT_EQ (outer[0].offset, juce::Point<int> (0, 2));
    EXPECT_EQ (outer[0].radius, 4);
    EXPECT_EQ (outer[0].spread, 0);
    EXPECT_EQ (outer[0].colour, juce::Colours::red);

    auto inner = sheet->getShadow ({ 0, 0, 10, 10 }, { "box-shadow", 0 }, true);
    ASSERT_EQ (inner.size(), 1u);
    EXPECT_TRUE (inner[0].inner);
    EXPECT_EQ (inner[0].spread, 2);

    auto uncoloured = sheetOf ("text-shadow: 1px 1px;")->getShadow ({}, { "text-shadow", 0 }, false);
    ASSERT_EQ (uncoloured.size(), 1u);
    // Without a colour the shadow holds the default Colour, which is transparent black; a caller
    // that wants to see it must supply one.
    EXPECT_EQ (uncoloured[0].colour, juce::Colour());
}

TEST (ShadowParser, ResolvesVariablesWhenDrawing)
{
    // The variable is declared after its use and still applies, since the words are resolved on
    // the call to getShadow.
    auto sheet = sheetOf ("box-shadow: var(--offset) 4px 5px blue; --offset: 3px;");
    auto list = sheet->getShadow ({}, { "box-shadow", 0 }, false);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].offset, juce::Point<int> (3, 4));
    EXPECT_EQ (list[0].radius, 5);
    // A reference with an empty variable name must not lose the shadow: one entry still comes
    // back.
    EXPECT_TRUE (sheetOf ("box-shadow: var(--) 1px;")->getShadow ({}, { "box-shadow", 0 }, false).size() == 1u);
}

TEST (ShadowParser, BlendsOnlyListsOfEqualLength)
{
    // The fields are colour, radius, offset, spread and the inner flag, in that order.
    std::vector<ShadowParameters> one { { juce::Colours::black, 2, { 0, 0 }, 0, false } };
    std::vector<ShadowParameters> other { { juce::Colours::white, 4, { 2, 4 }, 2, true } };
    std::vector<ShadowParameters> two { one[0], one[0] };

    // Lists of one and two shadows have no pairing, so the result is empty instead of a partial
    // blend.
    EXPECT_TRUE (ShadowParser::interpolateShadows (one, two, 0.5f).empty());

    auto mid = ShadowParser::interpolateShadows (one, other, 0.5f);
    ASSERT_EQ (mid.size(), 1u);
    EXPECT_EQ (mid[0].radius, 3);
    EXPECT_EQ (mid[0].offset, juce::Point<int> (1, 2));
    EXPECT_TRUE (mid[0].inner);
    // The printed numbers are x, y, radius and spread. Halfway from black to white is 127.5 for a
    // channel, which is cut to 7f.
    EXPECT_EQ (ShadowParser::shadowsToString (mid), "t:inset;c:ff7f7f7f;p:[ 1 2 3 1 ]|");
}

TEST (ShadowParser, AColourFromAVariableOfTheSheetColoursTheShadow)
{
    for (auto* css : { "--c: #ff0000; box-shadow: 1px 2px 3px var(--c);", "--c: red; box-shadow: var(--c) 1px 2px 3px;",
                       "--c: rgba(255, 0, 0, 1); box-shadow: 1px 2px 3px var(--c);" })
    {
        auto list = sheetOf (css)->getShadow ({}, { "box-shadow", 0 }, false);
        // The rgba case has commas inside its brackets. A count of one shows that they do not
        // split the shadow once the variable is filled in.
        ASSERT_EQ (list.size(), 1u) << css;
        EXPECT_EQ (list[0].colour, juce::Colours::red) << css;
        EXPECT_EQ (list[0].offset, juce::Point<int> (1, 2)) << css;
        EXPECT_EQ (list[0].radius, 3) << css;
    }
}

TEST (TransformParser, AOneValueScaleBlendsTowardsATwoValueScaleFromItsOwnValue)
{
    KeywordDatabase db;
    auto from = TransformParser (db, "scale(2)").parse ({}, 16.0f);
    auto to = TransformParser (db, "scale(3, 4)").parse ({}, 16.0f);
    ASSERT_EQ (from.size(), 1u);
    ASSERT_EQ (to.size(), 1u);

    // One scale value stands for both axes, so y blends from 2 to 4 and gives 3. Taking the
    // missing y as 1 would give 2.5.
    auto mid = TransformParser::interpolateTransforms (from, to, 0.5f);
    ASSERT_EQ (mid.size(), 1u);
    EXPECT_FLOAT_EQ (mid[0].values[0], 2.5f);
    EXPECT_FLOAT_EQ (mid[0].values[1], 3.0f);

    // A missing entry is the identity of the other side's type: a scale grows from 1.
    auto grown = TransformParser::interpolateTransforms ({}, to, 0.5f);
    ASSERT_EQ (grown.size(), 1u);
    EXPECT_FLOAT_EQ (grown[0].values[0], 2.0f);
    EXPECT_FLOAT_EQ (grown[0].values[1], 2.5f);
}
