#pragma once

#include "engine/main_controller/fonts/PrivateFontMeasurer.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace orvo
{

/** A typeface the instrument carries, with its optional id and the widths of the printable
    ASCII characters, so that scripts can measure text without laying out glyphs.
*/
struct CustomFontEntry
{
    /** The number of character codes with a cached width slot. */
    static constexpr int numCachedCharacters = 128;
    static constexpr int firstMeasuredCharacter = 32;   // ' '
    static constexpr int lastMeasuredCharacter = 126;   // '~'

    CustomFontEntry() = default;

    /** Measures every character from ' ' to '~' at height 1; all other slots are 0. The other
        characters are measured from the installed font of the typeface's name and style.
    */
    CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId);

    /** As above; the other characters are measured from the font data the typeface was made of. */
    CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId,
                     const void* fontData, size_t numBytes);

    /** The id when it is set, otherwise the typeface's own name. */
    juce::String getName() const;

    /** The width of one character at height 1: cached for codes below 128 (0 for the
        unprintable ones); the others are measured through the entry's own FreeType face, never
        through the typeface, whose glyphs the message thread loads and reads while it paints.
        Any thread may call it.
    */
    float getCharacterWidth (juce::juce_wchar c) const;

    juce::Typeface::Ptr typeface;
    juce::Identifier id;
    std::array<float, numCachedCharacters> characterWidths {};
    std::shared_ptr<const PrivateFontMeasurer> measurer;
};

} // namespace orvo
