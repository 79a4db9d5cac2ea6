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
