#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Writes a value a script gives on the audio thread into fixed storage as bytes, and reads it
    back as a new value on the message thread. Arrays and plain objects are the script's own
    and may change (or go) in its next callback, so the thread that takes them over must not
    keep a reference: their items go as bytes (nested arrays, objects and binary data with them,
    any other object as void, as it would in a stream). Used by the audio thread's hand-overs of values.
*/
class ScriptValueBytes
{
public:
    /** The most bytes a value may take: larger ones are refused. */
    static constexpr int maxBytes = 512;

    /** How deeply arrays and objects may nest. */
    static constexpr int maxDepth = 8;

    /** True for the values that must go as bytes: arrays and objects made by script literals. */
    static bool isWrittenAsBytes (const juce::var& v) noexcept;

    /** Any thread: writes the value into dest, which has room for capacity bytes (at most
        maxBytes count); the number of bytes written, or -1 when it doesn't fit or nests too
        deeply. Allocates nothing.
    */
    static int write (const juce::var& v, char* dest, int capacity) noexcept;

    /** The value write() wrote. Allocates: not on the audio thread. */
    static juce::var read (const char* data, int numBytes);
};

} // namespace orvo
