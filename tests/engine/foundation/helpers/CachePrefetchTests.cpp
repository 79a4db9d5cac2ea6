#include "engine/foundation/helpers/CachePrefetch.h"
#include "tests/engine/foundation/helpers/support/PagesWithAGap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvo
{
namespace prefetch_probe
{
void prefetchRange (const void* start, std::size_t numBytes) noexcept;
}

#if (defined (__x86_64__) || defined (__i386__)) && defined (__ELF__)
// The linker marks where the probe's section starts and ends.
extern "C" const unsigned char __start_orvo_prefetch_probe[], __stop_orvo_prefetch_probe[];
#endif

namespace
{
// The voices prefetch addresses noted a block earlier, which a resize may have freed since:
// asking for lines that are no longer mapped must neither fault nor touch anything.
TEST (CachePrefetch, AddressesNoLongerMappedNeitherFaultNorChangeAnything)
{
    testing::PagesWithAGap pages;
    ASSERT_TRUE (pages.isReady());

    // Across the gap and into the pages on both sides of it.
    CachePrefetch::range (pages.memory + pages.pageSize / 2, 2 * pages.pageSize);
    CachePrefetch::range (nullptr, 4096);

    pages.expectUnchanged();
}

// Sample reads and objects start anywhere inside a line: the lines asked for must be exactly
// those that hold a byte of the range, the last one too.
TEST (CachePrefetch, AskedForLinesAreExactlyTheLinesThatHoldTheBytes)
{
    alignas (64) static char memory[4 * 4096];
    const auto lineSize = CachePrefetch::lineSize;

    for (std::size_t offset : { 0, 1, 16, 48, 63, 64, 100 })
    {
        for (std::size_t numBytes : { 0, 1, 2, 63, 64, 65, 336, 672, 2244, 4064 })
        {
            const auto* start = memory + offset;
            const auto startAddress = reinterpret_cast<std::uintptr_t> (start);

            std::size_t expectedLines = 0;

            for (std::size_t i = 0; i < numBytes; ++i)
                if (i == 0 || (startAddress + i) % lineSize == 0)
                    ++expectedLines;

            EXPECT_EQ (CachePrefetch::numLines (start, numBytes), expectedLines) << offset << " + " << numBytes;
            EXPECT_EQ (CachePrefetch::firstLine (start), startAddress - startAddress % lineSize) << offset;
            CachePrefetch::range (start, numBytes);
        }
    }
}

// GCC 12 once deleted a loop of nothing but prefetch built-ins after a null test, as dead code:
// the helper compiled optimised must still hold the instructions.
TEST (CachePrefetch, OptimisedCodeKeepsThePrefetchInstructions)
{
   #if (defined (__x86_64__) || defined (__i386__)) && defined (__ELF__)
    alignas (64) char voiceSized[4096] = {};
    prefetch_probe::prefetchRange (voiceSized, sizeof (voiceSized));

    // prefetcht0 is 0F 18 with 1 in the reg field of its ModRM byte.
    int numPrefetches = 0;

    for (auto* p = __start_orvo_prefetch_probe; p + 2 < __stop_orvo_prefetch_probe; ++p)
        if (p[0] == 0x0f && p[1] == 0x18 && ((p[2] >> 3) & 7) == 1)
            ++numPrefetches;

    EXPECT_GT (__stop_orvo_prefetch_probe - __start_orvo_prefetch_probe, 0);
    EXPECT_GT (numPrefetches, 0) << "the optimiser removed every prefetch of the helper";
   #else
    GTEST_SKIP() << "looks for x86 instructions in an ELF section";
   #endif
}
} // namespace
} // namespace orvo
