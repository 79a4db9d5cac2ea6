#include "ui/css/ColourInfo.h"

#include "ui/css/ExpressionParser.h"
#include "ui/css/NamedColours.h"
#include "ui/css/StyleSheet.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace orvo::simple_css
{

namespace
{
    // Splits at the delimiter, keeping delimiters inside parentheses and quotes with their part.
    juce::StringArray splitOutsideGroups (const juce::String& text, juce::juce_wchar delimiter)
    {
        juce::StringArray parts;
        juce::String current;
        int depth = 0;
        juce::juce_wchar quote = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                depth = juce::jmax (0, depth - 1);
            else if (c == delimiter && depth == 0)
            {
                parts.add (current.trim());
                current = {};
                continue;
            }

            current << juce::String::charToString (c);
        }

        parts.add (current.trim());
        parts.removeEmptyStrings();
        return parts;
    }

    juce::Colour readHex (const juce::String& text)
    {
        return juce::Colour ((juce::uint32) (text.getHexValue64() & 0xffffffff));
    }

    juce::String toHex (juce::Colour c)
    {
        return juce::String::toHexString ((juce::int64) c.getARGB());
    }
}

//==============================================================================
std::optional<juce::Colour> ColourInfo::findNamedColour (const juce::String& name)
{
    // The parser asks for every value it cannot otherwise place ("solid", "calc(...)"): a map
    // built once answers without comparing the text with every name of the table.
    static const auto byName = []
    {
        std::unordered_map<std::string, juce::uint32> map;
        int num = 0;
        auto* table = getNamedColours (num);

        for (int i = num; --i >= 0;)   // the first entry of a name wins, as in a search from the top
            map[table[i].name] = table[i].argb;

        return map;
    }();

    if (auto it = byName.find (name.toStdString()); it != byName.end())
        return juce::Colour (it->second);

    return std::nullopt;
}

juce::Colour ColourInfo::parseColour (const juce::String& text)
{
    if (text.startsWithChar ('#'))
    {
        auto digits = text.substring (1);

        if (text.length() == 4)
        {
            juce::String doubled;

            for (auto c : { digits[0], digits[1], digits[2] })
                doubled << juce::String::charToString (c) << juce::String::charToString (c);

            digits = doubled;
        }

        return readHex ("0xFF" + digits);
    }

    if (text.startsWith ("0x"))
        return readHex (text);

    if (text.startsWith ("rgb") || text.startsWith ("hsl"))
    {
        auto inner = text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
        juce::StringArray parts;
        parts.addTokens (inner, ",", "\"'");
        parts.trim();

        int values[3] = {};

        for (int i = 0; i < 3; ++i)
            values[i] = juce::jlimit (0, 255, ExpressionParser::parseInteger (parts[i]));

        int alpha = 255;

        if (parts.size() > 3)
            alpha = juce::roundToInt (juce::jlimit (0.0, 1.0, ExpressionParser::parseNumber (parts[3])) * 255.0);

        if (text.startsWith ("hsl"))
            return juce::Colour::fromHSL ((float) values[0] / 255.0f, (float) values[1] / 255.0f,
                                          (float) values[2] / 255.0f, (float) alpha / 255.0f);

        return juce::Colour ((juce::uint8) values[0], (juce::uint8) values[1], (juce::uint8) values[2], (juce::uint8) alpha);
    }

    return findNamedColour (text).value_or (juce::Colour());
}

ColourInfo ColourInfo::parseColourInfo (const StyleSheet& sheet, juce::Rectangle<float> area,
                                        juce::Colour defaultColour, const juce::String& text)
{
    auto usesVariables = text.contains ("var(--");

    // Keyed by the whole text: a hash alone lets two colours that collide share one entry.
    if (! usesVariables)
        if (auto cached = sheet.colourCache.find (text); cached != sheet.colourCache.end())
            return cached->second;

    ColourInfo result;
    auto dependsOnArea = false;

    if (text.startsWith ("color-mix"))
    {
        auto inner = text.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        auto parts = splitOutsideGroups (inner, ',');
        auto first = splitOutsideGroups (parts[1], ' ');
        auto second = splitOutsideGroups (parts[2], ' ');
        auto amount = first.size() > 1 ? ExpressionParser::evaluate (first[1], { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f })
                                       : 0.0f;

        result.colour = parseColour (first[0]).interpolatedWith (parseColour (second[0]), 1.0f - amount);
    }
    else if (text.startsWith ("linear-gradient"))
    {
        auto inner = text.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        result.gradient = parseLinearGradient (area, inner);
        result.colour = defaultColour;
        dependsOnArea = true;
    }
    else if (text.startsWith ("rgb") || text.startsWith ("hsl") || text.startsWithChar ('#'))
    {
        result.colour = parseColour (text);
    }
    else if (auto named = findNamedColour (text))
    {
        // The parser stores colours in the "0x" form, but a variable's value reaches here as
        // the script or the sheet wrote it.
        result.colour = *named;
    }
    else
    {
        result.colour = readHex (text);
    }

    // A gradient is laid over one area with one fallback colour: caching it without them would
    // hand the next box of another size the wrong gradient.
    if (! usesVariables && ! dependsOnArea)
        sheet.colourCache[text] = result;

    return result;
}

