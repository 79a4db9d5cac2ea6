/*
 * Builds text by passing every append to appendBytes, which grows the buffer through setCapacity
 * and writes a zero after the text. data points at either the inline storage or the heap block,
 * and setCapacity switches between them, so a pointer from get() may dangle after an append or a
 * capacity change.
 */
#include "engine/foundation/dispatch/StringBuilder.h"

#include <cstdio>
#include <cstring>

namespace orvo
{

StringBuilder::StringBuilder (size_t initialCapacity)
{
    setCapacity (initialCapacity, false);
}

StringBuilder::StringBuilder (const StringBuilder& other)
{
    appendBytes (other.data, other.numBytes);
}

StringBuilder& StringBuilder::operator= (const StringBuilder& other)
{
    if (this != &other)
    {
        // Emptied by hand, because appendBytes returns early for an empty source. The capacity is
        // kept.
        numBytes = 0;
        data[0] = 0;
        appendBytes (other.data, other.numBytes);
    }

    return *this;
}

StringBuilder::~StringBuilder() = default;

StringBuilder& StringBuilder::appendCString (const char* s)
{
    if (s != nullptr)
        appendBytes (s, std::strlen (s));

    return *this;
}

StringBuilder& StringBuilder::appendCharPtr (const dispatch::CharPtr& s)
{
    appendBytes (s.get(), s.length());
    return *this;
}

StringBuilder& StringBuilder::appendString (const juce::String& s)
{
    appendBytes (s.toRawUTF8(), s.getNumBytesAsUTF8());
    return *this;
}

StringBuilder& StringBuilder::appendInt (int number)
{
    char buffer[16];
    const auto n = std::snprintf (buffer, sizeof (buffer), "%d", number);
    appendBytes (buffer, (size_t) juce::jmax (0, n));
    return *this;
}

void StringBuilder::setCapacity (size_t newCapacity, bool keepContent)
{
    if (newCapacity == capacity)
        return;

    // One byte is kept for the terminator: 20 bytes of text cut to a capacity of 10 keep 9.
    const auto keptBytes = keepContent ? juce::jmin (numBytes, newCapacity > 0 ? newCapacity - 1 : 0) : 0;

    if (newCapacity >= inlineCapacity)
    {
        auto newBlock = std::make_unique<char[]> (newCapacity);   // zero-filled
        std::memcpy (newBlock.get(), data, keptBytes);
        heapBlock = std::move (newBlock);
        data = heapBlock.get();
    }
    else
    {
        // Without a heap block the text is already inline and stays in place. The copy must
        // precede the reset, which frees its source.
        if (heapBlock != nullptr)
            std::memcpy (inlineStorage, heapBlock.get(), keptBytes);

        heapBlock.reset();
        data = inlineStorage;
    }

    capacity = newCapacity;
    numBytes = keptBytes;
    data[numBytes] = 0;
}

void StringBuilder::appendBytes (const char* bytes, size_t count)
{
    if (count == 0)
        return;

    // A text of 60 bytes plus 10 more needs 71, which moves it to the heap.
    const auto needed = numBytes + count + 1;

    if (needed > capacity)
    {
        // The bytes may be this builder's own text, which moves when the capacity changes.
        const bool appendsOwnText = bytes >= data && bytes < data + capacity;
        const auto offset = (size_t) (bytes - data);

        setCapacity (needed, true);

        if (appendsOwnText)
            bytes = data + offset;
    }

    std::memmove (data + numBytes, bytes, count);
    numBytes += count;
    data[numBytes] = 0;
}

} // namespace orvo
