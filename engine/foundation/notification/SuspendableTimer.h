#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace orvo
{

/** A message-thread timer that remembers its interval while it is suspended.

    The whole interface refresh can be paused while no editor is open and resumed later:
    suspending stops the inner timer but keeps the interval, starting or stopping while
    suspended only changes the interval, and resuming restarts the inner timer with it.
    The pooled interface updater and every lock-free async updater are built on it.

    Start, stop and suspension may come from different threads (a script starts a panel timer
    on its own thread while the message thread pauses the interface): they change the
    interval, the suspension and the inner timer under one short lock, so that a timer never
    keeps running while suspended. The tick itself takes no lock.
*/
class SuspendableTimer
{
public:
    /** Implemented by processors that own suspendable timers of their own; the owner of the
        interface refresh calls it on each of them before it suspends or resumes the pooled
        updater.
    */
    class Manager
    {
    public:
        virtual ~Manager() = default;

        /** Suspend or resume this processor's own suspendable timers. */
        virtual void onSuspendStateChanged (bool isSuspended) = 0;
    };

    //==============================================================================
    SuspendableTimer();
    virtual ~SuspendableTimer();

    /** Called on the message thread at each tick. */
    virtual void timerCallback() = 0;

    //==============================================================================
    /** Stores the interval and starts the timer with it unless suspended. */
    void start (int intervalMs);

    /** Forgets the interval and stops the timer unless suspended. */
    void stop();

    /** Stops the timer while keeping its interval, or restarts it with the stored interval.
        Does nothing when the state is unchanged.
    */
    void suspendTimer (bool shouldBeSuspended);

    bool isSuspended() const noexcept     { return timerSuspended.load(); }

protected:
    /** Stops the timer for good and waits for a tick that runs on the message thread: no
        tick reaches the owner once this returns. An owner that another thread may delete calls
        it first in its destructor, before its own members go; its tick must then never wait
        for what the deleting thread holds. The destructor does it as well, waiting a bounded
        time only.
    */
    void detachFromTicks();

private:
    /** The juce::Timer that does the ticking; it forwards to its owner while it has one.

        JUCE calls a timer's callback after it has let go of its own lock, so a timer deleted
        on another thread may still be called once: the inner timer therefore lives on the heap
        and goes on the message thread, after such a call, and the owner is unhooked under the
        tick's lock.
    */
    struct Internal  : public juce::Timer
    {
        explicit Internal (SuspendableTimer& o) : owner (&o) {}
        void timerCallback() override;

        juce::CriticalSection tickLock;
        SuspendableTimer* owner;
        bool inTick = false;
    };

    void unhookOwner (bool waitForever);

    std::unique_ptr<Internal> internalTimer;
    juce::CriticalSection stateLock;
    std::atomic<bool> timerSuspended { false };
    int storedInterval = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendableTimer)
};

} // namespace orvo
