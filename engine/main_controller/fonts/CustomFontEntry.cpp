#include "engine/main_controller/fonts/CustomFontEntry.h"

namespace orvo
{

CustomFontEntry::CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId,
                                  const void* fontData, size_t numBytes)
    : typeface (std::move (typefaceToUse)),
      id (fontId)
{
    if (typeface == nullptr)
        return;

    if (fontData != nullptr && numBytes > 0)
        measurer = std::make_shared<const PrivateFontMeasurer> (fontData, numBytes);
    else
        measurer = std::make_shared<const PrivateFontMeasurer> (typeface->getName(), typeface->getStyle());

    // Through the private face too where it opens: JUCE's typeface would reach the shared
    // fallback typeface for a glyph it can't load. The widths are the same.
    const auto measurePrivately = measurer->canMeasure();

    for (int c = firstMeasuredCharacter; c <= lastMeasuredCharacter; ++c)
        characterWidths[(size_t) c] = measurePrivately ? measurer->getCharacterWidth ((juce::juce_wchar) c)
                                                       : typeface->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));
}

CustomFontEntry::CustomFontEntry (juce::Typeface::Ptr typefaceToUse, const juce::Identifier& fontId)
    : CustomFontEntry (std::move (typefaceToUse), fontId, nullptr, 0)
{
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

    return measurer != nullptr ? measurer->getCharacterWidth (c) : 0.0f;
}

} // namespace orvo
