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
            __builtin_prefetch (static_cast<const char*> (start) + offset);
       #else
        (void) start;
        (void) numBytes;
       #endif
    }
};

} // namespace orvo
