#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace orvo
{

/** A read-write lock that never sleeps in the operating system.

    It guards data that the audio thread reads while other threads change it (complex data,
    listener lists of broadcasters, MIDI sequences, the routing matrix). Readers hold it only
    for a moment; a writer waits until every reader has left and keeps new readers out until
    its guard ends. The thread that holds the write side passes its own read and write guards,
    and a disabled lock lets every guard pass at once.

    A thread that already reads the lock reads it again at once, even while a writer waits for
    its first count (the record of own counts holds a few locks per thread; beyond them a
    nested read waits as any other).

    A thread that holds read counts asks for the write side with ScopedWriteLockInsideRead,
    which knows how many are its own; a plain write guard would wait for its own reader.
*/
class SpinReadWriteLock
{
public:
    SpinReadWriteLock() = default;

    //==============================================================================
    /** Takes a read count, spinning while a writer holds the lock.

        Returns false without taking a count when the lock is disabled or the calling thread
        holds the write side; only a true result must be given back with exitRead().
        Audio-thread safe: no allocation, no system call.
    */
    bool enterRead() noexcept;

    /** One attempt to take a read count, never waiting: false while a writer holds or takes
        the lock, unless the calling thread reads it already. A true result is given back with
        exitRead(). Audio-thread safe.
    */
    bool tryEnterRead() noexcept                        { return tryTakeReadCount(); }

    /** Gives back a read count taken by enterRead() or tryEnterRead(). */
    void exitRead() noexcept;

    /** The acquisition of a writer for callers that manage the writer thread themselves:
        waits for the readers, shuts new readers out and waits for those that got in between.
        The caller releases with exitWrite().
    */
    void enterWrite() noexcept;

    /** Releases what enterWrite() took. */
    void exitWrite() noexcept;

    //==============================================================================
    /** Switches the lock on or off; a disabled lock lets every guard pass without effect.
        Owners choose this once, before the lock is shared.
    */
    void setEnabled (bool shouldBeEnabled) noexcept     { enabled.store (shouldBeEnabled); }
    bool isEnabled() const noexcept                     { return enabled.load(); }

    /** True when the calling thread holds the write side. */
    bool isWriteLockedByCurrentThread() const noexcept;

    /** True while a write guard built without acquiring is alive. */
    bool isWritePending() const noexcept                { return writePending.load (std::memory_order_relaxed); }

    /** The number of readers currently inside. */
    int getNumReaders() const noexcept                  { return numReaders.load(); }

    /** The number of threads waiting for a writer to finish, to read or to write. */
    int getNumWaitingThreads() const noexcept           { return numWaitingThreads.load(); }

    /** A small non-zero id of the calling thread, used as the writer id. */
    static uint32_t getCurrentThreadIdentifier() noexcept;

    //==============================================================================
    /** Holds a read count for its scope (see enterRead()). */
    class ScopedReadLock
    {
    public:
        explicit ScopedReadLock (SpinReadWriteLock& l) noexcept;
        ~ScopedReadLock() noexcept;

        /** True when this guard took a read count. */
        bool isHeld() const noexcept    { return held; }

    private:
        bool held = false;
        SpinReadWriteLock* lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedReadLock)
    };

    /** Makes one single attempt to take a read count and never waits. Only a writer that
        holds or is taking the lock makes it fail; other readers never do.

        When the guard is not held, the owner decides: a caller that holds the write side itself
        (isWriteLockedByCurrentThread()) may go on, others typically skip and retry later.
        Audio-thread safe.
    */
    class ScopedTryReadLock
    {
    public:
        explicit ScopedTryReadLock (SpinReadWriteLock& l) noexcept;
        ~ScopedTryReadLock() noexcept;

        /** True when the attempt took a read count. */
        bool isHeld() const noexcept    { return held; }

    private:
        SpinReadWriteLock* lock;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryReadLock)
    };

    /** Holds the write side for its scope.

        With acquire false it only raises the write-pending flag and never waits. On a disabled
        lock, or on the thread that already writes, it passes without being held.
    */
    class ScopedWriteLock
    {
    public:
        ScopedWriteLock (SpinReadWriteLock& l, bool acquire = true) noexcept;
        ~ScopedWriteLock() noexcept;

        /** True when this guard owns the write side (the outermost guard of the writer). */
        bool isHeld() const noexcept    { return held; }

    private:
        bool held = false;
        SpinReadWriteLock* lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedWriteLock)
    };

    /** Holds the write side for its scope on a thread that holds numOwnReadCounts read counts
        of the lock itself (a reader that must make an edit): it shuts out new readers and
        waits for the other threads' readers only. A writer of another thread that waits for
        this thread's counts steps back and lets it go first. Two threads holding read counts
        that ask at once take turns: the one that waits reads nothing meanwhile, so the other
        doesn't wait for its counts, and finds the data the other wrote once its turn comes.
        An edit made this way happens inside such a waiting read: it may change what readers
        find, but must not free what a reader may hold.
        On a disabled lock, or on the thread that already writes, it passes without being held.
    */
    class ScopedWriteLockInsideRead
    {
    public:
        ScopedWriteLockInsideRead (SpinReadWriteLock& l, int numOwnReadCounts) noexcept;
        ~ScopedWriteLockInsideRead() noexcept;

        bool isHeld() const noexcept    { return held; }

    private:
        bool held = false, wentFirst = false;
        uint32_t steppedBackWriter = 0;
        SpinReadWriteLock* lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedWriteLockInsideRead)
    };

    /** The read or write guard of a lock that may be absent (a null pointer passes at once). */
    template <typename GuardType>
    class OptionalGuard
    {
    public:
        explicit OptionalGuard (SpinReadWriteLock* l) noexcept     { if (l != nullptr) guard.emplace (*l); }

    private:
        std::optional<GuardType> guard;

        JUCE_DECLARE_NON_COPYABLE (OptionalGuard)
    };

    using ScopedOptionalReadLock = OptionalGuard<ScopedReadLock>;
    using ScopedOptionalWriteLock = OptionalGuard<ScopedWriteLock>;

private:
    bool tryTakeReadCount() noexcept;

    std::atomic<int32_t> lockFlag { 0 };
    std::atomic<int32_t> numReaders { 0 };
    std::atomic<int32_t> numWaitingThreads { 0 };
    std::atomic<uint32_t> writerThread { 0 };
    std::atomic<bool> enabled { true };
    std::atomic<bool> writePending { false };
    std::atomic<bool> readerWaitsToWrite { false };     // a ScopedWriteLockInsideRead goes first
    std::atomic<int32_t> countsOfReadersWaitingToWrite { 0 };   // the read counts of those queued behind it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpinReadWriteLock)
};

} // namespace orvo
