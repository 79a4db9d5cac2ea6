#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Reads and writes value trees in JUCE's binary form, optionally zlib-compressed.

    Used for the binary pool and preset files. A write goes to a temporary file beside the
    target, which replaces the target only once it is complete, so a failed write never
    destroys the previous file.
*/
struct ValueTreeFile
{
    /** Writes the tree (zlib at level 9 when compress is true); answers whether the file
        now holds it.
    */
    static bool writeToFile (const juce::ValueTree& tree, const juce::File& file, bool compress);

    /** The tree stored in the memory, or an invalid tree when it holds none. */
    static juce::ValueTree readFromData (const void* data, size_t numBytes, bool compressed);

    static constexpr int outputBufferSize = 16384;
    static constexpr int compressionLevel = 9;
};

} // namespace orvo
