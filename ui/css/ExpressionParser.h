#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo::simple_css
{

/** True for the white space of style sheets: the ASCII white space and the other Unicode
    white-space characters (no-break space, the typographic spaces, line and paragraph separators).
    The C library's test depends on the process locale, so the same sheet would read differently
    in hosts that set one.
*/
bool isStyleSheetWhitespace (juce::juce_wchar c) noexcept;

/** What a size text refers to when it is turned into pixels for one box. */
struct ExpressionContext
{
    bool useWidth = true;                  // percentages and "auto" refer to the width, else the height
    juce::Rectangle<float> area;           // the reference box
    float fontSize = 16.0f;                // what "em" multiplies
};

enum class ExpressionType
{
    none = 0,
    value,
    calc,
    min,
    max,
    clamp
};

/** Turns size texts ("12px", "50%", "2em", "calc(100% - 10px)", nested min/max/clamp) into
    pixels. Every property getter that returns a size or angle evaluates through it.
*/
struct ExpressionParser
{
    /** One node of a parsed expression; a function node holds its operands by value. */
    struct Node
    {
        /** Reads one expression and advances the position; throws a failed juce::Result. */
        static Node parse (juce::String::CharPointerType& position, juce::String::CharPointerType end);

        float evaluate (const ExpressionContext& context) const;

        ExpressionType type = ExpressionType::none;
        juce::juce_wchar op = 0;
        juce::String text;
        std::vector<Node> children;
    };

    /** The entry of every caller: never throws; an unparsable expression gives the font size,
        zero, denormal, infinite and NaN results give 0, and results are kept within maxLength.
    */
    static float evaluate (const juce::String& text, const ExpressionContext& context);

    /** The number a style sheet's text starts with ("12px" gives 12, "abc" 0), numbers
        beyond a float's range ("1e40", "1e999") infinite. Outside style sheets may hold digit runs
        and exponents that JUCE's own number readers overflow an int on.
    */
    static double parseNumber (const juce::String& text) noexcept;

    /** The whole number a style sheet's text starts with, read as parseNumber reads it, cut
        towards zero and held within an int: "12.7" gives 12, "1e99" and "inf" the largest int,
        "abc", "nan" and "-" 0.
    */
    static int parseInteger (const juce::String& text) noexcept;

    /** A million pixels either way: JUCE lays out and renders in integer pixels, and a length
        beyond their range ("1e12px") is undefined behaviour there.
    */
    static constexpr float maxLength = 1.0e6f;

    /** One plain value with its unit. */
    static float evaluateValue (const juce::String& text, const ExpressionContext& context);

    /** Deeper nesting fails to parse, so that a hostile sheet cannot exhaust the stack. */
    static constexpr int maxNestingDepth = 64;
};

using ExpressionNode = ExpressionParser::Node;

} // namespace orvo::simple_css
