#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/threading/LockWaitCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using orvo::LockWaitCounter;
using orvo::SpinReadWriteLock;

namespace
{
    // Long enough for a waiting thread to have run past its guard if it were not waiting.
    void giveOtherThreadsTime()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }

    void waitFor (const std::atomic<bool>& flag)
    {
        while (! flag.load())
            std::this_thread::yield();
    }
}

TEST (SpinReadWriteLock, WriterReadsAndWritesAgainWithoutWaiting)
{
    SpinReadWriteLock lock;
    SpinReadWriteLock::ScopedWriteLock outer (lock);
    EXPECT_TRUE (outer.isHeld());
    EXPECT_TRUE (lock.isWriteLockedByCurrentThread());

    {
        SpinReadWriteLock::ScopedReadLock read (lock);
        EXPECT_FALSE (read.isHeld());
        EXPECT_EQ (lock.getNumReaders(), 0);
        EXPECT_FALSE (lock.enterRead());

        SpinReadWriteLock::ScopedWriteLock inner (lock);
        EXPECT_FALSE (inner.isHeld());
    }

    // The inner guard's end does not release the outer one.
    EXPECT_TRUE (lock.isWriteLockedByCurrentThread());
    SpinReadWriteLock::ScopedTryReadLock tryRead (lock);
    EXPECT_FALSE (tryRead.isHeld());
}

TEST (SpinReadWriteLock, DisabledLockLetsEveryGuardPassWithoutEffect)
{
    SpinReadWriteLock lock;
    lock.setEnabled (false);

    SpinReadWriteLock::ScopedWriteLock write (lock);
    SpinReadWriteLock::ScopedReadLock read (lock);
    SpinReadWriteLock::ScopedWriteLock secondWrite (lock);

    EXPECT_FALSE (write.isHeld());
    EXPECT_FALSE (read.isHeld());
    EXPECT_FALSE (secondWrite.isHeld());
    EXPECT_FALSE (lock.isWriteLockedByCurrentThread());
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (SpinReadWriteLock, WriteGuardWithoutAcquireOnlyMarksAPendingWrite)
{
    SpinReadWriteLock lock;
    SpinReadWriteLock::ScopedReadLock read (lock);

    {
        // Would wait for this thread's own reader if it acquired.
        SpinReadWriteLock::ScopedWriteLock write (lock, false);
        EXPECT_FALSE (write.isHeld());
        EXPECT_TRUE (lock.isWritePending());
        EXPECT_FALSE (lock.isWriteLockedByCurrentThread());
    }

    EXPECT_FALSE (lock.isWritePending());
    SpinReadWriteLock::ScopedTryReadLock tryRead (lock);
    EXPECT_TRUE (tryRead.isHeld());
    EXPECT_EQ (lock.getNumReaders(), 2);
}

TEST (SpinReadWriteLock, ReadGuardsGiveTheirCountBack)
{
    SpinReadWriteLock lock;

    {
        SpinReadWriteLock::ScopedReadLock a (lock);
        SpinReadWriteLock::ScopedTryReadLock b (lock);
        EXPECT_TRUE (a.isHeld());
        EXPECT_TRUE (b.isHeld());
        EXPECT_EQ (lock.getNumReaders(), 2);
    }

    EXPECT_EQ (lock.getNumReaders(), 0);
    SpinReadWriteLock::ScopedWriteLock write (lock);
    EXPECT_TRUE (write.isHeld());
}

//==============================================================================
TEST (SpinReadWriteLockConcurrency, TwoReadersAtOnceAndTheWriterWaitsForBoth)
{
    SpinReadWriteLock lock;
    std::atomic<int> readersInside { 0 };
    std::atomic<bool> releaseReaders { false }, writerInside { false };

    auto reader = [&]
    {
        SpinReadWriteLock::ScopedReadLock read (lock);
        ++readersInside;
        waitFor (releaseReaders);
        --readersInside;
    };

    std::thread r1 (reader), r2 (reader);

    while (readersInside.load() < 2)
        std::this_thread::yield();

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWriteLock write (lock);
        EXPECT_EQ (readersInside.load(), 0);
        writerInside = true;
    });

    giveOtherThreadsTime();
    EXPECT_FALSE (writerInside.load());

    releaseReaders = true;
    r1.join();
    r2.join();
    writer.join();
    EXPECT_TRUE (writerInside.load());
}

