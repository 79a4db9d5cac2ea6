#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{

/** Takes the message manager's lock for its scope, from any thread, and gives up when the
    calling JUCE thread (or a second thread given) is asked to exit: the message thread may be
    waiting for that thread's end and would never grant the lock.

    JUCE's own MessageManagerLock may return while the grant on the message thread is still
    touching its lock (the grant marks the lock gained before it wakes the waiting thread),
    and then frees it under the grant. The request here is released through the message
    queue instead, after every message that could still touch it. On the message thread, or
    on a thread that holds the lock already, it passes at once.
*/
class ExitAwareMessageManagerLock
{
public:
    /** Waits for the lock; alsoGiveUpWhenExiting is for a thread that works for another one
        (a job's helper), which must give up when that job is stopped too.
    */
    explicit ExitAwareMessageManagerLock (juce::Thread* alsoGiveUpWhenExiting = nullptr);
    ~ExitAwareMessageManagerLock();

    /** True when the calling thread holds the message manager's lock now. */
    bool lockWasGained() const noexcept     { return gained; }

    //==============================================================================
    /** One request for the lock, for code that needs its own wait (further aborts, retries).

        Create it, check shouldGiveUp(), call tryEnter() as often as the wait needs, then hand
        it to release(): never delete it yourself.
    */
    class Request  : private juce::Thread::Listener
    {
    public:
        /** Listens to the threads given (null ones are left out) from here on. */
        Request (juce::Thread* first, juce::Thread* second);
        ~Request() override;

        /** True once one of the threads listened to is asked to exit. */
        bool shouldGiveUp() const;

        /** Waits until the message thread grants the lock or an abort comes. */
        bool tryEnter() const noexcept      { return lock.tryEnter(); }

        /** Ends a wait in tryEnter() from any thread. */
        void abort() const noexcept         { lock.abort(); }

        /** The lock the request waits on, for code that keeps a list of requests to abort. */
        const juce::MessageManager::Lock& getLock() const noexcept  { return lock; }

        /** A request of the calling thread, listening to it and to alsoGiveUpWhenExiting.
            Null where nothing is left to wait for: without a message manager, or where the
            thread holds its lock already (gained is then set).
        */
        static std::unique_ptr<Request> start (juce::Thread* alsoGiveUpWhenExiting, bool& gained);

        /** Exits the lock if it was gained, and deletes the request once no grant of the
            message thread can touch it any more.
        */
        static void release (std::unique_ptr<Request> request, bool wasGained);

        /** The number of requests not deleted yet, so that tests can tell that none is left. */
        static int getNumLive() noexcept    { return numLive.load(); }

    private:
        void exitSignalSent() override      { lock.abort(); }
        void stopListening();

        juce::MessageManager::Lock lock;
        std::array<juce::Thread*, 2> threads;

        static inline std::atomic<int> numLive { 0 };

        JUCE_DECLARE_NON_COPYABLE (Request)
    };

private:
    std::unique_ptr<Request> request;
    bool gained = false;

    JUCE_DECLARE_NON_COPYABLE (ExitAwareMessageManagerLock)
};

} // namespace orvo
