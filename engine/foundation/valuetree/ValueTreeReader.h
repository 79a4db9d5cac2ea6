#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Reads value trees in JUCE's binary form (ValueTree::writeToStream()) from bytes that come
    from outside the program: files, presets, the host's saved state and stored texts.

    Data written by JUCE gives the same tree as ValueTree::readFromData(). JUCE's reader trusts
    the counts and sizes in the data, so a few crafted bytes make it allocate or loop billions
    of times, and deep nesting overflows the stack. This reader checks every count and size
    against the bytes that remain before it allocates or loops, bounds the nesting of trees and
    arrays and the number of properties of one tree, takes texts only as JUCE writes them (UTF-8
    with one terminator), and gives an invalid tree for data that breaks any of these rules.
*/
struct ValueTreeReader
{
    /** The deepest nesting accepted, counting trees and arrays inside values alike. */
    static constexpr int maxDepth = 256;

    /** The most properties one tree may have. A tree looks each new name up among the names it
        already has, so the time to add them grows with the square of their number: forty
        thousand take many seconds. Stored trees have a few dozen; the limit leaves room for
        large maps kept as properties while a crafted tree still reads in milliseconds.
    */
    static constexpr int maxProperties = 4096;

    /** The most bytes a compressed tree may expand to. */
    static constexpr size_t maxExpandedSize = (size_t) 256 * 1024 * 1024;

    /** The tree at the start of the data; bytes after it are ignored. */
    static juce::ValueTree readFromData (const void* data, size_t numBytes);

    /** The tree in zlib-compressed data, as written through a GZIPCompressorOutputStream. */
    static juce::ValueTree readFromGZIPData (const void* data, size_t numBytes);
};

} // namespace orvo
