#pragma once

#include <array>
#include <atomic>

namespace orvo
{

/** The calls the calling thread makes into objects that another thread may destroy meanwhile,
    each named by the flag that turns true when its object starts going.

    Such an object's destructor waits for the calls in it to end (see CallableObjectHandle),
    and it may do so holding a lock, or on the message thread: a call that then waits for that
    lock or for the message thread would never end. So the lock waits of such a call give up
    once its object goes (LockHelpers asks isAnyObjectGoing()), and a going object aborts the
    message-thread lock requests made inside calls into it.

    Plain thread-local storage of a fixed size: a call neither allocates nor locks, so the audio
    thread may make one; calls nested deeper than the storage are not seen.
*/
class ObjectCallsOfThread
{
public:
    /** One call, for its scope; a null flag makes none. */
    class ScopedCall
    {
    public:
        explicit ScopedCall (const std::atomic<bool>* goingFlag) noexcept;
        ~ScopedCall();

    private:
        const bool counted;
    };

    /** The innermost calls of a thread, kept by another thread while it waits for this one. */
    struct Snapshot
    {
        static constexpr int maxCalls = 8;

        std::array<const std::atomic<bool>*, maxCalls> flags {};
        int numCalls = 0;

        bool isAnyObjectGoing() const noexcept;
    };

    //==============================================================================
    /** The number of the calling thread's calls in progress with this flag. */
    static int countCallsWithFlag (const std::atomic<bool>* goingFlag) noexcept;

    /** True while the calling thread is in any call. */
    static bool isInAnyCall() noexcept;

    /** True when an object the calling thread is calling into is going. */
    static bool isAnyObjectGoing() noexcept;

    /** The calling thread's innermost calls. */
    static Snapshot getSnapshot() noexcept;

    /** How deep the calls of a thread are seen. */
    static constexpr int maxNestedCalls = 128;
};

} // namespace orvo
