#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Reads value trees in JUCE's binary form (ValueTree::writeToStream()) from bytes that come
    from outside the program: files, presets, the host's saved state and stored texts.

    Data written by JUCE gives the same tree as ValueTree::readFromData(). JUCE's reader trusts
    the counts and sizes in the data, so a few crafted bytes make it allocate or loop billions
    of times, and deep nesting overflows the stack. This reader checks every count and size
    against the bytes that remain before it allocates or loops; bounds the nesting of trees and
    arrays, the number of properties of one tree, and the different names and the items of one
    read; takes texts only as JUCE writes them (UTF-8 with one terminator); and gives an invalid
    tree for data that breaks any of these rules.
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

    /** The most different names (of trees and properties) one read may meet. Every new name is
        added to a table that all names of the program share, in a time that grows with the
        table's size: a megabyte of trees with a hundred thousand names takes more than a minute.
        Stored trees use a few hundred; the limit leaves room for a tree with the most properties.
    */
    static constexpr int maxNames = 2 * maxProperties;

    /** The most trees, properties and array elements one read may make, together. A few bytes
        of each make a hundred bytes of memory, and compressed data expands a thousandfold: the
        limit bounds the memory of what a small crafted text makes to a few hundred megabytes,
        far above what stored trees make.
    */
    static constexpr int maxItems = 1 << 21;

    /** The most bytes a compressed tree may expand to. */
    static constexpr size_t maxExpandedSize = (size_t) 256 * 1024 * 1024;

    /** The tree at the start of the data; bytes after it are ignored. */
    static juce::ValueTree readFromData (const void* data, size_t numBytes);

    /** The tree in zlib-compressed data, as written through a GZIPCompressorOutputStream. */
    static juce::ValueTree readFromGZIPData (const void* data, size_t numBytes);
};

} // namespace orvo
