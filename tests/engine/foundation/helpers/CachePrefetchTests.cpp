#include "engine/foundation/helpers/CachePrefetch.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace orvo
{
namespace
{
// The voices prefetch addresses noted a block earlier, which a resize may have freed since:
// asking for lines that are no longer mapped must neither fault nor touch anything.
TEST (CachePrefetch, AddressesNoLongerMappedNeitherFaultNorChangeAnything)
{
    const auto pageSize = (std::size_t) sysconf (_SC_PAGESIZE);
    auto* mapped = static_cast<char*> (mmap (nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (mapped, MAP_FAILED);

    std::memset (mapped, 0x5a, 3 * pageSize);
    ASSERT_EQ (munmap (mapped + pageSize, pageSize), 0);

    // Across the gap and into the pages on both sides of it.
    CachePrefetch::range (mapped + pageSize / 2, 2 * pageSize);
    CachePrefetch::range (nullptr, 4096);

    for (std::size_t i : { std::size_t (0), pageSize - 1, 2 * pageSize, 3 * pageSize - 1 })
        EXPECT_EQ (mapped[i], 0x5a) << "at " << i;

    munmap (mapped, pageSize);
    munmap (mapped + 2 * pageSize, pageSize);
}
} // namespace
} // namespace orvo
