#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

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

private:
    /** The juce::Timer that does the ticking; it only forwards to its owner. */
    struct Internal  : public juce::Timer
    {
        explicit Internal (SuspendableTimer& o) : owner (o) {}
        void timerCallback() override    { owner.timerCallback(); }

        SuspendableTimer& owner;
    };

    Internal internalTimer;
    juce::CriticalSection stateLock;
    std::atomic<bool> timerSuspended { false };
    int storedInterval = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendableTimer)
};

} // namespace orvo
