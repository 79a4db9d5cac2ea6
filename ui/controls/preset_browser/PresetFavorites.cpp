/*
 * Makes the keys of favourite presets and loads and saves them as lines of text in the root
 * folder. Both read() forms go through parse(), which cleans the lines; the one returning a bool
 * also tells a missing file, which counts as an empty list, from one it can't accept.
 */
#include "ui/controls/preset_browser/PresetFavorites.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/Utf8Text.h"

namespace orvo
{

juce::String PresetFavorites::getKey (const juce::File& root, const juce::File& preset, bool fullPath)
{
    // For Bass/Deep.xyz below the root the key is "Bass/Deep" with the full path and "Deep"
    // without.
    if (fullPath)
        return preset.withFileExtension ({}).getRelativePathFrom (root).replaceCharacter ('\\', '/');

    return preset.getFileNameWithoutExtension();
}

juce::StringArray PresetFavorites::parse (const void* data, size_t numBytes)
{
    // Broken UTF-8 in a juce::String makes its functions read past the end.
    if (data == nullptr || numBytes == 0 || ! Utf8Text::isValid (static_cast<const char*> (data), numBytes))
        return {};

    juce::StringArray keys;
    keys.addLines (juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes));
    keys.trim();
    keys.removeEmptyStrings();
    // The comparison is case-sensitive: "Pad" and "pad" both stay.
    keys.removeDuplicates (false);
    return keys;
}

juce::StringArray PresetFavorites::read (const juce::File& root)
{
    juce::StringArray keys;
    read (root, keys);
    return keys;
}

bool PresetFavorites::read (const juce::File& root, juce::StringArray& keys)
{
    keys.clear();
    const auto f = getFile (root);

    if (! f.exists())
        return true;

    juce::MemoryBlock data;

    // The size is tested before loading, so an oversized file never reaches memory. A folder of
    // this name fails here too.
    if (! f.existsAsFile() || f.getSize() > maxFileSize || ! f.loadFileAsData (data))
        return false;

    // parse() returns an empty list for broken text as well as for an empty file, so the
    // difference has to be caught here.
    if (data.getSize() > 0 && ! Utf8Text::isValid (static_cast<const char*> (data.getData()), data.getSize()))
        return false;

    keys = parse (data.getData(), data.getSize());
    return true;
}

juce::Result PresetFavorites::write (const juce::File& root, const juce::StringArray& keys)
{
    if (! root.isDirectory())
        return juce::Result::fail ("The preset folder does not exist");

    return AtomicFileWriter::writeText (getFile (root), keys.joinIntoString ("\n"));
}

} // namespace orvo
