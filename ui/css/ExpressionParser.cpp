/*
 * Turns the size texts of a style sheet into pixel values. evaluate() sends a text that starts
 * with a letter through the recursive parser and evaluates the resulting tree, while other texts
 * go straight to evaluateValue(). Both ways meet in evaluateValue(), which reads the number with
 * parseNumber() and scales it by the unit and the reference box. Parse errors travel as a thrown
 * juce::Result and are caught in evaluate(), so code that calls Node::parse() directly has to
 * catch them itself. No state is kept between calls.
 */
#include "ui/css/ExpressionParser.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace orvo::simple_css
{

bool isStyleSheetWhitespace (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case ' ': case '\t': case '\n': case '\r': case 0x0b: case 0x0c:
        case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
            return true;

        default:
            return c >= 0x2000 && c <= 0x200a;
    }
}

namespace
{
    // The order must match ExpressionType, because parseNode() casts the index found here to the
    // enum.
    const char* const typeNames[] = { "none", "value", "calc", "min", "max", "clamp" };

    using CharPtr = juce::String::CharPointerType;

    void skipWhitespace (CharPtr& p, CharPtr end)
    {
        while (p != end && isStyleSheetWhitespace (*p))
            ++p;
    }

    [[noreturn]] void fail (const juce::String& message)
    {
        throw juce::Result::fail (message);
    }

    // Recursive descent over one expression, leaving p behind what was read. At the end of the
    // text it returns a node of type none, which evaluates to 0.
    ExpressionNode parseNode (CharPtr& p, CharPtr end, int depth)
    {
        ExpressionNode node;

        if (p == end)
            return node;

        // The outermost node has depth 0, so 64 functions around one value still parse and a 65th
        // throws.
        if (depth > ExpressionParser::maxNestingDepth)
            fail ("Expression nested too deeply");

        auto first = *p;

        if (first != 'c' && first != 'm')
        {
            node.type = ExpressionType::value;
            auto start = p;

            // An operand runs up to white space, a comma or a closing parenthesis, so an operator
            // needs a space before it: "100% - 10px" gives two operands, but "100%-10px" is read
            // as a single text.
            while (p != end && ! isStyleSheetWhitespace (*p) && *p != ',' && *p != ')')
                ++p;

            node.text = juce::String (start, p);
            skipWhitespace (p, end);
            return node;
        }

        auto nameStart = p;

        while (p != end && *p != '(' && ! isStyleSheetWhitespace (*p))
            ++p;

        juce::String name (nameStart, p);
        node.type = ExpressionType::none;

        if (name.length() <= 5)
        {
            for (int i = 0; i < (int) std::size (typeNames); ++i)
            {
                // The first entry that begins with the name wins, so a shortened name is accepted:
                // "cl" gives clamp, "ma" gives max, and "m" gives min because it comes before max.
                if (juce::String (typeNames[i]).startsWith (name))
                {
                    node.type = (ExpressionType) i;
                    break;
                }
            }
        }

        if (node.type != ExpressionType::calc && node.type != ExpressionType::min
             && node.type != ExpressionType::max && node.type != ExpressionType::clamp)
            fail ("Unknown expression type " + name);

        skipWhitespace (p, end);

        if (p == end)
            fail (juce::String ("expected: ") + "(" + ", got EOF");

        if (*p != '(')
            fail (juce::String ("expected: ") + "(" + ", got: " + juce::String::charToString (*p));

        ++p;

        // A space after the opening parenthesis, as in "calc( 100% - 10px )", would otherwise be
        // read as an empty first operand and the first digit as the operator.
        skipWhitespace (p, end);

        while (p != end)
        {
            node.children.push_back (parseNode (p, end, depth + 1));

            if (p == end)
                break;

            if (*p == ')')
            {
                ++p;
                break;
            }

            skipWhitespace (p, end);

            if (p == end)
                break;

            // The separator is a comma or an operator, and the last one read stays in op. Stepping
            // over it also guarantees progress when the operand was empty, so the loop ends for
            // texts such as "min(,,)".
            node.op = *p;
            ++p;
            skipWhitespace (p, end);
        }

        return node;
    }
}

