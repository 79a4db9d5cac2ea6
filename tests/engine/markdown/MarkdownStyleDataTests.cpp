/*
 * Checks the style of the markdown view: its built-in values, its JSON form, copying and moving,
 * and the choice of the bold font. A style is written with toDynamicObject and read with
 * fromDynamicObject, which asks a loader function for fonts that are not built in. Most reading
 * tests start from a style that differs from the defaults, so a value that was kept can be told
 * from one that was reset. The helpers at the top supply that style, a flat list of its colours,
 * and a loader that records the names it is asked for.
 */
#include "engine/markdown/MarkdownStyleData.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace orvo
{

namespace
{
    /** A style whose every colour, size and flag differs from the defaults. */
    MarkdownStyleData createChangedStyle()
    {
        MarkdownStyleData s;
        s.fontSize = 22.5f;
        // No two colours share a byte, so a swapped colour or channel shows up in a comparison.
        // The fonts, headline factors and margins keep their defaults here, and tests that need
        // others set them.
        s.codeBgColour = juce::Colour (0x01020304);
        s.linkBgColour = juce::Colour (0x05060708);
        s.textColour = juce::Colour (0x090a0b0c);
        s.codeColour = juce::Colour (0x0d0e0f10);
        s.linkColour = juce::Colour (0x11121314);
        s.headlineColour = juce::Colour (0x15161718);
        s.bgColour = juce::Colour (0x191a1b1c);
        s.tableBgColour = juce::Colour (0x1d1e1f20);
        s.tableHeaderBgColour = juce::Colour (0x21222324);
        // This colour has its top bit set, so it is negative as a signed number and covers the
        // sign on the way through JSON.
        s.tableLineColour = juce::Colour (0xf5262728);
        s.useSpecialBoldFont = true;
        return s;
    }

    // The order is the one used by the expected lists in the tests below. A colour added to the
    // style has to be added here too, or no comparison will notice it.
    std::vector<juce::uint32> coloursOf (const MarkdownStyleData& s)
    {
        return { s.codeBgColour.getARGB(), s.linkBgColour.getARGB(), s.textColour.getARGB(), s.codeColour.getARGB(),
                 s.linkColour.getARGB(), s.headlineColour.getARGB(), s.bgColour.getARGB(), s.tableBgColour.getARGB(),
                 s.tableHeaderBgColour.getARGB(), s.tableLineColour.getARGB() };
    }

    /** Gives every name a font of that name at height 10 and records the names asked for. */
    struct RecordingLoader
    {
        // The returned function holds a pointer to this recorder, so the recorder must outlive
        // each use of it.
        MarkdownStyleData::FontLoader get()
        {
            return [this] (const juce::String& name)
            {
                names.add (name);
                // The height of 10 matches none of the built-in fonts or sizes, so a font that
                // came from the loader can be recognised by it.
                return juce::Font (name, 10.0f, juce::Font::plain);
            };
        }

        juce::StringArray names;
    };

    juce::var parseJson (const juce::String& text)
    {
        auto v = juce::JSON::parse (text);
        // The fatal ASSERT macros need a function that returns void, so this one reports the
        // broken text and still returns the value.
        EXPECT_TRUE (v.isObject()) << text;
        return v;
    }
}

TEST (MarkdownStyleData, TheDefaultStyleIsTheDarkBuiltInOne)
{
    MarkdownStyleData s;

    EXPECT_EQ (s.font.getTypefaceName(), "Lato");
    EXPECT_EQ (s.font.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (s.font.getHeight(), 13.0f);
    // A fresh style has the platform's plain sans serif as its bold font. The built-in bold cut
    // comes in only when a style is read from JSON that names no other.
    EXPECT_EQ (s.boldFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (s.boldFont.isBold());
    EXPECT_FLOAT_EQ (s.boldFont.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (s.fontSize, 18.0f);
    EXPECT_FALSE (s.useSpecialBoldFont);

    // codeBg, linkBg, text, code, link, headline, bg, tableBg, tableHeaderBg, tableLine; the
    // table colours are grey at alpha 0.2, rounded to the byte 0x33.
    const std::vector<juce::uint32> expected { 0x33888888, 0x008888ff, 0xffffffff, 0xffffffff, 0xffaaaaff,
                                               0xff90ffb1, 0xff333333, 0x33808080, 0x33808080, 0x33808080 };
    EXPECT_EQ (coloursOf (s), expected);
    // An alpha of 0.2 is 0.2 * 255 = 51, which is 0x33.
    EXPECT_EQ (juce::Colour (0xff808080).withAlpha (0.2f).getARGB(), 0x33808080u);

    const std::array<float, 4> factors { 2.375f, 1.9375f, 1.5f, 1.2f };
    EXPECT_EQ (s.headlineFontSize, factors);

    // Margins start out with key 0 and no space. Code that fills them must set all three values of
    // a slot.
    for (auto& m : s.margins)
    {
        EXPECT_EQ (m.elementKey, 0);
        EXPECT_EQ (m.top, 0.0f);
        EXPECT_EQ (m.bottom, 0.0f);
    }
}

TEST (MarkdownStyleData, TheBrightStyleHasDarkTextOnALightBackground)
{
    auto s = MarkdownStyleData::createBrightStyle();
    // Only the text, code, link, headline and page background colours differ from the default
    // style. The code and link backgrounds and the three table colours are the same in both.
    const std::vector<juce::uint32> expected { 0x33888888, 0x008888ff, 0xff333333, 0xff333333, 0xff000044,
                                               0xff444444, 0xffeeeeee, 0x33808080, 0x33808080, 0x33808080 };
    EXPECT_EQ (coloursOf (s), expected);
    EXPECT_FLOAT_EQ (s.fontSize, 18.0f);
    EXPECT_EQ (s.font.getTypefaceName(), "Lato");
}

TEST (MarkdownStyleData, TheJsonFormHasItsKeysInOrderWithColoursAsSignedNumbers)
{
    auto json = MarkdownStyleData().toDynamicObject (false);
    auto* obj = json.getDynamicObject();
    // Stops the test here if the result is no object, as the loop below reads through the pointer.
    ASSERT_NE (obj, nullptr);

    juce::StringArray names;

    for (auto& p : obj->getProperties())
        names.add (p.name.toString());

    // The key names are case sensitive and mixed: the font keys and the flag begin with a capital,
    // the colours do not. Changing one would make stored styles lose that value on reading.
    EXPECT_EQ (names.joinIntoString (","),
               "Font,BoldFont,FontSize,bgColour,codeBgColour,linkBgColour,textColour,codeColour,linkColour,"
               "tableHeaderBgColour,tableLineColour,tableBgColour,headlineColour,UseSpecialBoldFont");

    EXPECT_EQ (json["Font"].toString(), "Lato");
    EXPECT_EQ (json["BoldFont"].toString(), juce::Font::getDefaultSansSerifFontName());
    // The size is written as a double even when it is a whole number.
    EXPECT_TRUE (json["FontSize"].isDouble());
    EXPECT_EQ ((double) json["FontSize"], 18.0);
    // 0xff333333 is 4281545523 unsigned, and less 2^32 that is -13421773. Opaque colours therefore
    // come out negative, while the link background with its alpha of 0 stays positive as 8947967.
    EXPECT_EQ ((int) json["bgColour"], -13421773);
    EXPECT_EQ ((int) json["textColour"], -1);
    EXPECT_EQ ((int) json["linkBgColour"], 8947967);
    EXPECT_TRUE (json["UseSpecialBoldFont"].isBool());
    EXPECT_FALSE ((bool) json["UseSpecialBoldFont"]);
}

TEST (MarkdownStyleData, ColoursAsTextAreLowerCaseHexWithoutLeadingZerosAndDoNotReadBack)
{
    auto json = MarkdownStyleData().toDynamicObject (true);
    EXPECT_EQ (json["bgColour"].toString(), "ff333333");
    // The alpha byte of 0x008888ff is zero and disappears from the text, leaving six digits.
    EXPECT_EQ (json["linkBgColour"].toString(), "8888ff");
    EXPECT_EQ (json["linkColour"].toString(), "ffaaaaff");

    // Text reads as its leading decimal number: "ff333333" has none, "8888ff" gives 8888.
    MarkdownStyleData s;
    RecordingLoader loader;
    // Reading takes colours as decimal numbers, so the hex form is for output only. A style that
    // is to be read back must be written with false.
    s.fromDynamicObject (json, loader.get());
    EXPECT_EQ (s.bgColour.getARGB(), 0u);
    EXPECT_EQ (s.linkBgColour.getARGB(), 8888u);
}

TEST (MarkdownStyleData, AColourIsTheLowWordOfTheValueReadAsAnInteger)
{
    struct Case { juce::var value; juce::uint32 expected; };

    // Values pass through a 64-bit integer before the cut to 32 bits. That is why a huge negative
    // number gives 0 and a huge positive one 0xffffffff: the smallest 64-bit value ends in zero
    // bits, the largest in ones. In "0xff00ff00" the digits stop at the x, which leaves 0.
    const Case cases[] = {
        { -13421773, 0xff333333 },
        { (juce::int64) 0x1ff333333, 0xff333333 },           // cut to the low 32 bits
        { (juce::int64) 4294967295, 0xffffffff },
        { 255.9, 255 },                                      // a fraction is truncated
        { -1.0e300, 0 },                                     // beyond the range: held at its ends
        { 1.0e300, 0xffffffff },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { true, 1 },
        { "  -1", 0xffffffff },
        { "+42abc", 42 },
        { "0xff00ff00", 0 },                                  // only decimal digits count
        { "", 0 },
        { "184467440737095516161", 1 },                       // 2^64 * 10 + 1 wraps as 64-bit arithmetic does
        { juce::var (juce::Array<juce::var> { 1, 2 }), 0 },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // By position: JUCE's text of a NaN value is itself undefined behaviour.
        const auto& c = cases[i];
        SCOPED_TRACE (i);
        // The counted pointer keeps the object alive here, and the var made from it below shares
        // the same object.
        juce::DynamicObject::Ptr obj (new juce::DynamicObject());
        obj->setProperty ("textColour", c.value);

        MarkdownStyleData s;
        RecordingLoader loader;
        s.fromDynamicObject (juce::var (obj.get()), loader.get());
        EXPECT_EQ (s.textColour.getARGB(), c.expected);
    }
}

TEST (MarkdownStyleData, AnEmptyObjectKeepsColoursAndSizeAndTakesTheBuiltInFonts)
{
    auto s = createChangedStyle();
    // The flag is switched off and the font replaced first, so that the values expected below can
    // only come from the read.
    s.useSpecialBoldFont = false;
    s.font = juce::Font ("Other", 30.0f, juce::Font::italic);
    RecordingLoader loader;

    // An empty object still counts as a successful read. Missing colours and a missing size mean
    // "keep", but missing fonts mean "built-in".
    EXPECT_TRUE (s.fromDynamicObject (parseJson ("{}"), loader.get()));

    EXPECT_EQ (coloursOf (s), coloursOf (createChangedStyle()));
    EXPECT_FLOAT_EQ (s.fontSize, 22.5f);
    EXPECT_EQ (s.font.getTypefaceName(), "Lato");
    EXPECT_EQ (s.font.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (s.font.getHeight(), 13.0f);
    EXPECT_EQ (s.boldFont.getTypefaceName(), "Lato");
    EXPECT_EQ (s.boldFont.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (s.boldFont.getHeight(), 14.0f);
    // Taking the built-in bold font also switches the flag on, since the flag is what makes
    // getBoldFont return it.
    EXPECT_TRUE (s.useSpecialBoldFont);
    // The built-in fonts are supplied without asking the loader, so it sees custom names only.
    EXPECT_TRUE (loader.names.isEmpty());
}

TEST (MarkdownStyleData, ANonFiniteSizeKeepsTheCurrentOneAndAHugeOneIsHeldAtTheFloatRange)
{
    // Sizes beyond the float range would convert with undefined behaviour, and NaN or infinite
    // sizes would spread into every headline height and line position of the layout. The
    // largest float is written with 16 digits, which read back just above it.
    auto obj = [] (const juce::var& size)
    {
        // JSON text has no way to write NaN or infinity, so these objects are built directly. The
        // var takes over the counted object, and nothing has to delete it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("FontSize", size);
        return juce::var (o);
    };

    struct Case { const char* label; juce::var json; float expected; };

    // Infinity and 1e300 are treated differently: an infinite size leaves the 22.5 in place, a
    // finite one that is too large is held at the largest float. The text "1e999" overflows to
    // infinity while it is read and therefore belongs to the first group.
    const Case cases[] = {
        { "NaN", obj (std::numeric_limits<double>::quiet_NaN()), 22.5f },
        { "infinity", obj (std::numeric_limits<double>::infinity()), 22.5f },
        { "minus infinity", obj (-std::numeric_limits<double>::infinity()), 22.5f },
        { "1e300", parseJson (R"({"FontSize": 1e300})"), std::numeric_limits<float>::max() },
        { "-1e300", parseJson (R"({"FontSize": -1e300})"), -std::numeric_limits<float>::max() },
        { "largest float as JSON text", parseJson (R"({"FontSize": 3.402823466385289e38})"), std::numeric_limits<float>::max() },
        { "text 1e999", parseJson (R"({"FontSize": "1e999"})"), 22.5f },
        { "text 30", parseJson (R"({"FontSize": "30"})"), 30.0f },
        { "integer 40", parseJson (R"({"FontSize": 40})"), 40.0f },
        { "largest float", obj ((double) std::numeric_limits<float>::max()), std::numeric_limits<float>::max() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto s = createChangedStyle();
        // An empty loader is enough, as none of these objects names a font.
        s.fromDynamicObject (c.json, {});
        // The comparison is exact because the limits must be hit exactly, not just approached.
        EXPECT_EQ (s.fontSize, c.expected);
    }
}

TEST (MarkdownStyleData, TheBoldFlagIsForcedOnOnlyByTheBuiltInBoldFont)
{
    struct Case { const char* json; bool flagBefore; bool expected; };

    // With a custom bold font the JSON flag decides, and without one the current flag stays. With
    // the built-in bold font the flag ends up true even where the JSON says false.
    const Case cases[] = {
        { R"({"BoldFont": "Custom Bold", "UseSpecialBoldFont": false})", true, false },
        { R"({"BoldFont": "Custom Bold", "UseSpecialBoldFont": true})", false, true },
        { R"({"BoldFont": "Custom Bold"})", true, true },                          // absent: the current value
        { R"({"BoldFont": "Custom Bold"})", false, false },
        { R"({"BoldFont": "default", "UseSpecialBoldFont": false})", false, true },
        { R"({"UseSpecialBoldFont": false})", false, true },                       // no "BoldFont" is "default"
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        MarkdownStyleData s;
        // The flag starts out different from the expected value in the rows that must change it,
        // so a read that does nothing fails there.
        s.useSpecialBoldFont = c.flagBefore;
        RecordingLoader loader;
        s.fromDynamicObject (parseJson (c.json), loader.get());
        EXPECT_EQ (s.useSpecialBoldFont, c.expected);
    }
}

TEST (MarkdownStyleData, CustomFontNamesGoToTheLoaderWhichDecidesTheHeight)
{
    MarkdownStyleData s;
    RecordingLoader loader;
    s.fromDynamicObject (parseJson (R"({"Font": "Body Face", "BoldFont": "Bold Face", "FontSize": 22.5})"), loader.get());

    // Each name is asked for once, the normal font before the bold one.
    EXPECT_EQ (loader.names, juce::StringArray ({ "Body Face", "Bold Face" }));
    EXPECT_EQ (s.font.getTypefaceName(), "Body Face");
    // The font keeps the loader's height of 10. The FontSize of 22.5 goes into the separate
    // fontSize value and does not resize the font.
    EXPECT_FLOAT_EQ (s.font.getHeight(), 10.0f);
    EXPECT_EQ (s.boldFont.getTypefaceName(), "Bold Face");
    EXPECT_FLOAT_EQ (s.fontSize, 22.5f);
}

TEST (MarkdownStyleData, ACustomFontNameWithoutALoaderKeepsTheFont)
{
    MarkdownStyleData s;
    s.font = juce::Font ("Kept", 11.0f, juce::Font::plain);

    // The loader has to be checked before it is called. Without one a custom name changes nothing,
    // so both fonts stay as they were.
    EXPECT_NO_THROW (s.fromDynamicObject (parseJson (R"({"Font": "Body Face", "BoldFont": "Bold Face"})"), nullptr));
    EXPECT_EQ (s.font.getTypefaceName(), "Kept");
    EXPECT_EQ (s.boldFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (MarkdownStyleData, AValueThatIsNoObjectReadsAsAnEmptyObject)
{
    // The second value is a string that happens to contain JSON. It is not parsed, so the 30 in it
    // must not reach the font size.
    for (auto& v : { juce::var(), juce::var ("{\"FontSize\": 30}"), juce::var (juce::Array<juce::var> { 1 }), juce::var (5) })
    {
        auto s = createChangedStyle();
        RecordingLoader loader;
        EXPECT_TRUE (s.fromDynamicObject (v, loader.get()));
        EXPECT_EQ (coloursOf (s), coloursOf (createChangedStyle()));
        EXPECT_FLOAT_EQ (s.fontSize, 22.5f);
        // The fonts are still reset to the built-in ones, just as for an empty object.
        EXPECT_EQ (s.boldFont.getTypefaceStyle(), "Bold");
    }
}

TEST (MarkdownStyleData, WritingAndReadingBackThroughJsonTextKeepsColoursSizeAndLoadedFonts)
{
    auto written = createChangedStyle();
    // Only the font names go into the JSON. The height of 12 is lost and the loader sets its own,
    // which is why heights are not compared below.
    written.font = juce::Font ("Body Face", 12.0f, juce::Font::plain);
    written.boldFont = juce::Font ("Bold Face", 12.0f, juce::Font::plain);
    // A false flag survives only together with a custom bold font. With the built-in one the read
    // would switch it on again.
    written.useSpecialBoldFont = false;

    auto text = juce::JSON::toString (written.toDynamicObject (false));

    MarkdownStyleData read;
    RecordingLoader loader;
    read.fromDynamicObject (juce::JSON::parse (text), loader.get());

    EXPECT_EQ (coloursOf (read), coloursOf (written));
    EXPECT_FLOAT_EQ (read.fontSize, 22.5f);
    EXPECT_FALSE (read.useSpecialBoldFont);
    EXPECT_EQ (read.font.getTypefaceName(), "Body Face");
    EXPECT_EQ (read.boldFont.getTypefaceName(), "Bold Face");
}

TEST (MarkdownStyleData, CopiesTakeEveryValueAndAMoveExchangesTheFonts)
{
    auto source = createChangedStyle();
    source.font = juce::Font ("Source Face", 12.0f, juce::Font::plain);
    source.boldFont = juce::Font ("Source Bold", 12.0f, juce::Font::bold);
    // The headline factors and margins are not part of the JSON form, so copying is the only place
    // where changed values of them are carried over.
    source.headlineFontSize = { 3.0f, 2.0f, 1.0f, 0.5f };
    source.margins[1] = { 14, 3.0f, 4.0f };

    // Holds the source by reference and compares against its current state, so the source must
    // stay unchanged for the whole test.
    auto checkValues = [&] (const MarkdownStyleData& s)
    {
        EXPECT_EQ (coloursOf (s), coloursOf (source));
        EXPECT_FLOAT_EQ (s.fontSize, source.fontSize);
        EXPECT_EQ (s.useSpecialBoldFont, source.useSpecialBoldFont);
        EXPECT_EQ (s.headlineFontSize, source.headlineFontSize);
        EXPECT_EQ (s.margins[1].elementKey, 14);
        EXPECT_EQ (s.margins[1].bottom, 4.0f);
    };

    MarkdownStyleData copied (source);
    checkValues (copied);
    EXPECT_EQ (copied.font.getTypefaceName(), "Source Face");

    MarkdownStyleData assigned;
    assigned = source;
    checkValues (assigned);
    EXPECT_EQ (assigned.boldFont.getTypefaceName(), "Source Bold");

    MarkdownStyleData moved;
    // The move works on a copy, because the source is still needed for the comparison.
    auto movedFrom = source;
    moved = std::move (movedFrom);
    checkValues (moved);
    EXPECT_EQ (moved.font.getTypefaceName(), "Source Face");
    EXPECT_EQ (moved.boldFont.getTypefaceName(), "Source Bold");
    // The moved-from style ends up with the fonts the target had before, here those of a fresh
    // style. It must not be expected to be empty or to keep its old fonts.
    EXPECT_EQ (movedFrom.font.getTypefaceName(), "Lato");
    EXPECT_EQ (movedFrom.boldFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownStyleData, TheBoldFontFollowsTheFlagAndTheTypefaceOfTheNormalFont)
{
    // A null typeface name stands for the built-in bold font, which the checks below compare
    // separately.
    struct Case { juce::Font font; bool special; const char* expectedTypeface; bool expectBold; };
    // With the flag off the typeface name decides. "Oxygen" in the name leads to the built-in bold
    // cut, "Source Sans Pro" to Consolas without bold, and other typefaces to their own bold
    // style, whether or not the normal font is bold already.
    const Case cases[] = {
        { juce::Font ("Oxygen Sans", 13.0f, juce::Font::plain), false, nullptr, true },
        { juce::Font ("Source Sans Pro", 13.0f, juce::Font::plain), false, "Consolas", false },
        { juce::Font ("Some Sans", 13.0f, juce::Font::bold), false, "Some Sans", true },
        { juce::Font ("Some Sans", 13.0f, juce::Font::plain), false, "Some Sans", true },
    };

    for (const auto& c : cases)
    {
        MarkdownStyleData style;
        style.font = c.font;
        style.useSpecialBoldFont = c.special;
        // The bold font takes its height from this value and not from the normal font, so 22 is
        // expected although each font in the table has 13.
        style.fontSize = 22.0f;

        const auto bold = style.getBoldFont();
        EXPECT_FLOAT_EQ (bold.getHeight(), 22.0f) << c.font.getTypefaceName();
        EXPECT_EQ (bold.isBold(), c.expectBold) << c.font.getTypefaceName();

        if (c.expectedTypeface != nullptr)
            EXPECT_EQ (bold.getTypefaceName(), c.expectedTypeface);
        else // The built-in bold cut.
            EXPECT_EQ (bold.getTypefaceName(), juce::String ("Lato")) << bold.getTypefaceName() << " " << bold.getTypefaceStyle();
    }

    // The special bold font is taken as it is, its own height included.
    MarkdownStyleData special;
    special.useSpecialBoldFont = true;
    special.boldFont = juce::Font ("Other", 31.0f, juce::Font::plain);
    // The name and the height of 31 come back unchanged even though the style's fontSize is still
    // 18, so whoever sets a special bold font must also give it the right height.
    EXPECT_EQ (special.getBoldFont().getTypefaceName(), "Other");
    EXPECT_FLOAT_EQ (special.getBoldFont().getHeight(), 31.0f);
}

} // namespace orvo