TEST (SpinReadWriteLockConcurrency, ReadersAndOtherWritersWaitUntilTheWriteGuardEnds)
{
    struct Case { const char* name; bool secondIsWriter; };
    const Case cases[] = { { "reader", false }, { "writer", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpinReadWriteLock lock;
        std::atomic<bool> firstHolds { false }, releaseFirst { false }, secondInside { false };

        std::thread first ([&]
        {
            SpinReadWriteLock::ScopedWriteLock write (lock);
            firstHolds = true;
            waitFor (releaseFirst);
        });

        waitFor (firstHolds);

        std::thread second ([&]
        {
            if (c.secondIsWriter)
            {
                SpinReadWriteLock::ScopedWriteLock write (lock);
                secondInside = true;
            }
            else
            {
                SpinReadWriteLock::ScopedReadLock read (lock);
                secondInside = true;
            }
        });

        giveOtherThreadsTime();
        EXPECT_FALSE (secondInside.load());

        releaseFirst = true;
        first.join();
        second.join();
        EXPECT_TRUE (secondInside.load());
    }
}

TEST (SpinReadWriteLockConcurrency, TryReadReturnsAtOnceWhileAnotherThreadWrites)
{
    SpinReadWriteLock lock;
    std::atomic<bool> holds { false }, release { false };

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedWriteLock write (lock);
        holds = true;
        waitFor (release);
    });

    waitFor (holds);

    {
        SpinReadWriteLock::ScopedTryReadLock tryRead (lock);
        EXPECT_FALSE (tryRead.isHeld());
        EXPECT_FALSE (lock.isWriteLockedByCurrentThread());
    }

    release = true;
    writer.join();

    SpinReadWriteLock::ScopedTryReadLock afterwards (lock);
    EXPECT_TRUE (afterwards.isHeld());
}

TEST (SpinReadWriteLockConcurrency, TryReadNeverFailsWhileOtherThreadsOnlyRead)
{
    // Readers that enter and leave all the time must not turn a try-read away: only a writer
    // may. The audio thread skips a whole block when its try-read fails.
    SpinReadWriteLock lock;
    std::atomic<bool> stop { false };
    std::atomic<int> numStarted { 0 };
    std::vector<std::thread> readers;

    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back ([&]
        {
            ++numStarted;

            while (! stop.load())
                SpinReadWriteLock::ScopedReadLock read (lock);
        });
    }

    while (numStarted.load() < 3)
        std::this_thread::yield();

    int numFailed = 0;

    for (int i = 0; i < 200000; ++i)
    {
        SpinReadWriteLock::ScopedTryReadLock tryRead (lock);

        if (! tryRead.isHeld())
            ++numFailed;
    }

    stop = true;

    for (auto& r : readers)
        r.join();

    EXPECT_EQ (numFailed, 0);
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (SpinReadWriteLockConcurrency, WritersExcludeReadersAndEachOther)
{
    constexpr int numWriters = 3, numReaders = 3, numIterations = 3000;

    SpinReadWriteLock lock;
    int first = 0, second = 0; // plain ints: only the lock protects them
    std::atomic<int> tornReads { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < numWriters; ++w)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < numIterations; ++i)
            {
                SpinReadWriteLock::ScopedWriteLock write (lock);
                ++first;
                ++second;
            }
        });

    for (int r = 0; r < numReaders; ++r)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < numIterations; ++i)
            {
                SpinReadWriteLock::ScopedReadLock read (lock);

                if (first != second)
                    ++tornReads;
            }
        });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (first, numWriters * numIterations);
    EXPECT_EQ (second, numWriters * numIterations);
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (SpinReadWriteLockConcurrency, OnlyTheThreadThatHadToWaitCountsAWait)
{
    SpinReadWriteLock lock;
    std::atomic<bool> holds { false }, release { false }, readerStarted { false };
    int writerWaits = -1, tryReaderWaits = -1, blockedReaderWaits = -1, freeReaderWaits = -1;

    std::thread writer ([&]
    {
        const auto before = LockWaitCounter::getNumWaits();

        {
            SpinReadWriteLock::ScopedWriteLock write (lock);
            holds = true;
            waitFor (release);
        }

        writerWaits = LockWaitCounter::getNumWaits() - before;
    });

    waitFor (holds);

    std::thread tryReader ([&]
    {
        const auto before = LockWaitCounter::getNumWaits();
        SpinReadWriteLock::ScopedTryReadLock tryRead (lock);
        tryReaderWaits = LockWaitCounter::getNumWaits() - before;
    });

    tryReader.join();

    std::thread blockedReader ([&]
    {
        const auto before = LockWaitCounter::getNumWaits();
        readerStarted = true;
        SpinReadWriteLock::ScopedReadLock read (lock);
        blockedReaderWaits = LockWaitCounter::getNumWaits() - before;
    });

    waitFor (readerStarted);
    giveOtherThreadsTime();
    release = true;
    blockedReader.join();
    writer.join();

    std::thread freeReader ([&]
    {
        const auto before = LockWaitCounter::getNumWaits();
        SpinReadWriteLock::ScopedReadLock read (lock);
        freeReaderWaits = LockWaitCounter::getNumWaits() - before;
    });

    freeReader.join();

    EXPECT_EQ (writerWaits, 0);
    EXPECT_EQ (tryReaderWaits, 0);
    EXPECT_GE (blockedReaderWaits, 1);
    EXPECT_EQ (freeReaderWaits, 0);
}

