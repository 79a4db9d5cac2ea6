#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/threading/LockWaitCounter.h"
#include "engine/foundation/threading/SpinPause.h"

namespace orvo
{

namespace
{
    /** Tests the condition until it holds: a few times without pausing, then briefly pausing,
        then with longer pauses. Never enters the operating system. A condition that fails at
        the first test counts as one wait of the calling thread.
    */
    template <typename Condition>
    inline void spinUntil (Condition&& condition) noexcept
    {
        constexpr int numFreeTries = 5;
        constexpr int numShortPauseTries = 10;
        constexpr int numPausesWhenLong = 10;

        if (condition())
            return;

        LockWaitCounter::recordWait();

        for (int i = 1; i < numFreeTries; ++i)
            if (condition())
                return;

        for (int i = 0; i < numShortPauseTries; ++i)
        {
            if (condition())
                return;

            SpinPause::once();
        }

        while (! condition())
            for (int i = 0; i < numPausesWhenLong; ++i)
                SpinPause::once();
    }

    //==============================================================================
    /** The read counts the calling thread holds, per lock. A thread that already reads takes
        another count at once: a writer that came in meanwhile waits for its first count, so
        the second one waiting for that writer would never end. Fixed in size, so that taking a
        count never allocates; a thread reading more locks at once than this waits as before
        for the extra ones.
    */
    struct OwnReadCounts
    {
        static constexpr int maxLocks = 16;

        struct Entry
        {
            const void* lock;
            int32_t numCounts;
        };

        Entry* find (const void* lock) noexcept
        {
            for (auto& e : entries)
                if (e.lock == lock)
                    return &e;

            return nullptr;
        }

        void add (const void* lock) noexcept
        {
            if (auto* e = find (lock))
                ++e->numCounts;
            else if (auto* freeEntry = find (nullptr))
                *freeEntry = { lock, 1 };
        }

        void remove (const void* lock) noexcept
        {
            if (auto* e = find (lock))
                if (--e->numCounts <= 0)
                    *e = { nullptr, 0 };
        }

        Entry entries[maxLocks];
    };

