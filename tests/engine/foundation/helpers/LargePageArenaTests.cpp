/*
 * Checks the arena's own blocks first, then the two ways of holding them: classes derived from
 * Allocated, whose new and delete go to the shared instance, and Block, which gives its memory
 * back when it takes another size or goes. Tests that need real memory ask arenaHasRegions() and
 * skip, or change what they expect, where the shared instance hands out nothing. The direct tests
 * build an arena of their own, so blocks given back elsewhere can't turn up in them. Checks for a
 * reused address need nothing else to take a block of that size in between.
 */
#include "engine/foundation/helpers/LargePageArena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
/** False under AddressSanitizer, or where the system has no anonymous mappings: the arena
    then hands out nothing and its users stay on the heap.
*/
bool arenaHasRegions()
{
    auto& arena = LargePageArena::getInstance();
    // The probe is handed back even when it is null, so this relies on release() accepting a null
    // block.
    auto* probe = arena.allocate (64);
    arena.release (probe, 64);
    return probe != nullptr;
}

TEST (LargePageArena, BlocksAreZeroedAlignedDisjointAndReusedWhenGivenBack)
{
    if (! arenaHasRegions())
        GTEST_SKIP() << "no regions here: every caller uses the heap";

    LargePageArena arena;
    std::vector<std::pair<char*, size_t>> blocks;

    // The sizes sit around the 64-byte step: 1, 63 and 64 fit one step, 65 needs two, and 32776 is
    // 8 bytes past a multiple.
    for (size_t size : { (size_t) 1, (size_t) 63, (size_t) 64, (size_t) 65, (size_t) 4096, (size_t) 32768 + 8, (size_t) 100000 })
    {
        auto* b = static_cast<char*> (arena.allocate (size));
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b) % LargePageArena::alignment, 0u);
        EXPECT_TRUE (arena.owns (b));
        // The last byte is asked for too, since owns() has to know addresses inside a block and
        // not just its start.
        EXPECT_TRUE (arena.owns (b + size - 1));

        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ (b[i], 0) << "byte " << i << " of " << size;

        // The pattern makes later checks meaningful: a new block overlapping this one would fail
        // its zero check, and a reused one must really have been cleared.
        std::memset (b, 0x5a, size);
        blocks.push_back ({ b, size });
    }

    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_TRUE (blocks[i].first + blocks[i].second <= blocks[j].first || blocks[j].first + blocks[j].second <= blocks[i].first)
                << "blocks " << i << " and " << j << " overlap";

    // A block given back comes back for the same size, zeroed again.
    arena.release (blocks[4].first, blocks[4].second);
    // Index 4 is the block of 4096 bytes that was filled with 0x5a, so zeros here can't be left
    // over from untouched memory.
    auto* again = static_cast<char*> (arena.allocate (4096));
    EXPECT_EQ (again, blocks[4].first);

    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ (again[i], 0) << "byte " << i << " of the reused block";

    int onTheStack = 0;
    EXPECT_FALSE (arena.owns (&onTheStack));
}

TEST (LargePageArena, RefusesEmptyAndOversizedBlocksAndFillsNewRegionsWhenOneIsFull)
{
    // The refusals come before the skip because null is the right answer with or without regions.
    LargePageArena arena;
    EXPECT_EQ (arena.allocate (0), nullptr);
    // The sizes further down fail differently: the largest size_t less 62, plus 63 for rounding
    // up, wraps to exactly 0.
    EXPECT_EQ (arena.allocate (LargePageArena::regionSize + 1), nullptr);

    // Sizes whose rounding up to the alignment would wrap round to a small block.
    for (const auto huge : { std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() - 62 })
        EXPECT_EQ (arena.allocate (huge), nullptr) << huge;

    if (! arenaHasRegions())
        GTEST_SKIP();

    // Three blocks of more than a third of a region each: the third needs a second region.
    const auto size = LargePageArena::regionSize / 3 + 4096;
    // Two blocks take two thirds of a region plus 8192 bytes, so what is left is smaller than a
    // third block.
    auto* a = static_cast<char*> (arena.allocate (size));
    auto* b = static_cast<char*> (arena.allocate (size));
    auto* c = static_cast<char*> (arena.allocate (size));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_NE (c, nullptr);

    c[size - 1] = 1;
    EXPECT_TRUE (arena.owns (c + size - 1));
    // Blocks a and b laid end to end cover a to a + 2 * size; c has to start outside that stretch.
    EXPECT_FALSE (c >= a && c < a + 2 * size) << "the third block lies in a new region";
}

// The virtual destructor matters: with it, delete through an ArenaObject pointer passes on the
// size of the whole derived object. Without it, such a delete would be undefined.
struct ArenaObject  : public LargePageArena::Allocated
{
    virtual ~ArenaObject() = default;
    char small[24] {};
};

// Its 3000 extra bytes put it in a different block size from its base, which the reuse checks
// depend on.
struct LargerArenaObject  : public ArenaObject
{
    char large[3000] {};
};

