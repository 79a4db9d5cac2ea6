#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** Typefaces made from font bytes that come from outside (project fonts, dialog assets):
    JUCE's FreeType typefaces dereference a face FreeType could not open, so the bytes are
    tried with FreeType first.
*/
struct FontData
{
    /** True where FreeType opens the bytes as a font face (on other platforms: any bytes). */
    static bool isReadable (const void* data, size_t numBytes);

    /** A typeface of the bytes, or null for bytes that are no font. */
    static juce::Typeface::Ptr createTypeface (const void* data, size_t numBytes);
};

} // namespace orvo