TEST (SpinReadWriteLockConcurrency, EveryKindOfGuardAtOnceKeepsReadersAndWritersApart)
{
    // Scoped writers (with nested guards on their own thread), a bare enterWrite() caller,
    // spinning readers and try-readers all run at once. No reader may be inside while a
    // writer is, every held read sees both values written together, and the writers finish
    // although readers keep coming.
    constexpr int numScopedWriters = 2, numSpinReaders = 3, numTryReaders = 2, numWrites = 2000;

    SpinReadWriteLock lock;
    long long first = 0, second = 0; // plain: only the lock protects them
    std::atomic<int> readersInside { 0 }, writersInside { 0 };
    std::atomic<int> overlaps { 0 }, tornReads { 0 }, numWritersDone { 0 };
    std::atomic<long long> numTryReadsHeld { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    auto write = [&]
    {
        if (++writersInside != 1 || readersInside.load() != 0)
            ++overlaps;

        ++first;
        std::this_thread::yield();
        ++second;
        --writersInside;
    };

    auto read = [&]
    {
        ++readersInside;

        if (writersInside.load() != 0)
            ++overlaps;

        if (first != second)
            ++tornReads;

        --readersInside;
    };

    for (int w = 0; w < numScopedWriters; ++w)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < numWrites; ++i)
            {
                SpinReadWriteLock::ScopedWriteLock outer (lock);

                {
                    // The writer passes its own guards and reads what it wrote.
                    SpinReadWriteLock::ScopedWriteLock inner (lock);
                    SpinReadWriteLock::ScopedReadLock ownRead (lock);
                    SpinReadWriteLock::ScopedTryReadLock ownTry (lock);

                    if (inner.isHeld() || ownRead.isHeld() || ownTry.isHeld())
                        ++overlaps;

                    write();
                }
            }

            ++numWritersDone;
        });

    threads.emplace_back ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            lock.enterWrite();
            write();
            lock.exitWrite();
        }

        ++numWritersDone;
    });

    for (int r = 0; r < numSpinReaders; ++r)
        threads.emplace_back ([&]
        {
            while (! stop.load())
            {
                {
                    SpinReadWriteLock::ScopedReadLock sl (lock);

                    if (sl.isHeld())
                        read();
                }

                // Readers leave gaps between reads, as audio blocks do: a writer waits for a
                // moment without readers, which back-to-back readers on a loaded machine
                // could withhold for minutes.
                std::this_thread::yield();
            }
        });

    for (int r = 0; r < numTryReaders; ++r)
        threads.emplace_back ([&]
        {
            while (! stop.load())
            {
                SpinReadWriteLock::ScopedTryReadLock sl (lock);

                if (sl.isHeld())
                {
                    read();
                    ++numTryReadsHeld;
                }

                std::this_thread::yield();
            }
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (numWritersDone.load() < numScopedWriters + 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto writersFinished = numWritersDone.load() == numScopedWriters + 1;

    // The writers may be done before a loaded machine gave a trying reader its turn.
    while (numTryReadsHeld.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop = true;

    // Readers stop coming, so writers that starved finish now.
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (writersFinished);
    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_GT (numTryReadsHeld.load(), 0);
    EXPECT_EQ (first, (long long) (numScopedWriters + 1) * numWrites);
    EXPECT_EQ (second, first);
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (SpinReadWriteLockConcurrency, AReaderThatWritesInsideItsReadMixesWithEveryOtherGuard)
{
    // One thread reads and then writes inside its read (with one or two counts of its own,
    // one of them a try-read as on the audio thread), while a scoped writer, a bare
    // enterWrite() caller, spinning readers and a try-reader run. Nobody else may be inside
    // while any writer is; a scoped writer that stepped back for the reader still owns the
    // lock once it got in; and everything finishes.
    constexpr int numWrites = 1500;

    SpinReadWriteLock lock;
    long long first = 0, second = 0;
    std::atomic<int> readersInside { 0 }, writersInside { 0 };
    std::atomic<int> overlaps { 0 }, tornReads { 0 }, lostOwnership { 0 }, numWritersDone { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    auto write = [&]
    {
        if (++writersInside != 1 || readersInside.load() != 0)
            ++overlaps;

        ++first;
        std::this_thread::yield();
        ++second;
        --writersInside;
    };

    auto read = [&]
    {
        ++readersInside;

        if (writersInside.load() != 0)
            ++overlaps;

        if (first != second)
            ++tornReads;

        --readersInside;
    };

    threads.emplace_back ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            SpinReadWriteLock::ScopedReadLock outerRead (lock);
            SpinReadWriteLock::ScopedTryReadLock innerTry (lock);
            const int ownCounts = (outerRead.isHeld() ? 1 : 0) + (innerTry.isHeld() ? 1 : 0);
            read();

            SpinReadWriteLock::ScopedWriteLockInsideRead edit (lock, ownCounts);

            if (! edit.isHeld() || ! lock.isWriteLockedByCurrentThread())
                ++lostOwnership;

            {
                // the thread passes its own guards while it writes
                SpinReadWriteLock::ScopedWriteLock inner (lock);
                SpinReadWriteLock::ScopedReadLock ownRead (lock);

                if (inner.isHeld() || ownRead.isHeld())
                    ++overlaps;

                write();
            }
        }

        ++numWritersDone;
    });

    threads.emplace_back ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            SpinReadWriteLock::ScopedWriteLock sl (lock);

            if (! lock.isWriteLockedByCurrentThread())
                ++lostOwnership;

            write();
        }

        ++numWritersDone;
    });

    threads.emplace_back ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            lock.enterWrite();
            write();
            lock.exitWrite();
        }

        ++numWritersDone;
    });

    for (int r = 0; r < 3; ++r)
        threads.emplace_back ([&, r]
        {
            while (! stop.load())
            {
                if (r == 0)
                {
                    SpinReadWriteLock::ScopedTryReadLock sl (lock);

                    if (sl.isHeld())
                        read();
                }
                else
                {
                    SpinReadWriteLock::ScopedReadLock sl (lock);

                    if (sl.isHeld())
                        read();
                }

                std::this_thread::yield();
            }
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (numWritersDone.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto writersFinished = numWritersDone.load() == 3;
    stop = true;

    if (! writersFinished)
    {
        // a hung guard would hang the join too, and its threads use this stack: stop here
        ADD_FAILURE() << "a guard still waits after a minute";
        std::abort();
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (lostOwnership.load(), 0);
    EXPECT_EQ (first, 3LL * numWrites);
    EXPECT_EQ (second, first);
    EXPECT_EQ (lock.getNumReaders(), 0);
    EXPECT_FALSE (lock.isWriteLockedByCurrentThread());
}

TEST (SpinReadWriteLockConcurrency, TwoReadersThatWriteInsideTheirReadsAtOnceTakeTurns)
{
    // Both threads hold a read count and ask for the write side, again and again, while a
    // reader and a plain writer run: each waits for the other's counts unless they take turns.
    constexpr int numWrites = 1000;

    SpinReadWriteLock lock;
    long long first = 0, second = 0;
    std::atomic<int> writersInside { 0 }, foreignReadersInside { 0 }, overlaps { 0 }, tornReads { 0 };
    std::atomic<int> numWritersDone { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    auto write = [&]
    {
        if (++writersInside != 1 || foreignReadersInside.load() != 0)
            ++overlaps;

        ++first;
        std::this_thread::yield();
        ++second;
        --writersInside;
    };

    for (int w = 0; w < 2; ++w)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < numWrites; ++i)
            {
                SpinReadWriteLock::ScopedReadLock read (lock);

                if (first != second)
                    ++tornReads;

                SpinReadWriteLock::ScopedWriteLockInsideRead edit (lock, read.isHeld() ? 1 : 0);
                write();
            }

            ++numWritersDone;
        });

    threads.emplace_back ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            SpinReadWriteLock::ScopedWriteLock sl (lock);
            write();
        }

        ++numWritersDone;
    });

    threads.emplace_back ([&]
    {
        while (! stop.load())
        {
            {
                SpinReadWriteLock::ScopedReadLock sl (lock);

                if (sl.isHeld())
                {
                    ++foreignReadersInside;

                    if (writersInside.load() != 0 || first != second)
                        ++overlaps;

                    --foreignReadersInside;
                }
            }

            std::this_thread::yield();
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (numWritersDone.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (numWritersDone.load() < 3)
    {
        // the threads that wait for each other would hang the join too: stop here
        ADD_FAILURE() << "the writers still wait for each other after half a minute";
        std::abort();
    }

    stop = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (first, 3LL * numWrites);
    EXPECT_EQ (second, first);
    EXPECT_EQ (lock.getNumReaders(), 0);
}

//==============================================================================
namespace
{
    // A hang here would hang the join too: give up the whole run instead.
    void waitOrAbort (const std::atomic<bool>& flag, const char* whatHangs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (! flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (! flag.load())
        {
            ADD_FAILURE() << whatHangs << " after half a minute";
            std::abort();
        }
    }
}

TEST (SpinReadWriteLockConcurrency, ANestedReadPassesAWriterThatWaitsForTheOuterRead)
{
    // The writer here is another reader that writes inside its read: it shuts out new readers
    // and waits for this reader's count, the state any writer reaches when a reader slips in
    // just before it raises its flag.
    SpinReadWriteLock lock;
    std::atomic<bool> outerHeld { false }, readAgain { false }, innerDone { false }, writerDone { false };
    std::atomic<int> innerHeld { 0 };

    std::thread reader ([&]
    {
        SpinReadWriteLock::ScopedReadLock outer (lock);
        outerHeld = true;
        waitFor (readAgain);

        {
            SpinReadWriteLock::ScopedReadLock inner (lock);
            innerHeld = inner.isHeld() ? 1 : -1;
        }

        innerDone = true;
    });

    waitFor (outerHeld);

    std::thread writer ([&]
    {
        SpinReadWriteLock::ScopedReadLock read (lock);
        SpinReadWriteLock::ScopedWriteLockInsideRead edit (lock, read.isHeld() ? 1 : 0);
        writerDone = true;
    });

    // A thread that holds no count is shut out once the writer waits for the reader.
    for (;;)
    {
        if (! lock.tryEnterRead())
            break;

        lock.exitRead();
        std::this_thread::yield();
    }

    readAgain = true;
    waitOrAbort (innerDone, "the nested read still waits for the writer");
    waitOrAbort (writerDone, "the writer still waits for the reader");

    reader.join();
    writer.join();
    EXPECT_EQ (innerHeld.load(), 1);
    EXPECT_EQ (lock.getNumReaders(), 0);
}

TEST (SpinReadWriteLockConcurrency, NestedReadsNeverHangAndWritersStillGetIn)
{
    // A writer that sees no reader and raises its flag just after a reader came in waits for
    // that reader: a nested read waiting for the flag would wait for ever.
    constexpr int numReads = 20000;
    constexpr int numWrites = 2000;

    SpinReadWriteLock lock;
    long long first = 0, second = 0;
    std::atomic<int> tornReads { 0 }, writesDone { 0 };
    std::atomic<bool> readerDone { false }, writerDone { false };

    std::thread reader ([&]
    {
        for (int i = 0; i < numReads; ++i)
        {
            SpinReadWriteLock::ScopedReadLock outer (lock);
            SpinReadWriteLock::ScopedReadLock inner (lock);

            if (! outer.isHeld() || ! inner.isHeld() || first != second)
                ++tornReads;
        }

        readerDone = true;
    });

    std::thread writer ([&]
    {
        for (int i = 0; i < numWrites; ++i)
        {
            SpinReadWriteLock::ScopedWriteLock write (lock);
            ++first;
            ++second;
            ++writesDone;
        }

        writerDone = true;
    });

    waitOrAbort (readerDone, "the nested reads still wait for the writer");
    waitOrAbort (writerDone, "the writer still waits for the readers");

    reader.join();
    writer.join();
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (writesDone.load(), numWrites);
    EXPECT_EQ (lock.getNumReaders(), 0);
}
