#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo
{

/** Asks the processor to bring memory into its caches ahead of use. A prefetch is only a
    hint: it never faults, even for an address that is no longer mapped, and changes no
    value, so a stale address costs nothing but the wasted fetch.
*/
struct CachePrefetch
{
    static constexpr std::size_t lineSize = 64;

    /** Every line from the start for numBytes bytes (nothing for nullptr). */
    static void range (const void* start, std::size_t numBytes) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        if (start == nullptr)
            return;

        auto address = firstLine (start);

        for (auto n = numLines (start, numBytes); n > 0; --n, address += lineSize)
            line (reinterpret_cast<const char*> (address));
       #else
        (void) start;
        (void) numBytes;
       #endif
    }

    /** Every line from the first byte to the one before end (nothing where end isn't past it). */
    static void between (const void* first, const void* end) noexcept
    {
        range (first, bytesBetween (first, end));
    }

    /** How many bytes lie from the first to the one before end: none where end isn't past it. */
    static std::size_t bytesBetween (const void* first, const void* end) noexcept
    {
        const auto* begin = static_cast<const char*> (first);
        const auto* stop = static_cast<const char*> (end);
        return stop > begin ? (std::size_t) (stop - begin) : 0;
    }

    /** The start of the line that holds the first byte. */
    static std::uintptr_t firstLine (const void* start) noexcept
    {
        return reinterpret_cast<std::uintptr_t> (start) & ~(std::uintptr_t) (lineSize - 1);
    }

    /** How many lines hold the bytes: a start inside a line may need one more than the size
        alone would, for the line that holds the last bytes.
    */
    static std::size_t numLines (const void* start, std::size_t numBytes) noexcept
    {
        if (numBytes == 0)
            return 0;

        const auto last = reinterpret_cast<std::uintptr_t> (start) + (numBytes - 1);
        return (std::size_t) ((last - firstLine (start)) / lineSize + 1);
    }

private:
   #if defined (__GNUC__) || defined (__clang__)
    static void line (const char* address) noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        // GCC 12 deletes a loop of nothing but __builtin_prefetch behind a null test, as if
        // the loop did nothing: an asm statement is always kept.
        asm volatile ("prefetcht0 %0" : : "m" (*address));
       #else
        __builtin_prefetch (address);
       #endif
    }
   #endif
};

} // namespace orvo
