#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace orvo::testing
{

/** Three pages filled with one byte, of which the middle one is unmapped: addresses that a
    voice noted a block earlier and that were freed since.
*/
struct PagesWithAGap
{
    static constexpr char fill = 0x5a;

    PagesWithAGap()
    {
        auto* p = mmap (nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (p == MAP_FAILED)
            return;

        memory = static_cast<char*> (p);
        std::memset (memory, fill, 3 * pageSize);
        gapUnmapped = munmap (memory + pageSize, pageSize) == 0;
    }

    ~PagesWithAGap()
    {
        if (memory == nullptr)
            return;

        munmap (memory, pageSize);
        munmap (memory + 2 * pageSize, pageSize);

        if (! gapUnmapped)
            munmap (memory + pageSize, pageSize);
    }

    bool isReady() const noexcept           { return memory != nullptr && gapUnmapped; }

    /** The first and last bytes of the pages on both sides of the gap still hold the fill. */
    void expectUnchanged() const
    {
        for (std::size_t i : { std::size_t (0), pageSize - 1, 2 * pageSize, 3 * pageSize - 1 })
            EXPECT_EQ (memory[i], fill) << "at " << i;
    }

    const std::size_t pageSize = (std::size_t) sysconf (_SC_PAGESIZE);
    char* memory = nullptr;
    bool gapUnmapped = false;
};

} // namespace orvo::testing
