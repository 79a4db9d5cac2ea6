#include "engine/markdown/MarkdownStyleData.h"

#include "engine/foundation/graphics/LatoFonts.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    namespace Keys
    {
        const juce::Identifier font ("Font");
        const juce::Identifier boldFont ("BoldFont");
        const juce::Identifier fontSize ("FontSize");
        const juce::Identifier useSpecialBoldFont ("UseSpecialBoldFont");
        const juce::Identifier codeBgColour ("codeBgColour");
        const juce::Identifier linkBgColour ("linkBgColour");
        const juce::Identifier textColour ("textColour");
        const juce::Identifier codeColour ("codeColour");
        const juce::Identifier linkColour ("linkColour");
        const juce::Identifier headlineColour ("headlineColour");
        const juce::Identifier bgColour ("bgColour");
        const juce::Identifier tableBgColour ("tableBgColour");
        const juce::Identifier tableHeaderBgColour ("tableHeaderBgColour");
        const juce::Identifier tableLineColour ("tableLineColour");
    }

    /** The font name of the JSON form that stands for the built-in typeface. */
    const juce::String defaultFontName ("default");

    /** The value read as a 64-bit integer and cut to its low 32 bits; a text gives its leading
        decimal number (0 without one). Texts and fractions are read here rather than through
        var's conversions: those overflow (undefined in C++) on long digit runs and on numbers
        beyond the integer range, which scripts can hand in. Long digit runs wrap as 64-bit
        arithmetic does, and fractions beyond the range are held at its ends.
    */
    juce::uint32 readColourWord (const juce::var& v)
    {
        if (v.isDouble())
        {
            auto d = (double) v;

            if (! std::isfinite (d))
                return 0;

            constexpr auto twoToThe63 = 9223372036854775808.0;

            if (d >= twoToThe63)
                return (juce::uint32) std::numeric_limits<juce::int64>::max();

            if (d <= -twoToThe63)
                return (juce::uint32) std::numeric_limits<juce::int64>::min();

            return (juce::uint32) (juce::int64) d;
        }

        if (v.isString())
        {
            auto text = v.toString().trimStart();
            auto p = text.getCharPointer();
            bool negative = false;

            if (*p == '-' || *p == '+')
                negative = (p.getAndAdvance() == '-');

            juce::uint64 value = 0;

            while (p.isDigit())
                value = value * 10 + (juce::uint64) (p.getAndAdvance() - '0');

            return (juce::uint32) (negative ? ~value + 1 : value);
        }

        return (juce::uint32) (juce::int64) v;
    }
}

MarkdownStyleData::MarkdownStyleData()
    : font (LatoFonts::getRegular (defaultFontHeight)),
      boldFont()   // the platform's sans-serif at JUCE's default height of 14
{
}

MarkdownStyleData& MarkdownStyleData::operator= (MarkdownStyleData&& other) noexcept
{
    std::swap (font, other.font);
    std::swap (boldFont, other.boldFont);
    fontSize = other.fontSize;
    codeBgColour = other.codeBgColour;
    linkBgColour = other.linkBgColour;
    textColour = other.textColour;
    codeColour = other.codeColour;
    linkColour = other.linkColour;
    headlineColour = other.headlineColour;
    bgColour = other.bgColour;
    tableBgColour = other.tableBgColour;
    tableHeaderBgColour = other.tableHeaderBgColour;
    tableLineColour = other.tableLineColour;
    useSpecialBoldFont = other.useSpecialBoldFont;
    headlineFontSize = other.headlineFontSize;
    margins = other.margins;
    return *this;
}

MarkdownStyleData MarkdownStyleData::createBrightStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour (0xff333333);
    s.headlineColour = juce::Colour (0xff444444);
    s.bgColour = juce::Colour (0xffeeeeee);
    s.linkColour = juce::Colour (0xff000044);
    s.codeColour = juce::Colour (0xff333333);
    s.tableHeaderBgColour = juce::Colour (0x33808080);
    s.tableLineColour = juce::Colour (0x33808080);
    return s;
}

