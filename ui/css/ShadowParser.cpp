/*
 * Converts shadow lists between declaration words, stored text and whole-pixel numbers. The words
 * constructor keeps lengths as text, as it is given no area; toString writes them out, and the
 * area constructor evaluates them for one box. getShadowParameters then picks the drop or the
 * inner ones, which interpolateShadows can blend and shadowsToString can print again. The area
 * constructor depends on the exact separators that toString writes, so the two must change
 * together.
 */
#include "ui/css/ShadowParser.h"

#include "ui/css/ColourInfo.h"
#include "ui/css/ExpressionParser.h"
#include "ui/css/ValueType.h"

namespace orvo::simple_css
{

ShadowParser::ShadowParser (const juce::StringArray& words)
{
    Data current;

    // Stores the shadow being read and starts a fresh one. Without content it does nothing, so the
    // final call adds no shadow after a closing comma. Two lengths, "1px 2px", become "1px 2px 0px
    // 0px"; three gain just the spread.
    auto complete = [this, &current]
    {
        if (! current.hasContent)
            return;

        if (current.positions.size() < 3)
            current.positions.add ("0px");

        if (current.positions.size() < 4)
            current.positions.add ("0px");

        shadows.push_back (current);
        current = {};
    };

    for (auto word : words)
    {
        auto startsNew = word.startsWithChar (',');
        auto endsHere = word.endsWithChar (',');

        if (startsNew)
            word = word.substring (1);

        if (endsHere)
            word = word.dropLastCharacters (1);

        // A leading comma ends the previous shadow before this word is stored, a trailing one ends
        // the current shadow afterwards: the colour in "red," still belongs to the shadow it
        // closes.
        if (startsNew)
            complete();

        auto type = getValueType (word);

        if (word == "inset")
            current.inset = true;
        else if (type == ValueType::Colour || word.startsWith ("0x"))   // a variable holds the parser's "0x" form
            current.colour = ColourInfo::parseColour (word);
        else if (type == ValueType::Size || type == ValueType::Number)
            current.positions.add (word);

        current.hasContent = true;

        if (endsHere)
            complete();
    }

    complete();
}

ShadowParser::ShadowParser (const juce::String& shadowText, juce::Rectangle<float> area)
{
    if (shadowText == "none")
        return;

    auto pieces = juce::StringArray::fromTokens (shadowText, "|", "");
    // The "|" that ends the last shadow leaves an empty piece behind it.
    pieces.removeEmptyStrings();

    for (auto& piece : pieces)
    {
        if (piece.startsWith ("none"))
            continue;

        auto parts = juce::StringArray::fromTokens (piece, ";", "");
        Data d;
        d.hasContent = true;
        d.inset = parts[0].contains ("inset");
        d.colour = juce::Colour::fromString (parts[1].substring (2));

        // "p:[ 0px 2px 4px 0px ]" splits into "[", "0px", "2px", "4px", "0px", "]", so i + 1 below
        // skips the bracket.
        auto words = juce::StringArray::fromTokens (parts[2].substring (2), " ", "");
        int* targets[] = { &d.offsetX, &d.offsetY, &d.blur, &d.spread };

        for (int i = 0; i < 4; ++i)
        {
            d.positions.add (words[i + 1]);
            *targets[i] = juce::roundToInt (ExpressionParser::evaluate (words[i + 1], { false, area, 16.0f }));
        }

        shadows.push_back (d);
    }
}

juce::String ShadowParser::toString (const std::vector<Data>& list)
{
    juce::String s;

    for (auto& d : list)
    {
        s << "t:" << (d.inset ? "inset;" : "outer;");
        s << "c:" << juce::String::toHexString ((juce::int64) d.colour.getARGB()) << ";";
        s << "p:[ ";

        for (auto& p : d.positions)
            s << p << " ";

        s << "]|";
    }

    return s;
}

std::vector<ShadowParameters> ShadowParser::getShadowParameters (bool inset) const
{
    std::vector<ShadowParameters> list;

    for (auto& d : shadows)
        if (d.inset == inset)
            list.push_back ({ d.colour, d.blur, { d.offsetX, d.offsetY }, d.spread, d.inset });

    return list;
}

std::vector<ShadowParameters> ShadowParser::interpolateShadows (const std::vector<ShadowParameters>& a,
                                                                const std::vector<ShadowParameters>& b, float t)
{
    std::vector<ShadowParameters> result;

    if (a.size() != b.size() || a.empty())
        return result;

    // With t = 0.25, the values 2 and 10 give 1.5 + 2.5 = 4.
    auto mix = [t] (int x, int y) { return juce::roundToInt ((float) x * (1.0f - t) + (float) y * t); };

    for (size_t i = 0; i < a.size(); ++i)
        result.push_back ({ a[i].colour.interpolatedWith (b[i].colour, t), mix (a[i].radius, b[i].radius),
                            { mix (a[i].offset.x, b[i].offset.x), mix (a[i].offset.y, b[i].offset.y) },
                            mix (a[i].spread, b[i].spread), a[i].inner || b[i].inner });

    return result;
}

juce::String ShadowParser::shadowsToString (const std::vector<ShadowParameters>& list)
{
    std::vector<Data> shadows;

    for (auto& p : list)
    {
        Data d;
        d.hasContent = true;
        d.inset = p.inner;
        d.colour = p.colour;
        // toString prints these texts, not the integer fields, which stay 0 here. Offset (0, 2),
        // radius 4 and spread 0 print without units as "p:[ 0 2 4 0 ]".
        d.positions = { juce::String (p.offset.x), juce::String (p.offset.y), juce::String (p.radius), juce::String (p.spread) };
        shadows.push_back (d);
    }

    return toString (shadows);
}

} // namespace orvo::simple_css
