/*
 * Length expressions are evaluated for a box and a font size, and the number readers beneath are
 * tried at the limits of their ranges. ExpressionNode::parse throws a juce::Result on a syntax
 * error, and evaluate answers such a failure with the font size. Results that are not finite
 * become 0 instead, so the two outcomes can be told apart as long as the font size is not 0.
 */
#include "ui/css/ExpressionParser.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvo::simple_css;

TEST (ExpressionParser, EvaluatesUnitsAndFunctionsForABox)
{
    // The first value picks the axis that "auto" and percentages refer to: the width of 200 if
    // true, the height of 100 if false. The last one is the font size, so 2em gives 2 * 16 = 32.
    ExpressionContext wide { true, { 0.0f, 0.0f, 200.0f, 100.0f }, 16.0f };
    ExpressionContext tall { false, { 0.0f, 0.0f, 200.0f, 100.0f }, 16.0f };

    struct Case { const char* text; const ExpressionContext* context; float expected; };
    // In the clamp rows 2% is 4 and is raised to 10, 80% is 160 and is cut to 100, and 25% is 50
    // and stands; with an argument missing the result is 0. In the nested min, 200 - 150 = 50
    // loses against 40. A missing closing parenthesis is no failure: "calc(1px + 2px" still gives
    // 3.
    const Case cases[] = {
        { "auto", &wide, 200.0f },           { "auto", &tall, 100.0f },
        { "50%", &wide, 100.0f },            { "50%", &tall, 50.0f },
        { "12px", &wide, 12.0f },            { "2em", &wide, 32.0f },
        { "1.5rem", &wide, 24.0f },          { "10vh", &wide, 10.0f },
        { "90deg", &wide, 1.5707964f },      { "7pt", &wide, 7.0f },
        { "calc(100% - 10px)", &wide, 190.0f },
        { "calc(100%-10px)", &wide, 100.0f },     // one operand: only its leading number counts
        { "calc(50% * 2)", &wide, 200.0f },
        { "calc(10px / 0)", &wide, 0.0f },        // a divisor of 0 gives 0, not infinity
        { "calc(10px / -2)", &wide, 0.0f },
        { "calc(10px % 2)", &wide, 0.0f },
        { "min(10px, 20px)", &wide, 10.0f },
        { "max(-10px, -20px)", &wide, -10.0f },
        { "min(calc(100% - 150px), 40px)", &wide, 40.0f },
        { "clamp(10px, 2%, 100px)", &wide, 10.0f },
        { "clamp(10px, 80%, 100px)", &wide, 100.0f },
        { "clamp(10px, 25%, 100px)", &wide, 50.0f },
        { "clamp(10px, 25%)", &wide, 0.0f },
        { "calc 12", &wide, 16.0f },              // parse failure gives the font size
        { "cabbage(1px)", &wide, 16.0f },
        { "mx(1px)", &wide, 16.0f },
        { "c(3px + 4px)", &wide, 7.0f },          // "c" selects calc
        { "calc(", &wide, 0.0f },
        { "calc(1px + 2px", &wide, 3.0f },
        { "", &wide, 0.0f },
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (ExpressionParser::evaluate (c.text, *c.context), c.expected) << c.text;
}

TEST (ExpressionParser, SpacesInsideTheParenthesesDoNotChangeTheResult)
{
    // A space after "(" was read as an empty first operand and the next digit as the operator.
    ExpressionContext wide { true, { 0.0f, 0.0f, 200.0f, 100.0f }, 16.0f };

    struct Case { const char* text; float expected; };
    const Case cases[] = { { "calc( 100% - 10px )", 190.0f },        { "min( 10px, 20px )", 10.0f },
                           { "clamp( 10px, 25%, 100px )", 50.0f },   { "calc( calc( 10px + 5px ) * 2 )", 30.0f },
                           { "calc(\t100% -\n10px)", 190.0f },      { "calc( )", 0.0f } };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (ExpressionParser::evaluate (c.text, wide), c.expected) << c.text;

    // Unicode white space separates operands as a space does, whatever the process locale.
    auto nbsp = juce::String::charToString (0xa0);
    EXPECT_FLOAT_EQ (ExpressionParser::evaluate ("calc(100%" + nbsp + "-" + nbsp + "10px)", wide), 190.0f);
    EXPECT_FLOAT_EQ (ExpressionParser::evaluate ("min(" + juce::String::charToString (0x3000) + "10px, 20px)", wide), 10.0f);
}

TEST (ExpressionParser, ResultsThatAreNotFiniteBecomeZero)
{
    // 100% is 1e38 here, and a hundred times that is beyond the largest float, about 3.4e38. At
    // the other end 1e-42, below the smallest normal float, is also expected to be exactly 0.
    ExpressionContext context { true, { 0.0f, 0.0f, 1.0e38f, 1.0f }, 16.0f };
    EXPECT_EQ (ExpressionParser::evaluate ("calc(100% * 100)", context), 0.0f);
    EXPECT_EQ (ExpressionParser::evaluate ("1e-42px", context), 0.0f);
    EXPECT_EQ (ExpressionParser::evaluate ("1e40px", context), 0.0f);
}

TEST (ExpressionParser, ParseFailuresNameTheExpectedCharacter)
{
    // parse is called directly because evaluate turns the failure into a number and its message
    // would be lost. An empty string means that nothing was thrown, so a successful parse cannot
    // pass for a failure.
    auto failureOf = [] (const juce::String& text) -> juce::String
    {
        auto p = text.getCharPointer();

        try { ExpressionNode::parse (p, p.findTerminatingNull()); }
        catch (const juce::Result& r) { return r.getErrorMessage(); }

        return {};
    };

    // The blank after "calc" is skipped before the parenthesis is looked for, so the message names
    // the 1.
    EXPECT_EQ (failureOf ("calc 12"), "expected: (, got: 1");
    EXPECT_EQ (failureOf ("calc"), "expected: (, got EOF");
    EXPECT_EQ (failureOf ("mixers(1)"), "Unknown expression type mixers");
}

TEST (ExpressionParser, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    auto text = juce::String::repeatedString ("calc(", 100000);

    // The font size shows that the nesting was refused as a parse failure; a single "calc(" is
    // accepted and gives 0.
    ExpressionContext context;
    EXPECT_EQ (ExpressionParser::evaluate (text, context), context.fontSize);
}

// JUCE's number readers step an int past its range on long digit runs and exponents, which a
// style sheet from outside may hold.
TEST (ExpressionParser, NumbersWithLongDigitRunsOrExponentsReadAsAFloatHoldsThem)
{
    const auto endless = std::numeric_limits<double>::infinity();
    struct Case { const char* text; double expected; };
    // 1e40 would fit a double but is endless here, being beyond the range of a float. Within that
    // range the value keeps a double's precision: twenty nines give exactly 1.0e20.
    const Case cases[] = {
        { "12px", 12.0 }, { "abc", 0.0 }, { "+3", 3.0 }, { "  2.5em", 2.5 }, { "-0.5", -0.5 },
        { "1e-999", 0.0 }, { "1e999s", endless }, { "-1e999", -endless }, { "1e40px", endless },
        { "1e66666666666666612px", endless }, { "99999999999999999999px", 1.0e20 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExpressionParser::parseNumber (c.text), c.expected) << c.text;

    ExpressionContext context;
    EXPECT_EQ (ExpressionParser::evaluate ("1e66666666666666612px", context), 0.0f);
}

// A number no double holds is either beyond the largest one or next to nothing; which of the
// two follows from where its first significant digit sits and from its exponent together.
TEST (ExpressionParser, ANumberNoDoubleHoldsIsEndlessOrNothingByItsMagnitude)
{
    const auto endless = std::numeric_limits<double>::infinity();
    // Four hundred zeros are enough to leave the range of a double at either end, roughly 1e-324
    // to 1e308.
    const juce::String zeros = juce::String::repeatedString ("0", 400);

    struct Case { juce::String text; double expected; };
    // Only the sum of position and exponent counts. In "0.", 400 zeros, "1e900" the digit stands
    // at 10^-401, and 900 more gives 10^499, which is endless. A 1 with 400 zeros and "e-50" is
    // 10^350, still endless, but with "e-800" it is 10^-400 and becomes 0. Zeros in front of the
    // first significant digit of a whole number add nothing.
    const Case cases[] = {
        { "0." + zeros + "1", 0.0 }, { "-0." + zeros + "1px", 0.0 }, { "0." + zeros + "1e5", 0.0 },
        { "." + zeros + "1", 0.0 }, { "0." + zeros + "1e900", endless },
        { "1" + zeros, endless }, { "-1" + zeros + "%", -endless }, { "1" + zeros + "e-50", endless },
        { "-1" + zeros + "e-50", -endless }, { "1" + zeros + "e-800", 0.0 }, { "0" + zeros + "1" + zeros, endless },
    };

    // The texts run to hundreds of characters, so a failed case shows only its start and its
    // length.
    for (const auto& c : cases)
        EXPECT_EQ (ExpressionParser::parseNumber (c.text), c.expected) << c.text.substring (0, 12) << " (" << c.text.length() << " characters)";

    EXPECT_EQ (ExpressionParser::parseInteger ("0." + zeros + "1"), 0);
}

TEST (ExpressionParser, WholeNumbersAreCutTowardsZeroAndHeldWithinAnInt)
{
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr auto least = std::numeric_limits<int>::min();

    struct Case { const char* text; int expected; };
    // Cutting towards zero makes -12.7 into -12, not -13. Infinite and oversized values stop at
    // the nearer limit of an int, while "nan" and texts without a number give 0.
    const Case cases[] = {
        { "12.7px", 12 }, { "-12.7", -12 }, { "+3", 3 }, { "1e3", 1000 }, { "abc", 0 }, { "-", 0 }, { "", 0 },
        { "nan", 0 }, { "inf", most }, { "-inf", least }, { "99999999999999999999", most },
        { "-99999999999999999999", least }, { "1e66666666666666612", most }, { "1e-66666666666666612", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExpressionParser::parseInteger (c.text), c.expected) << c.text;
}