TEST (LargePageArena, ObjectsDeletedThroughTheirBaseGiveTheirWholeBlockBack)
{
    // The object is made and deleted even without regions; it then lies on the heap, and just the
    // expected owner changes.
    const auto inArena = arenaHasRegions();

    ArenaObject* o = new LargerArenaObject();
    static_cast<LargerArenaObject*> (o)->large[2999] = 7;
    EXPECT_EQ (LargePageArena::getInstance().owns (o), inArena);

    auto* address = static_cast<void*> (o);
    delete o;

    if (! inArena)
        return;

    // Given back under the derived class's size: the next object of that size takes it.
    auto* next = new LargerArenaObject();
    EXPECT_EQ (static_cast<void*> (next), address);
    EXPECT_EQ (next->large[2999], 0) << "an object starts on zeroed memory";
    delete next;

    // The larger block was given back a line earlier and lies free now, so this shows that free
    // blocks are not handed to a request of another size.
    auto* small = new ArenaObject();
    EXPECT_NE (static_cast<void*> (small), address) << "a smaller object takes a block of its own size";
    delete small;
}

struct alignas (64) LineAlignedObject  : public LargePageArena::Allocated
{
    char bytes[100] {};
};

// An address such as 64 or 128 suits the arena but not this class, which needs multiples of 256.
struct alignas (256) WiderAlignedObject  : public LargePageArena::Allocated
{
    char bytes[100] {};
};

// Keeps all eight objects alive until every address is checked; deleting each at once could hand
// the same block out again and test a single address eight times.
template <typename ObjectType>
void expectObjectsStartOnTheirAlignment (bool canLieInArena)
{
    std::vector<ObjectType*> objects;

    // Several, so that one that happened to land on the alignment proves nothing.
    for (int i = 0; i < 8; ++i)
        objects.push_back (new ObjectType());

    for (auto* o : objects)
    {
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (o) % alignof (ObjectType), 0u);
        // Both conditions are needed: a class the arena can serve still lands on the heap where
        // there are no regions.
        EXPECT_EQ (LargePageArena::getInstance().owns (o), canLieInArena && arenaHasRegions());
        o->bytes[99] = 1;
    }

    for (auto* o : objects)
        delete o;
}

TEST (LargePageArena, ObjectsOfAlignedClassesStartOnTheirAlignmentInTheArenaOrOnTheHeap)
{
    // The arena's blocks start on 64 bytes; a class aligned wider goes to the heap.
    expectObjectsStartOnTheirAlignment<LineAlignedObject> (true);
    expectObjectsStartOnTheirAlignment<WiderAlignedObject> (false);
}

TEST (LargePageArena, BlocksGoBackWhenTheirHoldersTakeAnotherOrGo)
{
    if (! arenaHasRegions())
        GTEST_SKIP();

    void* first = nullptr;

    {
        LargePageArena::Block block;
        first = block.allocate (4000);
        ASSERT_NE (first, nullptr);
        static_cast<char*> (first)[3999] = 1;

        // Taking a block of another size gives the first one back.
        auto* second = block.allocate (8000);
        ASSERT_NE (second, nullptr);
        EXPECT_NE (second, first);

        // The first holder is still alive with its 8000 bytes, so getting the old address here
        // shows that the 4000 went back when the second size was taken.
        LargePageArena::Block other;
        EXPECT_EQ (other.allocate (4000), first);
        EXPECT_EQ (static_cast<char*> (first)[3999], 0);
    }

    // Taken after the inner scope closed, so the address can come back just because the destructor
    // of its last holder released it.
    LargePageArena::Block afterwards;
    EXPECT_EQ (afterwards.allocate (4000), first) << "both blocks went back when their holders went";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
// Each thread fills its blocks with its own number and reads them back before releasing them; a
// block held by two threads at once would show a foreign byte.
TEST (LargePageArenaConcurrency, ThreadsTakingAndGivingBackBlocksNeverShareOne)
{
    LargePageArena arena;
    std::atomic<int> overlaps { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 6; ++t)
    {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back ([&, t]
        {
            std::vector<std::pair<unsigned char*, size_t>> mine;

            for (int i = 0; i < 400; ++i)
            {
                // Sizes run from 64 to 320 bytes. All threads use the same five, shifted by t, so
                // blocks given back by one are candidates for the others.
                const auto size = (size_t) (64 * (1 + (i + t) % 5));

                // A null block is passed over, so without regions the loop does nothing and the
                // count stays 0.
                if (auto* b = static_cast<unsigned char*> (arena.allocate (size)))
                {
                    // The numbers are 1 to 6 and never 0, so a block cleared while somebody holds
                    // it is noticed as well.
                    std::memset (b, t + 1, size);
                    mine.push_back ({ b, size });
                }

                // Three blocks are taken for each one given back, oldest first. After 400 rounds
                // 133 have gone back and up to 267 remain for the loop below.
                if (i % 3 == 2 && ! mine.empty())
                {
                    auto [b, size] = mine.front();

                    for (size_t k = 0; k < size; ++k)
                        if (b[k] != (unsigned char) (t + 1))
                            ++overlaps;

                    arena.release (b, size);
                    mine.erase (mine.begin());
                }
            }

            for (auto [b, size] : mine)
            {
                for (size_t k = 0; k < size; ++k)
                    if (b[k] != (unsigned char) (t + 1))
                        ++overlaps;

                arena.release (b, size);
            }
        });
    }

    // All threads must have ended before the count is read and before the arena they use goes out
    // of scope.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (overlaps.load(), 0);
}

} // namespace
} // namespace orvo