juce::ColourGradient ColourInfo::parseLinearGradient (juce::Rectangle<float> area, const juce::String& inner)
{
    auto parts = splitOutsideGroups (inner, ',');
    juce::ColourGradient g;
    g.isRadial = false;

    auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Point<float> from, to;
    auto firstStop = 1;
    auto head = parts[0];

    if (head.startsWith ("to "))
    {
        auto rest = head.substring (3);
        auto top = rest.contains ("top"), bottom = rest.contains ("bottom");
        auto left = rest.contains ("left"), right = rest.contains ("right");

        if (top == bottom) top = bottom = false;
        if (left == right) left = right = false;

        if (top || bottom || left || right)
        {
            auto fx = left ? x + w : x;
            auto tx = right ? x + w : x;
            auto fy = top ? y + h : y;
            auto ty = bottom ? y + h : y;

            from = { fx, fy };
            to = { tx, ty };
        }
    }
    else if (head.endsWith ("deg"))
    {
        auto m = juce::jmax (w, h);
        juce::Point<float> centre (x + w * 0.5f, y + h * 0.5f);
        auto angle = (float) ExpressionParser::parseInteger (head) / 180.0f * juce::MathConstants<float>::pi + juce::MathConstants<float>::pi;
        auto rotation = juce::AffineTransform::rotation (angle, centre.x, centre.y);

        from = juce::Point<float> (centre.x, centre.y - m * 0.5f).transformedBy (rotation);
        to = juce::Point<float> (centre.x, centre.y + m * 0.5f).transformedBy (rotation);
    }
    else
    {
        from = { x, y };
        to = { x, y + h };
        firstStop = 0;
    }

    g.point1 = from;
    g.point2 = to;

    auto numStops = parts.size() - firstStop;
    juce::Colour last;

    for (int i = firstStop; i < parts.size(); ++i)
    {
        auto words = splitOutsideGroups (parts[i], ' ');

        if (words.isEmpty())
            continue;

        last = parseColour (words[0]);

        if (words.size() == 1)
        {
            auto position = (float) (i - firstStop) / (float) juce::jmax (numStops - 1, 1);
            FloatSanitizers::sanitizeFloatNumber (position);
            g.addColour (juce::jlimit (0.0, 1.0, (double) position), last);
        }
        else
        {
            if (g.getNumColours() == 0)
                g.addColour (0.0, last);

            for (int wi = 1; wi < words.size(); ++wi)
                g.addColour (juce::jlimit (0.0, 1.0, ExpressionParser::parseInteger (words[wi]) / 100.0), last);
        }
    }

    while (g.getNumColours() < 2)
        g.addColour (1.0, last);

    return g;
}

juce::String ColourInfo::gradientToString (juce::Rectangle<float> area, const juce::ColourGradient& g)
{
    auto x0 = area.getX(), y0 = area.getY(), x1 = area.getRight(), y1 = area.getBottom();
    auto p1 = g.point1, p2 = g.point2;
    using P = juce::Point<float>;
    juce::String direction;

    auto is = [] (P p, float px, float py) { return p.x == px && p.y == py; };

    if (is (p2, x0, y0))
        direction = is (p1, x0, y1) ? "to top" : is (p1, x1, y1) ? "to left top" : "to left";
    else if (is (p2, x1, y0))
        direction = is (p1, x0, y0) ? "to right" : is (p1, x0, y1) ? "to right top" : "to top";
    else if (is (p2, x0, y1))
        direction = is (p1, x0, y0) ? "to bottom" : is (p1, x1, y0) ? "to left bottom" : is (p1, x1, y1) ? "to left" : "to bottom";
    else if (is (p2, x1, y1))
        direction = is (p1, x0, y0) ? "to right bottom" : is (p1, x1, y0) ? "to bottom" : "to right";
    else
        direction = juce::String (juce::roundToInt (juce::radiansToDegrees (std::atan2 (p2.x - p1.x, p1.y - p2.y)))) + "deg";

    juce::String s = "linear-gradient(" + direction;

    for (int i = 0; i < g.getNumColours(); ++i)
        s << ", #" << toHex (g.getColourAtPosition (g.getColourPosition (i)));

    return s + ")";
}

juce::String ColourInfo::colourInfoToString (juce::Rectangle<float> area, const ColourInfo& c)
{
    return c.isGradient() ? gradientToString (area, c.gradient) : toHex (c.colour);
}

ColourInfo ColourInfo::interpolateColourInfo (const ColourInfo& a, const ColourInfo& b, float t)
{
    ColourInfo result;

    if (! a.isGradient() && ! b.isGradient())
    {
        result.colour = a.colour.interpolatedWith (b.colour, t);
        return result;
    }

    auto& g = result.gradient;
    g.isRadial = false;

    if (a.isGradient() && b.isGradient())
    {
        g.point1 = a.gradient.point1 + (b.gradient.point1 - a.gradient.point1) * t;
        g.point2 = a.gradient.point2 + (b.gradient.point2 - a.gradient.point2) * t;
    }
    else
    {
        auto& source = a.isGradient() ? a.gradient : b.gradient;
        g.point1 = source.point1;
        g.point2 = source.point2;
    }

    auto na = a.gradient.getNumColours(), nb = b.gradient.getNumColours();
    auto& longer = na >= nb ? a.gradient : b.gradient;

    for (int i = 0; i < juce::jmax (na, nb); ++i)
    {
        auto position = longer.getColourPosition (i);
        auto start = a.isGradient() ? a.gradient.getColourAtPosition (position) : a.colour;
        auto end = b.isGradient() ? b.gradient.getColourAtPosition (position) : b.colour;
        g.addColour (position, start.interpolatedWith (end, t));
    }

    return result;
}

} // namespace orvo::simple_css
