#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The favourite presets of a user-preset root folder, kept in a text file there (one key a
    line). A key is the preset's name, so that presets of one name count together, or with
    full-path favourites its path below the root with forward slashes.
*/
struct PresetFavorites
{
    /** The key of a preset file below the root. */
    static juce::String getKey (const juce::File& root, const juce::File& preset, bool fullPath);

    /** The keys in a favourites file's bytes: trimmed, non-empty, each once; none for bytes
        that are not UTF-8 text.
    */
    static juce::StringArray parse (const void* data, size_t numBytes);

    /** The keys stored below the root; none when the file is missing or unreadable. */
    static juce::StringArray read (const juce::File& root);

    /** Reads the stored keys into the list (none when there is no file); false when a file is
        there but is no favourites file (too large, not UTF-8 text, unreadable), which must then
        not be replaced.
    */
    static bool read (const juce::File& root, juce::StringArray& keys);

    /** Replaces the stored keys; the old file stays when the new one can't be written. */
    static juce::Result write (const juce::File& root, const juce::StringArray& keys);

    static juce::File getFile (const juce::File& root)    { return root.getChildFile (fileName); }

    static constexpr const char* fileName = ".favorites";

    /** A favourites file is a list of names: anything larger is not one. */
    static constexpr juce::int64 maxFileSize = 1 << 20;
};

} // namespace orvo