//==============================================================================
juce::var MarkdownStyleData::toDynamicObject (bool coloursAsText) const
{
    auto colourValue = [coloursAsText] (juce::Colour c) -> juce::var
    {
        if (coloursAsText)
            return juce::String::toHexString (c.getARGB());

        return (int) c.getARGB();
    };

    auto* obj = new juce::DynamicObject();
    juce::var result (obj);

    obj->setProperty (Keys::font, font.getTypefaceName());
    obj->setProperty (Keys::boldFont, boldFont.getTypefaceName());
    obj->setProperty (Keys::fontSize, (double) fontSize);
    obj->setProperty (Keys::bgColour, colourValue (bgColour));
    obj->setProperty (Keys::codeBgColour, colourValue (codeBgColour));
    obj->setProperty (Keys::linkBgColour, colourValue (linkBgColour));
    obj->setProperty (Keys::textColour, colourValue (textColour));
    obj->setProperty (Keys::codeColour, colourValue (codeColour));
    obj->setProperty (Keys::linkColour, colourValue (linkColour));
    obj->setProperty (Keys::tableHeaderBgColour, colourValue (tableHeaderBgColour));
    obj->setProperty (Keys::tableLineColour, colourValue (tableLineColour));
    obj->setProperty (Keys::tableBgColour, colourValue (tableBgColour));
    obj->setProperty (Keys::headlineColour, colourValue (headlineColour));
    obj->setProperty (Keys::useSpecialBoldFont, useSpecialBoldFont);

    return result;
}

bool MarkdownStyleData::fromDynamicObject (const juce::var& json, const FontLoader& loadFont)
{
    // Anything that is not an object reads like an empty one.
    auto has = [&json] (const juce::Identifier& key) { return json.getDynamicObject() != nullptr && json.hasProperty (key); };
    auto get = [&] (const juce::Identifier& key, const juce::var& defaultValue) { return has (key) ? json[key] : defaultValue; };

    auto fontName = get (Keys::font, defaultFontName).toString();
    auto boldFontName = get (Keys::boldFont, defaultFontName).toString();
    useSpecialBoldFont = (bool) get (Keys::useSpecialBoldFont, useSpecialBoldFont);

    // NaN or an infinity would spread into every headline height and line position: the
    // current size stays. Numbers beyond the float range (whose conversion is undefined) are
    // held at its ends; the written form of the largest float reads back just above it.
    auto newSize = (double) get (Keys::fontSize, (double) fontSize);

    if (std::isfinite (newSize))
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        fontSize = (float) juce::jlimit (-largest, largest, newSize);
    }

    // A custom name without a loader has no font to give: the current one stays.
    if (fontName == defaultFontName)
        font = LatoFonts::getRegular (defaultFontHeight);
    else if (loadFont)
        font = loadFont (fontName);

    if (boldFontName == defaultFontName)
    {
        boldFont = LatoFonts::getBold (defaultBoldFontHeight);
        useSpecialBoldFont = true;
    }
    else if (loadFont)
    {
        boldFont = loadFont (boldFontName);
    }

    const std::pair<const juce::Identifier*, juce::Colour*> colours[] = {
        { &Keys::codeBgColour, &codeBgColour }, { &Keys::linkBgColour, &linkBgColour },
        { &Keys::textColour, &textColour }, { &Keys::codeColour, &codeColour },
        { &Keys::linkColour, &linkColour }, { &Keys::headlineColour, &headlineColour },
        { &Keys::bgColour, &bgColour }, { &Keys::tableBgColour, &tableBgColour },
        { &Keys::tableHeaderBgColour, &tableHeaderBgColour }, { &Keys::tableLineColour, &tableLineColour }
    };

    for (auto& [key, colour] : colours)
        if (has (*key))
            *colour = juce::Colour (readColourWord (json[*key]));

    return true;
}

juce::Font MarkdownStyleData::getBoldFont() const
{
    if (useSpecialBoldFont)
        return boldFont;

    const auto f = font.withHeight (fontSize);

    if (f.isBold())
        return f;

    // Typefaces of other installations that have no bold cut here.
    if (f.getTypefaceName().startsWith ("Oxygen"))
        return LatoFonts::getBold (defaultBoldFontHeight).withHeight (f.getHeight());

    if (f.getTypefaceName().startsWith ("Source"))
        return juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (f.getHeight());

    return f.boldened();
}

juce::Font MarkdownStyleData::getItalicFont (const juce::Font& f)
{
    if (f.isItalic())
        return f;

    if (f.getTypefaceName().startsWith ("Oxygen"))
        return LatoFonts::getBold (defaultBoldFontHeight).withHeight (f.getHeight());

    if (f.getTypefaceName().startsWith ("Source"))
        return juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (f.getHeight());

    return f.italicised();
}

juce::Font MarkdownStyleData::getPlainFont (const juce::Font& f)
{
    if (f.getTypefaceName().startsWith ("Oxygen"))
        return LatoFonts::getRegular (defaultFontHeight).withHeight (f.getHeight());

    if (f.getTypefaceName().startsWith ("Source"))
        return juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (f.getHeight());

    return f.withStyle (f.getStyleFlags() & ~(juce::Font::bold | juce::Font::italic));
}

} // namespace orvo