ExpressionNode ExpressionParser::Node::parse (juce::String::CharPointerType& position, juce::String::CharPointerType end)
{
    return parseNode (position, end, 0);
}

// Evaluates the operands depth first against the same context. With a reference width of 200,
// "calc(100% - 10px)" holds the operands 200 and 10 and the operator '-', which gives 190.
float ExpressionParser::Node::evaluate (const ExpressionContext& context) const
{
    switch (type)
    {
        case ExpressionType::value:
            return evaluateValue (text, context);

        case ExpressionType::calc:
        {
            // An empty list arises when the text ends right after the opening parenthesis.
            // "calc()" instead holds one operand with empty text, which evaluates to 0 as well.
            if (children.empty())
                return 0.0f;

            if (children.size() == 1)
                return children[0].evaluate (context);

            if (children.size() > 2)
            {
                // One node holds one operator, so a longer chain has no single meaning.
                auto smallest = std::numeric_limits<float>::max();

                for (auto& c : children)
                    smallest = juce::jmin (smallest, c.evaluate (context));

                return smallest;
            }

            auto a = children[0].evaluate (context);
            auto b = children[1].evaluate (context);

            switch (op)
            {
                case '*': return a * b;
                case '+': return a + b;
                case '-': return a - b;
                case '/': return b > 0.0f ? a / b : 0.0f;
                default:  return 0.0f;
            }
        }

        case ExpressionType::min:
        {
            if (children.empty())
                return 0.0f;

            auto v = std::numeric_limits<float>::max();

            for (auto& c : children)
                v = juce::jmin (v, c.evaluate (context));

            return v;
        }

        case ExpressionType::max:
        {
            if (children.empty())
                return 0.0f;

            auto v = std::numeric_limits<float>::lowest();

            for (auto& c : children)
                v = juce::jmax (v, c.evaluate (context));

            return v;
        }

        case ExpressionType::clamp:
        {
            if (children.size() != 3)
                return 0.0f;

            auto low = children[0].evaluate (context);
            auto value = children[1].evaluate (context);
            auto high = children[2].evaluate (context);
            // The lower bound wins when the bounds contradict each other: clamp(10px, 5px, 8px)
            // gives 10.
            return low > value ? low : juce::jmin (high, value);
        }

        case ExpressionType::none:
            break;
    }

    return 0.0f;
}

float ExpressionParser::evaluate (const juce::String& text, const ExpressionContext& context)
{
    // Digits, signs and the empty text take this short way, which cannot throw a parse error.
    // Words such as "auto" start with a letter and reach evaluateValue() through a value node
    // instead.
    if (! juce::CharacterFunctions::isLetter (text[0]))
        return juce::jlimit (-maxLength, maxLength, evaluateValue (text, context));

    try
    {
        auto p = text.getCharPointer();
        auto end = p.findTerminatingNull();
        auto v = Node::parse (p, end).evaluate (context);
        return juce::jlimit (-maxLength, maxLength, FloatSanitizers::sanitizeFloatNumber (v));
    }
    catch (const juce::Result&)
    {
        // Reached for unknown function names, a missing opening parenthesis and nesting that is
        // too deep.
        return context.fontSize;
    }
}

