#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <mutex>

namespace orvo
{

/** Measures the characters of one font through a FreeType library and face of its own, never
    through JUCE's typefaces.

    JUCE's typefaces load their glyphs into stores that the message thread fills and reads
    while it paints, and fall back to a shared typeface for what a font lacks: measuring with
    them on a script thread races the painting. The widths here are those JUCE's FreeType
    typefaces give (the advance over ascender minus descender, so at height 1). The font comes
    from its data or, for a system typeface, from its file, found the way JUCE's font list
    finds it. Any thread may call it; it opens the face on first use.
*/
class PrivateFontMeasurer
{
public:
    /** A font made from this data (copied). */
    explicit PrivateFontMeasurer (const void* fontData, size_t numBytes);

    /** An installed font of this family and style ("Regular" or any style when that one is
        missing, as JUCE takes them).
    */
    PrivateFontMeasurer (const juce::String& family, const juce::String& style);

    ~PrivateFontMeasurer();

    /** The width of the character at height 1: the advance of its glyph, or of the font's
        missing-glyph symbol; 0 when the font can't be opened.
    */
    float getCharacterWidth (juce::juce_wchar c) const;

    /** Whether the font could be opened (from its data, or its file was found). */
    bool canMeasure() const;

    //==============================================================================
    /** Adds the font folders a fontconfig file names, as JUCE's font list reads them: its
        "dir" entries, those with the "xdg" prefix below XDG_DATA_HOME. False, adding
        nothing, when the file can't be read as XML (its document type may only name the
        file of its definitions, as fontconfig's does).
    */
    static bool readFontConfig (const juce::File& configFile, juce::StringArray& folders);

private:
    struct Face;

    /** Under the lock: opens the face once. */
    Face* getFace() const;

    const juce::MemoryBlock data;
    const juce::String family, style;

    mutable std::mutex lock;
    mutable std::unique_ptr<Face> face;
    mutable bool opened = false;
    mutable std::map<juce::juce_wchar, float> widths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivateFontMeasurer)
};

} // namespace orvo
