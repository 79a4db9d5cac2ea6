#pragma once

#include "engine/foundation/helpers/CachePrefetch.h"

#include <cstddef>
#include <cstdint>

namespace orvo
{

/** Memory lines to bring into the cache a few at a time while other work runs.

    A processor fetches only so many lines at once; a long run of prefetches takes them all
    and stalls every load behind it until the first lines arrive. Work that knows what it will
    read next queues the ranges here instead, and a loop that has arithmetic to do asks for a
    few lines per pass (fetchNext()). What is left when the work ends goes at once (flush()).
    Like every prefetch this is only a hint: it changes no value.

    Not shared between threads: each rendering thread uses its own.
*/
class PrefetchQueue
{
public:
    PrefetchQueue() = default;

    /** Queues every line from the start for numBytes bytes (nothing for nullptr). When the
        queue is full the lines are fetched at once.
    */
    void range (const void* start, std::size_t numBytes) noexcept
    {
        if (start == nullptr || numBytes == 0)
            return;

        if (numRanges == maxRanges)
        {
            CachePrefetch::range (start, numBytes);
            return;
        }

        const auto first = CachePrefetch::firstLine (start);
        ranges[numRanges++] = { first, first + CachePrefetch::numLines (start, numBytes) * CachePrefetch::lineSize };
    }

    /** Queues every line from the first byte to the one before end. */
    void between (const void* first, const void* end) noexcept
    {
        range (first, CachePrefetch::bytesBetween (first, end));
    }

    /** Fetches up to numLinesToFetch of the queued lines, in the order they were queued. */
    void fetchNext (int numLinesToFetch) noexcept
    {
        for (; numLinesToFetch > 0 && head < numRanges; --numLinesToFetch)
        {
            auto& r = ranges[head];
            CachePrefetch::range (reinterpret_cast<const void*> (r.next), 1);
            r.next += CachePrefetch::lineSize;

            if (r.next >= r.end)
                ++head;
        }

        if (head == numRanges)
            head = numRanges = 0;
    }

    /** Fetches every line still queued. */
    void flush() noexcept
    {
        while (head < numRanges)
            fetchNext (maxRanges);
    }

    bool isEmpty() const noexcept                       { return head == numRanges; }

private:
    static constexpr int maxRanges = 32;

    struct Range
    {
        std::uintptr_t next, end;
    };

    Range ranges[maxRanges] {};
    int head = 0, numRanges = 0;

    PrefetchQueue (const PrefetchQueue&) = delete;
    PrefetchQueue& operator= (const PrefetchQueue&) = delete;
};

} // namespace orvo
