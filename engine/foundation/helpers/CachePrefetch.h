#pragma once

#include <cstddef>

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

        for (std::size_t offset = 0; offset < numBytes; offset += lineSize)
            line (static_cast<const char*> (start) + offset);
       #else
        (void) start;
        (void) numBytes;
       #endif
    }

private:
   #if defined (__GNUC__) || defined (__clang__)
    static void line (const char* address) noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        // GCC 12 deletes a loop of nothing but __builtin_prefetch once it is inlined, as if
        // the loop did nothing: an asm statement is always kept.
        asm volatile ("prefetcht0 %0" : : "m" (*address));
       #else
        __builtin_prefetch (address);
       #endif
    }
   #endif
};

} // namespace orvo
