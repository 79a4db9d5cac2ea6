#include "engine/foundation/helpers/CachePrefetch.h"

// Compiled with optimisation even in debug trees (see tests/CMakeLists.txt), because only an
// optimiser drops prefetches it takes for dead code. The function lives in a section of its
// own, so that a test can look through exactly its machine code.
namespace orvo
{
namespace prefetch_probe
{
#if defined (__GNUC__) || defined (__clang__)
__attribute__ ((section ("orvo_prefetch_probe"), noinline, used))
#endif
void prefetchRange (const void* start, std::size_t numBytes) noexcept
{
    CachePrefetch::range (start, numBytes);
}
} // namespace prefetch_probe
} // namespace orvo
