#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** A value tree as one line of text: JUCE's binary tree form, optionally zlib-compressed,
    in JUCE's memory-block text encoding (the byte count, a full stop, then six bits a
    character). The preset collections put trees on the clipboard this way.
*/
struct ValueTreeText
{
    /** Writes the tree in JUCE's binary form into the stream, through a zlib stream at level 9
        when compress is true; the form of the tree files and texts.
    */
    static void writeTo (juce::OutputStream& out, const juce::ValueTree& tree, bool compress);

    /** The text of the tree; compressed at level 9 when compress is true. */
    static juce::String encode (const juce::ValueTree& tree, bool compress);

    /** The tree in the text, or an invalid tree when the text holds no size prefix, no valid
        encoding or no valid tree. The bytes come from outside the program, so they are read
        with the checks of ValueTreeReader.
    */
    static juce::ValueTree decode (const juce::String& text, bool compressed);

    static constexpr int compressionLevel = 9;
    static constexpr size_t initialStreamSize = 256;
};

} // namespace orvo
