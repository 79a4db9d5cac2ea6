#include "engine/foundation/graphics/FontData.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace orvo
{

bool FontData::isReadable (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

   #if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face) == 0;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return ok;
   #else
    return true;
   #endif
}

juce::Typeface::Ptr FontData::createTypeface (const void* data, size_t numBytes)
{
    if (! isReadable (data, numBytes))
        return nullptr;

    auto t = juce::Typeface::createSystemTypefaceFor (data, numBytes);

    // Data that is no font gives a typeface without a name, which no font can be made from.
    if (t == nullptr || t->getName().isEmpty())
        return nullptr;

    return t;
}

} // namespace orvo
