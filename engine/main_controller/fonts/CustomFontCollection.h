#pragma once

#include "engine/main_controller/fonts/CustomFontEntry.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The fonts the instrument carries, kept by the main controller.

    The embedded project's "CustomFonts" tree is turned into typefaces at start-up; script
    interfaces, look-and-feels and style sheets then ask for fonts by name. It also keeps the
    global default font and measures text for scripts from cached character widths.
*/
class CustomFontCollection
{
public:
    /** The id of the default font entry, made from the built-in typeface. */
    static inline const juce::Identifier defaultFontId { "Oxygen" };

    /** The type of the embedded project's font tree. */
    static inline const juce::Identifier customFontsId { "CustomFonts" };

    /** The name that asks createFontByName() for the global default font. */
    static constexpr const char* defaultFontName = "Default";

    static constexpr float defaultFontHeight = 13.0f;
    static constexpr float globalFontHeight = 14.0f;

    CustomFontCollection();
    ~CustomFontCollection();

    //==============================================================================
    /** Turns font data into a typeface and remembers it with its id. Nothing happens when a
        font of that file name or id is already registered. Throws a juce::String, and keeps
        nothing, for ".woff" files and for data that is no readable font.
    */
    void registerCustomFont (const juce::String& fileName, const void* data, size_t numBytes,
                             const juce::String& fontId = {});

    /** Replaces the stored tree and registers each "Font" child in order; the first child
        without binary data ends the loading. A child whose data is no readable font is left
        out. Fails, naming each such font, so that the caller can tell the user.
    */
    juce::Result loadCustomFonts (const juce::ValueTree& fontTree);

    /** A copy of the stored "CustomFonts" tree. */
    juce::ValueTree exportCustomFonts() const;

    /** Appends every registered font's name that the list does not hold yet. */
    void getCustomFontNames (juce::StringArray& names) const;

    /** The typeface of the first font with that name, or null. */
    juce::Typeface::Ptr getCustomTypeface (const juce::String& name) const;

    int getNumCustomFonts() const;

    //==============================================================================
    /** "Default" gives the global default font as it is; a registered id gives its typeface;
        otherwise " Bold" and " Italic" are taken out of the name, the rest is looked up among
        the registered fonts (or else taken as a system font) and the styles are applied.
    */
    juce::Font createFontByName (const juce::String& name, float height) const;

    /** Makes the named font (at height 14) the global default font; an empty name goes back
        to the built-in typeface at height 13.
    */
    void setGlobalFont (const juce::String& name);

    juce::Font getGlobalFont() const;

    /** The width of the text at the height, summed from cached character widths plus the
        spacing after each character. Unknown font names use the default font entry.
    */
    float getStringWidthForFont (const juce::String& text, const juce::String& fontName,
                                 float height, float spacing) const;

    const CustomFontEntry& getDefaultFontEntry() const noexcept    { return defaultFontEntry; }

private:
    juce::Typeface::Ptr createTypeface (const void* data, size_t numBytes) const;
    const CustomFontEntry* findEntryWithName (const juce::String& name) const;

    const juce::Typeface::Ptr builtInTypeface;

    // Fonts are registered at start-up or by scripts while other threads measure text.
    mutable juce::CriticalSection lock;
    juce::Array<CustomFontEntry> customFonts;
    CustomFontEntry defaultFontEntry;
    juce::ValueTree customFontsTree;
    juce::Font globalFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomFontCollection)
};

} // namespace orvo
