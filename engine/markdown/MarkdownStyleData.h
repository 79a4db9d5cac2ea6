#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace orvo
{

/** How rendered markdown looks: the fonts, the base size, the colours and per-element margins.

    Every parser, renderer and help button holds a copy, the style-sheet collection builds one
    from a component's sheet, and the scripting API and the dialogs pass it around in its JSON
    form. It is a plain value: copying it copies the two font handles (which share their
    typeface) and the plain values.
*/
struct MarkdownStyleData
{
    /** The top and bottom margin of one element kind; key 0 matches no element. Keys 13 to 16
        stand for headlines of levels 1 to 4.
    */
    struct Margin
    {
        int elementKey = 0;
        float top = 0.0f;
        float bottom = 0.0f;
    };

    /** Turns a typeface name of the JSON form into a font; supplied by the caller. */
    using FontLoader = std::function<juce::Font (const juce::String& typefaceName)>;

    /** The dark built-in style. */
    MarkdownStyleData();

    MarkdownStyleData (const MarkdownStyleData&) = default;
    MarkdownStyleData& operator= (const MarkdownStyleData&) = default;

    /** Takes every value; the two font handles are exchanged with the other style's. */
    MarkdownStyleData& operator= (MarkdownStyleData&& other) noexcept;

    /** The defaults with dark text on a light background. */
    static MarkdownStyleData createBrightStyle();

    /** The bold font: boldFont when useSpecialBoldFont is set, else font at fontSize made
        bold (as it is when bold already; the built-in Lato Bold for an "Oxygen" typeface and
        "Consolas" for a "Source" one, at its height).
    */
    juce::Font getBoldFont() const;

    /** The font made italic; an "Oxygen" typeface gives the built-in Lato Bold and a "Source"
        one "Consolas", at its height.
    */
    static juce::Font getItalicFont (const juce::Font& f);

    /** The font without bold and italic; an "Oxygen" typeface gives the built-in Lato Regular
        and a "Source" one "Consolas", at its height.
    */
    static juce::Font getPlainFont (const juce::Font& f);

    //==============================================================================
    /** A new JSON object with the fonts' typeface names, the size, the colours and the bold
        flag (the headline sizes and margins are not written). Colours are signed 32-bit ARGB
        numbers, or with coloursAsText their lower-case hexadecimal text without leading zeros,
        which fromDynamicObject does not read back.
    */
    juce::var toDynamicObject (bool coloursAsText = false) const;

    /** Reads the JSON form into this style and returns true. An absent "Font" or "BoldFont",
        or the name "default", gives the built-in Lato cut (the bold one also turns
        useSpecialBoldFont on); other names go to the loader, and with no loader that font
        stays as it is. Absent colours, size and flag keep their values, and so does a NaN or
        infinite size (a finite one is held within the float range); anything that is not an
        object reads as an empty one.
    */
    bool fromDynamicObject (const juce::var& json, const FontLoader& loadFont);

    //==============================================================================
    /** The heights of the built-in fonts of the default style and of the "default" name. */
    static constexpr float defaultFontHeight = 13.0f;
    static constexpr float defaultBoldFontHeight = 14.0f;

    juce::Font font;
    juce::Font boldFont;
    float fontSize = 18.0f;

    juce::Colour codeBgColour { 0x33888888 };
    juce::Colour linkBgColour { 0x008888ff };
    juce::Colour textColour { 0xffffffff };
    juce::Colour codeColour { 0xffffffff };
    juce::Colour linkColour { 0xffaaaaff };
    juce::Colour headlineColour { 0xff90ffb1 };
    juce::Colour bgColour { 0xff333333 };
    juce::Colour tableBgColour { 0x33808080 };
    juce::Colour tableHeaderBgColour { 0x33808080 };
    juce::Colour tableLineColour { 0x33808080 };
    bool useSpecialBoldFont = false;

    /** Factors of fontSize for headlines of levels 1 to 4. */
    std::array<float, 4> headlineFontSize { 2.375f, 1.9375f, 1.5f, 1.2f };

    /** Overrides of the top and bottom margins of element kinds; a record whose key equals an
        element's key wins.
    */
    std::array<Margin, 8> margins {};
};

} // namespace orvo
