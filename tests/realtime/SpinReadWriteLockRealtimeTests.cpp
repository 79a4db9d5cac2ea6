#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvo
{

// The record of the thread's own read counts is fixed in size: the first read of a thread, a
// nested one and one of more locks than the record holds take no heap memory and never wait.
TEST (SpinReadWriteLockRealtime, NestedReadsOfManyLocksNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int numLocks = 40;    // more than a thread keeps a record of
    SpinReadWriteLock locks[numLocks];
    testing::RenderThread audio;
    testing::RealtimeCounts counts;
    int numHeld = 0;

    audio.run ([&]
    {
        const testing::RealtimeWatch watch;

        {
            std::optional<SpinReadWriteLock::ScopedReadLock> outer[numLocks];
            std::optional<SpinReadWriteLock::ScopedTryReadLock> inner[numLocks];

            for (int i = 0; i < numLocks; ++i)
            {
                outer[i].emplace (locks[i]);
                inner[i].emplace (locks[i]);
                numHeld += (outer[i]->isHeld() ? 1 : 0) + (inner[i]->isHeld() ? 1 : 0);
            }

            SpinReadWriteLock::ScopedReadLock again (locks[0]);
            numHeld += again.isHeld() ? 1 : 0;
        }

        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString();
    EXPECT_EQ (numHeld, 2 * numLocks + 1);

    for (auto& l : locks)
        EXPECT_EQ (l.getNumReaders(), 0);
}

} // namespace orvo
