/*
 * Checks the memory blocks that the allocator hands out and its record of which addresses belong
 * to them. Each test allocates first, then probes the edges of the blocks with isInside(), on the
 * whole allocator or on a single block.
 */
#include "scripting/objects/fixobj/FixedObjectAllocator.h"

#include <gtest/gtest.h>

namespace orvo
{

using fixobj::Allocator;

namespace
{
    bool isAligned (const void* p) noexcept
    {
        return (reinterpret_cast<std::uintptr_t> (p) % (std::uintptr_t) Allocator::alignment) == 0;
    }
}

TEST (FixedObjectAllocator, BlocksAreAlignedZeroedAndDisjoint)
{
    Allocator::Ptr allocator (new Allocator());

    // Odd sizes move the heap's own alignment around.
    const int sizes[] = { 1, 3, 17, 24, 100, 4096, 7 };
    // Keeps each start with its size in allocation order, because getBlock (i) is later expected
    // to describe the i-th allocation.
    std::vector<std::pair<std::uint8_t*, int>> blocks;

    for (auto size : sizes)
    {
        auto* p = static_cast<std::uint8_t*> (allocator->allocate (size));
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (isAligned (p)) << size;

        for (int i = 0; i < size; ++i)
            ASSERT_EQ (p[i], 0) << size;

        EXPECT_TRUE (allocator->isInside (p));
        EXPECT_TRUE (allocator->isInside (p + size - 1));
        blocks.push_back ({ p, size });
    }

    EXPECT_EQ (allocator->getNumBlocks(), (int) std::size (sizes));

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto [p, size] = blocks[i];
        const auto* block = allocator->getBlock ((int) i);

        // A block covers the half-open range from p to p + size: with 24 bytes, offset 23 is
        // inside and offset 24 is not.
        EXPECT_TRUE (block->isInside (p + size - 1));
        EXPECT_FALSE (block->isInside (p + size)) << "one past the end is outside";
        EXPECT_FALSE (block->isInside (p - 1));

        for (size_t j = 0; j < blocks.size(); ++j)
            if (j != i)
            {
                EXPECT_FALSE (block->isInside (blocks[j].first)) << i << " holds the start of " << j;
            }
    }
}

TEST (FixedObjectAllocator, AnEmptyBlockHasAnAlignedStartAndHoldsNothing)
{
    Allocator allocator;
    // A size of 0 still counts as a block and gives a usable start address, but its range is
    // empty, so not even that address is inside.
    auto* p = allocator.allocate (0);

    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (isAligned (p));
    EXPECT_FALSE (allocator.isInside (p));
    EXPECT_EQ (allocator.getNumBlocks(), 1);
}

TEST (FixedObjectAllocator, ANegativeCountMakesNoBlockThatClaimsTheAddressSpace)
{
    Allocator allocator;
    auto* kept = static_cast<char*> (allocator.allocate (8));

    // A negative size gives null and leaves the block count at the 1 from the first call.
    EXPECT_EQ (allocator.allocate (-1), nullptr);
    EXPECT_EQ (allocator.allocate (std::numeric_limits<int>::min()), nullptr);
    EXPECT_EQ (allocator.getNumBlocks(), 1);

    // Widened to 64 bits, -1 would have recorded a range over nearly every address.
    int onStack = 0;
    EXPECT_FALSE (allocator.isInside (&onStack));
    EXPECT_FALSE (allocator.isInside (kept + 64));
    EXPECT_TRUE (allocator.isInside (kept));
}

} // namespace orvo