namespace
{
    /** For a number that no double holds: whether it lies beyond the largest one rather than
        next to nothing. Its power of ten is the place of its first significant digit plus its
        exponent; both counts are held far from overflow, megabytes of digits included.
    */
    bool isBeyondEveryDouble (std::string_view number) noexcept
    {
        // Large enough for the length of a real text, yet small enough that exponent * 10 + 9 and
        // the final sum stay within a long long.
        constexpr long long cap = 1LL << 50;
        size_t i = 0;

        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;

        long long place = 0;
        bool significant = false;

        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            if (significant || number[i] != '0')
            {
                significant = true;
                place = std::min (place + 1, cap);
            }

        // The count of integer digits becomes a power of ten: "123" has three digits and its first
        // one stands for 10^2.
        if (significant)
            --place;

        if (i < number.size() && number[i] == '.')
            for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
                if (! significant)
                {
                    // Each fractional digit up to and including the first non-zero one lowers the
                    // place by one, so "0.001" ends at -3.
                    place = std::max (place - 1, -cap);
                    significant = number[i] != '0';
                }

        long long exponent = 0;

        if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
        {
            ++i;
            const bool negative = i < number.size() && number[i] == '-';

            if (i < number.size() && (number[i] == '-' || number[i] == '+'))
                ++i;

            for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
                exponent = std::min (exponent * 10 + (number[i] - '0'), cap);

            if (negative)
                exponent = -exponent;
        }

        // The sign of the sum is enough, because only numbers outside the range of a double get
        // here: "0.001e400" gives -3 + 400 and is too large, "1000e-500" gives 3 - 500 and is too
        // small.
        return place + exponent > 0;
    }
}

double ExpressionParser::parseNumber (const juce::String& text) noexcept
{
    const auto utf8 = text.trimStart().toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();

    // std::from_chars accepts a leading minus but no plus.
    if (begin != end && *begin == '+')
        ++begin;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    double value = 0.0;
    // Reading stops at the first character that cannot belong to the number, so units need no
    // stripping: in "2em" the 'e' has no exponent digits after it and the result is 2. The process
    // locale has no influence.
    const auto result = std::from_chars (begin, end, value);

    if (result.ec == std::errc::result_out_of_range)
    {
        // too large or too small: "0.000…1" and "1000…e-50" say which only through the place
        // of their first significant digit and their exponent together
        if (! isBeyondEveryDouble ({ begin, (size_t) (result.ptr - begin) }))
            return 0.0;

        // beyond every double, as JUCE reads it: an endless duration stays endless
        const auto endless = std::numeric_limits<double>::infinity();
        // from_chars leaves value untouched when the number is out of range, so the sign has to
        // come from the text.
        return (begin != end && *begin == '-') ? -endless : endless;
    }

    if (result.ec != std::errc() || std::isnan (value))
        return 0.0;

    if (std::isinf (value))
        return value;

    // beyond a float is endless too, as a float holds it
    if (std::abs (value) > largest)
        return std::copysign (std::numeric_limits<double>::infinity(), value);

    return value;
}

int ExpressionParser::parseInteger (const juce::String& text) noexcept
{
    // A double holds both int limits exactly, so limiting before the cast keeps the conversion
    // defined.
    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();

    // parseNumber never gives NaN, and an infinity is held like any other number out of range
    return (int) juce::jlimit (lowest, highest, std::trunc (parseNumber (text)));
}

float ExpressionParser::evaluateValue (const juce::String& text, const ExpressionContext& context)
{
    auto number = (float) parseNumber (text);
    auto reference = context.useWidth ? context.area.getWidth() : context.area.getHeight();
    float result;

    // The order of the tests matters little except that longer units must not be caught by a
    // shorter ending. "vh" takes a percentage of the box's height even when useWidth is set: 50vh
    // in a box 300 high gives 150. Angles become radians, so 180deg gives about 3.14, and a number
    // without a known unit is returned as it is.
    if (text == "auto")
        result = reference;
    else if (text.endsWith ("vh"))
        result = (float) ((double) number * 0.01 * (double) context.area.getHeight());
    else if (text.endsWith ("x"))
        result = number;
    else if (text.endsWith ("%"))
        result = number * reference * 0.01f;
    else if (text.endsWith ("em"))
        result = number * context.fontSize;
    else if (text.endsWith ("deg"))
        result = number / 180.0f * 3.1415927f;
    else
        result = number;

    return FloatSanitizers::sanitizeFloatNumber (result);
}

} // namespace orvo::simple_css
