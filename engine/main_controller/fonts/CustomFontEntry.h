#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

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

    /** Measures every character from ' ' to '~' at height 1; all other slots are 0. */
    CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId);

    /** The id when it is set, otherwise the typeface's own name. */
    juce::String getName() const;

    /** The width of one character at height 1: cached for codes below 128 (0 for the
        unprintable ones), measured from the typeface for the others.
    */
    float getCharacterWidth (juce::juce_wchar c) const;

    juce::Typeface::Ptr typeface;
    juce::Identifier id;
    std::array<float, numCachedCharacters> characterWidths {};
};

} // namespace orvo
