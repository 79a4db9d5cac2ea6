#include "engine/main_controller/fonts/CustomFontCollection.h"

#include "engine/foundation/graphics/FontData.h"

namespace orvo
{

namespace FontIds
{
    static const juce::Identifier font ("Font");
    static const juce::Identifier name ("Name");
    static const juce::Identifier data ("Data");
    static const juce::Identifier size ("Size");
    static const juce::Identifier fontId ("FontId");

    static const juce::String boldSuffix (" Bold");
    static const juce::String italicSuffix (" Italic");
}

namespace
{
    /** The typeface the program uses when no font is asked for. */
    juce::Typeface::Ptr createBuiltInTypeface()
    {
        return juce::Font::getDefaultTypefaceForFont (juce::Font (CustomFontCollection::defaultFontHeight));
    }

    juce::Identifier toOptionalId (const juce::String& s)
    {
        return s.isNotEmpty() ? juce::Identifier (s) : juce::Identifier();
    }
}

//==============================================================================
CustomFontCollection::CustomFontCollection()
    : builtInTypeface (createBuiltInTypeface()),
      defaultFontEntry (builtInTypeface, defaultFontId),
      customFontsTree (customFontsId),
      globalFont (juce::Font (builtInTypeface).withHeight (defaultFontHeight))
{
}

CustomFontCollection::~CustomFontCollection() = default;

//==============================================================================
juce::Typeface::Ptr CustomFontCollection::createTypeface (const void* data, size_t numBytes) const
{
    return FontData::createTypeface (data, numBytes);
}

void CustomFontCollection::registerCustomFont (const juce::String& fileName, const void* data, size_t numBytes,
                                               const juce::String& fontId)
{
    const juce::ScopedLock sl (lock);

    for (const auto child : customFontsTree)
    {
        if (child.getProperty (FontIds::name).toString() == fileName)
            return;

        if (fontId.isNotEmpty() && child.getProperty (FontIds::fontId).toString() == fontId)
            return;
    }

    if (fileName.endsWith (".woff"))
        throw juce::String ("Error loading font " + fileName + ": unsupported format. Use .TTF");

    auto typeface = createTypeface (data, numBytes);

    // Refused the way a ".woff" file is, so that the caller tells the user.
    if (typeface == nullptr)
        throw juce::String ("Error loading font " + fileName + ": the data is no font that can be read");

    customFonts.add (CustomFontEntry (typeface, toOptionalId (fontId), data, numBytes));

    juce::ValueTree child (FontIds::font);
    child.setProperty (FontIds::name, fileName, nullptr);
    child.setProperty (FontIds::data, juce::var (juce::MemoryBlock (data, numBytes)), nullptr);
    child.setProperty (FontIds::size, (juce::int64) numBytes, nullptr);

    if (fontId.isNotEmpty())
        child.setProperty (FontIds::fontId, fontId, nullptr);

    customFontsTree.appendChild (child, nullptr);
}

juce::Result CustomFontCollection::loadCustomFonts (const juce::ValueTree& fontTree)
{
    const juce::ScopedLock sl (lock);

    customFontsTree = fontTree;
    juce::StringArray problems;

    for (const auto child : customFontsTree)
    {
        const auto name = child.getProperty (FontIds::name).toString();
        auto* mb = child.getProperty (FontIds::data).getBinaryData();

        if (mb == nullptr)
        {
            problems.add ("Error loading font " + name + ": it holds no font data, and the fonts after it are not loaded");
            break;
        }

        if (auto typeface = createTypeface (mb->getData(), mb->getSize()))
            customFonts.add (CustomFontEntry (typeface, toOptionalId (child.getProperty (FontIds::fontId).toString()),
                                              mb->getData(), mb->getSize()));
        else
            problems.add ("Error loading font " + name + ": the data is no font that can be read");
    }

    if (problems.isEmpty())
        return juce::Result::ok();

    return juce::Result::fail (problems.joinIntoString ("\n"));
}

juce::ValueTree CustomFontCollection::exportCustomFonts() const
{
    const juce::ScopedLock sl (lock);
    return customFontsTree.createCopy();
}

void CustomFontCollection::getCustomFontNames (juce::StringArray& names) const
{
    const juce::ScopedLock sl (lock);

    for (const auto& e : customFonts)
        names.addIfNotAlreadyThere (e.getName());
}

juce::Typeface::Ptr CustomFontCollection::getCustomTypeface (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);

    if (auto* e = findEntryWithName (name))
        return e->typeface;

    return nullptr;
}

int CustomFontCollection::getNumCustomFonts() const
{
    const juce::ScopedLock sl (lock);
    return customFonts.size();
}

const CustomFontEntry* CustomFontCollection::findEntryWithName (const juce::String& name) const
{
    for (const auto& e : customFonts)
        if (e.getName() == name)
            return &e;

    return nullptr;
}

//==============================================================================
juce::Font CustomFontCollection::createFontByName (const juce::String& name, float height) const
{
    const juce::ScopedLock sl (lock);

    if (name == defaultFontName)
        return globalFont;

    for (const auto& e : customFonts)
        if (e.id.isValid() && e.id.toString() == name)
            return juce::Font (e.typeface).withHeight (height);

    const auto isBold = name.contains (FontIds::boldSuffix);
    const auto isItalic = name.contains (FontIds::italicSuffix);
    const auto plainName = name.replace (FontIds::boldSuffix, {}).replace (FontIds::italicSuffix, {});

    auto f = [&]
    {
        if (auto* e = findEntryWithName (plainName))
            return juce::Font (e->typeface).withHeight (height);

        return juce::Font (plainName, height, juce::Font::plain);
    }();

    if (isBold)
        f.setBold (true);

    if (isItalic)
        f.setItalic (true);

    return f;
}

void CustomFontCollection::setGlobalFont (const juce::String& name)
{
    auto newFont = name.isNotEmpty() ? createFontByName (name, globalFontHeight)
                                     : juce::Font (builtInTypeface).withHeight (defaultFontHeight);

    const juce::ScopedLock sl (lock);
    globalFont = newFont;
}

juce::Font CustomFontCollection::getGlobalFont() const
{
    const juce::ScopedLock sl (lock);
    return globalFont;
}

float CustomFontCollection::getStringWidthForFont (const juce::String& text, const juce::String& fontName,
                                                   float height, float spacing) const
{
    const juce::ScopedLock sl (lock);

    const CustomFontEntry* entry = &defaultFontEntry;

    for (const auto& e : customFonts)
    {
        if (e.getName() == fontName || (e.typeface != nullptr && e.typeface->getName() == fontName))
        {
            entry = &e;
            break;
        }
    }

    float width = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        width += entry->getCharacterWidth (p.getAndAdvance()) + spacing;

    return width * height;
}

} // namespace orvo
