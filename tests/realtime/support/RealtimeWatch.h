#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo::testing
{

/** What one thread did while it was watched. */
struct RealtimeCounts
{
    int allocations = 0;        ///< calls that take heap memory (operator new, malloc and friends)
    int deallocations = 0;      ///< calls that give heap memory back
    int lockWaits = 0;          ///< acquisitions that found their lock taken, and yields of spin locks
    int blockingLocks = 0;      ///< calls of the blocking mutex lock on a mutex this thread doesn't hold, waiting or not

    bool isClean() const noexcept
    {
        return allocations == 0 && deallocations == 0 && lockWaits == 0 && blockingLocks == 0;
    }

    RealtimeCounts& operator+= (const RealtimeCounts& other) noexcept;

    /** "allocations 0, deallocations 0, lock waits 0, blocking locks 0". */
    juce::String toString() const;
};

/** One place in the code where watched threads did something counted. */
struct RealtimeCallSite
{
    juce::String kind;          ///< "allocation", "deallocation", "lock wait" or "blocking lock"
    int count = 0;              ///< how often it happened there
    juce::StringArray stack;    ///< the call stack, innermost first

    /** The kind, the count and the stack up to the frame that holds the text, one per line. */
    juce::String describe (const juce::String& lastFrame = "processBlock") const;
};

/** Counts what the calling thread does that the audio thread must never do: heap allocations
    and releases, and waits for locks.

    The counting hooks are replacements of the global operator new and delete, of malloc and its
    relatives, and of pthread_mutex_lock and sched_yield, linked into this test executable only;
    the engine's spin locks report their waits themselves (LockWaitCounter). They count only on
    a thread inside a watch, so the rest of the test runs as usual. Each place where something
    was counted is kept once with its call stack, so that a failing check can say where it
    happened.

    Under AddressSanitizer and ThreadSanitizer, whose run-times own these functions, the hooks
    are left out and isAvailable() is false.
*/
class RealtimeWatch
{
public:
    /** Starts watching the calling thread. Watches don't nest. */
    RealtimeWatch() noexcept;
    ~RealtimeWatch() noexcept;

    /** What the thread did since the watch started; call it on the watched thread. */
    RealtimeCounts getCounts() const noexcept;

    /** Every place where watched threads did something counted since forgetCallSites(), with
        its call stack as source locations (innermost first). Call it after the watches ended,
        from any thread: it allocates.
    */
    static std::vector<RealtimeCallSite> getCallSites();

    /** The places of getCallSites() as text, leaving out the lock JUCE's message manager takes
        when asked whether it runs on the message thread (script calls ask it on any thread).
    */
    static juce::String describeCallSitesBesidesMessageThreadChecks();

    /** Starts collecting places afresh. */
    static void forgetCallSites() noexcept;

    /** Called at each allocation the calling thread makes inside a watch, before the memory is
        taken; nothing it does itself is counted or observed. Null stops it.
    */
    using AllocationObserver = void (*)() noexcept;
    static void setAllocationObserver (AllocationObserver observer) noexcept;

    /** False when the hooks are not part of this build. */
    static bool isAvailable() noexcept;

private:
    int startLockWaits = 0;

    JUCE_DECLARE_NON_COPYABLE (RealtimeWatch)
};

} // namespace orvo::testing