    thread_local OwnReadCounts ownReadCounts {};
}

//==============================================================================
uint32_t SpinReadWriteLock::getCurrentThreadIdentifier() noexcept
{
    static std::atomic<uint32_t> nextId { 1 };
    thread_local const uint32_t id = nextId.fetch_add (1);
    return id;
}

bool SpinReadWriteLock::isWriteLockedByCurrentThread() const noexcept
{
    return writerThread.load() == getCurrentThreadIdentifier();
}

ORVO_AUDIO_HOT_PATH bool SpinReadWriteLock::tryTakeReadCount() noexcept
{
    // A thread that reads already keeps writers out by itself: another count can't let one in.
    if (ownReadCounts.find (this) != nullptr)
    {
        numReaders.fetch_add (1, std::memory_order_seq_cst);
        ownReadCounts.add (this);
        return true;
    }

    // Only a writer holds the flag: readers count themselves in and look for a writer
    // afterwards, so that two readers never turn each other away. The writer raises the flag
    // before it looks at the count; with both sequentially consistent, one of the two sees
    // the other.
    if (lockFlag.load (std::memory_order_seq_cst) != 0)
        return false;

    numReaders.fetch_add (1, std::memory_order_seq_cst);

    if (lockFlag.load (std::memory_order_seq_cst) == 0)
    {
        ownReadCounts.add (this);
        return true;
    }

    numReaders.fetch_sub (1, std::memory_order_release);
    return false;
}

bool SpinReadWriteLock::enterRead() noexcept
{
    if (! enabled.load())
        return false;

    // The writer may read its own data.
    if (isWriteLockedByCurrentThread())
        return false;

    if (tryTakeReadCount())
        return true;

    // counted while it waits, so that a writer can tell it may be waited for
    numWaitingThreads.fetch_add (1);
    spinUntil ([this] { return tryTakeReadCount(); });
    numWaitingThreads.fetch_sub (1);
    return true;
}

void SpinReadWriteLock::exitRead() noexcept
{
    ownReadCounts.remove (this);
    numReaders.fetch_sub (1, std::memory_order_release);
}

void SpinReadWriteLock::enterWrite() noexcept
{
    if (numReaders.load() > 0)
        LockWaitCounter::recordWait();

    for (;;)
    {
        while (numReaders.load() > 0 || readerWaitsToWrite.load())
        {
            SpinPause::once();
            SpinPause::once();
        }

        // Holding the flag shuts out new readers...
        spinUntil ([this]
        {
            int32_t expected = 0;
            return lockFlag.compare_exchange_strong (expected, 1, std::memory_order_seq_cst);
        });

        // ...and those that got in before it leave, unless one of them asks to write: it
        // holds its count while it waits, so this steps back and lets it go first.
        spinUntil ([this] { return numReaders.load (std::memory_order_seq_cst) == 0 || readerWaitsToWrite.load(); });

        if (numReaders.load (std::memory_order_seq_cst) == 0)
            return;

        lockFlag.store (0, std::memory_order_release);
    }
}

void SpinReadWriteLock::exitWrite() noexcept
{
    lockFlag.store (0, std::memory_order_release);
}

//==============================================================================
SpinReadWriteLock::ScopedReadLock::ScopedReadLock (SpinReadWriteLock& l) noexcept
    : lock (&l)
{
    held = lock->enterRead();
}

SpinReadWriteLock::ScopedReadLock::~ScopedReadLock() noexcept
{
    if (held)
        lock->exitRead();
}

//==============================================================================
ORVO_AUDIO_HOT_PATH SpinReadWriteLock::ScopedTryReadLock::ScopedTryReadLock (SpinReadWriteLock& l) noexcept
    : lock (&l)
{
    held = lock->tryTakeReadCount();
}

ORVO_AUDIO_HOT_PATH SpinReadWriteLock::ScopedTryReadLock::~ScopedTryReadLock() noexcept
{
    if (held)
        lock->exitRead();
}

//==============================================================================
SpinReadWriteLock::ScopedWriteLock::ScopedWriteLock (SpinReadWriteLock& l, bool acquire) noexcept
    : lock (&l)
{
    if (! acquire)
    {
        lock->writePending.store (true, std::memory_order_relaxed);
        return;
    }

    if (! lock->enabled.load())
        return;

    const auto thisThread = getCurrentThreadIdentifier();

    // The thread already owns the lock and goes on.
    if (lock->writerThread.load() == thisThread)
        return;

    const auto takeWriter = [this, thisThread]
    {
        uint32_t expected = 0;
        return lock->writerThread.compare_exchange_strong (expected, thisThread);
    };

    if (! takeWriter())
    {
        // counted while another writer holds the lock, as a waiting reader is
        lock->numWaitingThreads.fetch_add (1);
        spinUntil (takeWriter);
        lock->numWaitingThreads.fetch_sub (1);
    }

    held = true;
    lock->enterWrite();
}

SpinReadWriteLock::ScopedWriteLock::~ScopedWriteLock() noexcept
{
    lock->writePending.store (false, std::memory_order_relaxed);

    if (held)
    {
        lock->writerThread.store (0);
        lock->exitWrite();
    }
}

//==============================================================================
SpinReadWriteLock::ScopedWriteLockInsideRead::ScopedWriteLockInsideRead (SpinReadWriteLock& l, int numOwnReadCounts) noexcept
    : lock (&l)
{
    if (! lock->enabled.load())
        return;

    const auto thisThread = getCurrentThreadIdentifier();

    if (lock->writerThread.load() == thisThread)
        return;

    held = true;

    if (numOwnReadCounts <= 0)
    {
        spinUntil ([this, thisThread]
        {
            uint32_t expected = 0;
            return lock->writerThread.compare_exchange_strong (expected, thisThread);
        });

        lock->enterWrite();
        return;
    }

    // A writer that waits for this thread's counts steps back once this is raised. While
    // another such reader goes first, this thread's counts are marked as waiting: it reads
    // nothing meanwhile, so that reader doesn't wait for them.
    lock->countsOfReadersWaitingToWrite.fetch_add (numOwnReadCounts);

    spinUntil ([this]
    {
        bool expected = false;
        return lock->readerWaitsToWrite.compare_exchange_strong (expected, true);
    });

    lock->countsOfReadersWaitingToWrite.fetch_sub (numOwnReadCounts);

    wentFirst = true;

    spinUntil ([this]
    {
        int32_t expected = 0;
        return lock->lockFlag.compare_exchange_strong (expected, 1, std::memory_order_seq_cst);
    });

    // a writer that stepped back keeps its place as the writer, given back at the end
    steppedBackWriter = lock->writerThread.exchange (thisThread);

    // The thread's own counts stay, and those of the readers that wait to write after it: only
    // the other readers leave. The waiting ones are read first: none stops waiting before this
    // ends, and each held its counts before it began to wait.
    spinUntil ([this, numOwnReadCounts]
    {
        const auto numWaiting = lock->countsOfReadersWaitingToWrite.load (std::memory_order_seq_cst);
        return lock->numReaders.load (std::memory_order_seq_cst) <= numOwnReadCounts + numWaiting;
    });
}

SpinReadWriteLock::ScopedWriteLockInsideRead::~ScopedWriteLockInsideRead() noexcept
{
    if (! held)
        return;

    lock->writerThread.store (steppedBackWriter);
    lock->exitWrite();

    if (wentFirst)
        lock->readerWaitsToWrite.store (false);
}

} // namespace orvo
