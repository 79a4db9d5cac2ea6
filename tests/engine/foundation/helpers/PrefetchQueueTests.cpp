#include "engine/foundation/helpers/PrefetchQueue.h"
#include "tests/engine/foundation/helpers/support/PagesWithAGap.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
/** Fetches one line at a time until the queue is empty; how many it took. */
int countLinesUntilEmpty (PrefetchQueue& queue)
{
    int n = 0;

    for (; ! queue.isEmpty() && n < 100000; ++n)
        queue.fetchNext (1);

    return n;
}

// Every queued line is fetched once, also where a range starts or ends inside a line, and a
// queue that is full fetches the ranges beyond it at once instead of dropping or overrunning.
TEST (PrefetchQueue, FetchesEachLineThatHoldsAQueuedByteOnce)
{
    alignas (64) static char memory[64 * 4096];

    struct Case { std::size_t offset, numBytes; int numRanges, expectedLines; };
    const Case cases[] = {
        { 0, 0, 1, 0 },
        { 0, 1, 1, 1 },
        { 63, 2, 1, 2 },
        { 16, 64, 1, 2 },
        { 0, 1900, 1, 30 },
        { 48, 1900, 2, 2 * 31 },
        // More ranges than the queue holds: the last ones go at once.
        { 0, 64, 40, 32 },
    };

    for (const auto& c : cases)
    {
        PrefetchQueue queue;

        for (int r = 0; r < c.numRanges; ++r)
            queue.range (memory + (std::size_t) r * 4096 + c.offset, c.numBytes);

        EXPECT_EQ (countLinesUntilEmpty (queue), c.expectedLines) << c.offset << " + " << c.numBytes << " x " << c.numRanges;

        // Emptied, it takes new ranges from its start.
        queue.between (memory, memory + 130);
        EXPECT_EQ (countLinesUntilEmpty (queue), 3);
    }
}

// A pass asks for a count of lines, which may end inside a range or run across several;
// flush() fetches the rest. A full queue that has been partly fetched still takes no more
// ranges than it holds: the new ones go at once.
TEST (PrefetchQueue, FetchNextTakesItsCountOfLinesAcrossTheRanges)
{
    alignas (64) static char memory[64 * 4096];

    struct Case { int numRanges, linesPerRange, firstCount, numRangesAfter, expectedLeft; };
    const Case cases[] = {
        { 3, 2, 0, 0, 6 },
        { 3, 2, 1, 0, 5 },
        { 3, 2, 2, 0, 4 },
        { 3, 2, 5, 0, 1 },
        { 3, 2, 6, 0, 0 },
        { 3, 2, 1000, 0, 0 },
        { 3, 2, -4, 0, 6 },
        { 32, 1, 1, 0, 31 },
        { 32, 1, 1, 5, 31 },
        { 32, 3, 4, 2, 92 },
        { 31, 1, 2, 3, 30 },
    };

    for (const auto& c : cases)
    {
        PrefetchQueue queue;
        const auto bytes = (std::size_t) c.linesPerRange * CachePrefetch::lineSize;

        for (int r = 0; r < c.numRanges; ++r)
            queue.range (memory + (std::size_t) r * 4096, bytes);

        queue.fetchNext (c.firstCount);

        for (int r = 0; r < c.numRangesAfter; ++r)
            queue.range (memory + (std::size_t) (32 + r) * 4096, CachePrefetch::lineSize);

        const auto description = ::testing::Message() << c.numRanges << " x " << c.linesPerRange << " lines, "
                                                      << c.firstCount << " fetched, " << c.numRangesAfter << " more";
        EXPECT_EQ (countLinesUntilEmpty (queue), c.expectedLeft) << description;

        queue.range (memory, 3 * CachePrefetch::lineSize);
        queue.range (memory + 4096 + 7, 2 * CachePrefetch::lineSize);
        EXPECT_FALSE (queue.isEmpty()) << description;
        queue.flush();
        EXPECT_TRUE (queue.isEmpty()) << description;
    }
}

// The voices queue addresses that were noted a block earlier and may be freed since: the lines
// of memory that is no longer mapped are fetched without a fault and change nothing.
TEST (PrefetchQueue, LinesOfMemoryNoLongerMappedAreFetchedWithoutAFault)
{
    testing::PagesWithAGap pages;
    ASSERT_TRUE (pages.isReady());

    PrefetchQueue queue;
    queue.range (pages.memory + pages.pageSize / 2, 2 * pages.pageSize);
    queue.range (nullptr, 4096);
    queue.fetchNext (3);
    queue.flush();
    EXPECT_TRUE (queue.isEmpty());

    pages.expectUnchanged();
}
} // namespace
} // namespace orvo
