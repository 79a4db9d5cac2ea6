#pragma once

#include "engine/foundation/dispatch/CharPtr.h"

#include <memory>

namespace orvo
{

/** A growable, always zero-terminated byte string with 64 bytes of inline storage.

    Capacities below 64 bytes live in the object, larger ones in a heap block. Appends grow the
    capacity to exactly what they need (no doubling), so a builder that is filled once costs
    one allocation at most. It owns the text that a dispatch path points into and serves
    scripts that build short debug texts.
*/
class StringBuilder
{
public:
    static constexpr size_t inlineCapacity = 64;

    /** Reserves the given capacity (bytes, the terminator included). */
    explicit StringBuilder (size_t initialCapacity = 0);

    StringBuilder (const StringBuilder& other);
    StringBuilder& operator= (const StringBuilder& other);
    ~StringBuilder();

    //==============================================================================
    StringBuilder& appendCString (const char* s);
    StringBuilder& appendCharPtr (const dispatch::CharPtr& s);
    StringBuilder& appendString (const juce::String& s);

    /** Appends the number as "%d" prints it. */
    StringBuilder& appendInt (int number);

    //==============================================================================
    /** Changes the capacity; below 64 bytes the inline buffer is used, else a heap block.
        Without keepContent the text becomes empty. Does nothing for the current capacity.
    */
    void setCapacity (size_t newCapacity, bool keepContent);

    const char* get() const noexcept         { return data; }
    size_t length() const noexcept           { return numBytes; }
    size_t getCapacity() const noexcept      { return capacity; }
    bool isEmpty() const noexcept            { return numBytes == 0; }

    /** True when the text lives in a heap block rather than in the object. */
    bool usesHeap() const noexcept           { return heapBlock != nullptr; }

    juce::String toString() const            { return juce::String::fromUTF8 (data, (int) numBytes); }

private:
    void appendBytes (const char* bytes, size_t count);

    char* data = inlineStorage;
    size_t capacity = 0;
    char inlineStorage[inlineCapacity] {};
    std::unique_ptr<char[]> heapBlock;
    size_t numBytes = 0;

    JUCE_LEAK_DETECTOR (StringBuilder)
};

} // namespace orvo
