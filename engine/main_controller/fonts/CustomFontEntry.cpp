#include "engine/main_controller/fonts/CustomFontEntry.h"

namespace orvo
{

CustomFontEntry::CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId)
    : typeface (std::move (typefaceToUse)),
      id (fontId)
{
    if (typeface == nullptr)
        return;

    for (int c = firstMeasuredCharacter; c <= lastMeasuredCharacter; ++c)
        characterWidths[(size_t) c] = typeface->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));
}

juce::String CustomFontEntry::getName() const
{
    if (id.isValid())
        return id.toString();

    return typeface != nullptr ? typeface->getName() : juce::String();
}

float CustomFontEntry::getCharacterWidth (juce::juce_wchar c) const
{
    // Control characters share the slot below the space, which is always 0.
    if (c <= 30)
        c = 31;

    if (c < (juce::juce_wchar) numCachedCharacters)
        return characterWidths[(size_t) c];

    return typeface != nullptr ? typeface->getStringWidth (juce::String::charToString (c)) : 0.0f;
}

} // namespace orvo
