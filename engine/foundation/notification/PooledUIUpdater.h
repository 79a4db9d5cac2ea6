#pragma once

#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/notification/MessageThreadWaker.h"
#include "engine/foundation/notification/SuspendableTimer.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace orvo
{

/** The one message-thread timer through which engine objects tell their views about changes.

    The main controller owns one instance and hands it to every engine object that needs it.
    Every 30 ms it first calls its registered SimpleTimer objects, then delivers the change
    messages that Broadcaster objects posted from any thread into its lock-free queue, calling
    each broadcaster's listeners on the message thread. Updater, broadcasters, listeners and
    timers only refer to one another through weak references, so any of them may be destroyed
    on the message thread at any time. Suspending the updater pauses all of it.

    While no timer runs and no message waits, the updater stops ticking, so that an idle
    interface costs no wake-ups; the next post (from any thread) or timer start makes it tick
    again at 30 ms.
*/
class PooledUIUpdater  : public SuspendableTimer
{
public:
    static constexpr int queueCapacity = 8192;
    static constexpr int tickIntervalMs = 30;
    /** Room for the start and stop requests made off the message thread between two ticks;
        a timer holds at most one place, so this is the number of timers that can change their
        state at once (a script building a large interface on its own thread). A request that
        finds it full stays with its timer, marked as waiting, and the next tick looks through
        the updater's timers for such marks: nothing is lost, and nothing allocates or locks.
    */
    static constexpr int stateRequestCapacity = 8192;

    class Broadcaster;

    //==============================================================================
    /** Receives the messages of a Broadcaster on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread with the broadcaster whose message is delivered. */
        virtual void handlePooledUpdate (Broadcaster* b) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    /** Posts coalesced change messages from any thread; the updater delivers them to the
        broadcaster's listeners at its next tick.

        The tick reads the broadcaster's weak reference and listener list on the message thread
        without a lock, so both change, and the broadcaster is deleted, on the message thread
        only: an owner that may go on another thread hands its broadcaster over to the message
        thread to be deleted there.
    */
    class Broadcaster
    {
    public:
        Broadcaster() = default;
        virtual ~Broadcaster();

        /** Sets the updater that delivers this broadcaster's messages; null clears it. */
        void setHandler (PooledUIUpdater* updater);

        /** True when a handler is set and it still exists. */
        bool isHandlerInitialised() const;

        /** Adds a listener unless it is listed already. Message thread only. */
        void addPooledChangeListener (Listener* l);

        /** Removes every entry of this listener. Message thread only. */
        void removePooledChangeListener (Listener* l);

        /** Posts this broadcaster into its updater's queue unless a message already waits.

            Callable from any thread, the audio thread included: never blocks, and allocates
            only this broadcaster's weak-reference holder on its first post. Without a living
            updater, or with a full queue, the message is dropped.
        */
        void sendPooledChangeMessage();

    private:
        friend class PooledUIUpdater;

        std::atomic<bool> pendingFlag { false };
        juce::Array<juce::WeakReference<Listener>> pooledListeners;
        juce::WeakReference<PooledUIUpdater> handlerReference;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Broadcaster)
    };

    //==============================================================================
    /** A lightweight timer called at every tick of the updater while it runs, so that views and
        helpers can poll without a juce::Timer of their own.
    */
    class SimpleTimer
    {
    public:
        /** Refers to the updater (which may be null) and starts at once when asked to. */
        SimpleTimer (PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        /** Called on the message thread at every tick of the updater while running. */
        virtual void timerCallback() = 0;

        void start()        { startOrStop (true); }
        void stop()         { startOrStop (false); }

        /** Starts the timer from any thread, the audio thread included: no lock and no
            allocation. The start takes effect on the message thread at the updater's next tick,
            which this wakes. Meant for timers that stop themselves while they have nothing to
            do: such a timer stops, then looks once more for work, and the thread that hands it
            work calls this afterwards, so that no work is left unseen.
        */
        void requestStart() noexcept;

        /** Starts or stops the timer. From a thread other than the message thread the request
            takes effect at the updater's next tick, which it wakes; of several such requests the
            last one counts. Without an updater it is ignored.
        */
        void startOrStop (bool shouldBeRunning);

        bool isTimerRunning() const noexcept    { return runningFlag.load(); }

        /** Stops the timer for good and waits for a tick that is calling it: no tick reaches
            it once this returns, and later starts are ignored. A plug-in host may delete an
            instrument on a thread of its own while the message thread ticks, so an owner whose
            callback uses its own members calls this first in its destructor; the destructor
            calls it as well. The wait is for a call of this timer only (the lock is never held
            while timers are called): this timer's own callback must never wait for what the
            deleting thread holds.
        */
        void detachFromUpdater();

    private:
        void applyRunningState (bool shouldBeRunning);

        /** Any thread: leaves the running state for the updater's next tick to apply. With the
            request queue full the request stays marked in this timer, and the updater is told
            to look for such marks. Never blocks or allocates.
        */
        void postRunningState (bool shouldBeRunning) noexcept;

        friend class PooledUIUpdater;

        std::atomic<bool> runningFlag { false };
        std::atomic<bool> requestedRunning { false };
        std::atomic<bool> requestQueued { false };
        std::atomic<bool> detached { false };
        const juce::WeakReference<PooledUIUpdater> updaterReference;

        /** Cleared by detachFromUpdater(), under the updater's lock where there is one: clearing it
            once more on destruction would write what a tick reads under that lock.
        */
        struct TimerMaster  : public juce::WeakReference<SimpleTimer>::Master
        {
            ~TimerMaster() = default;
        };

        TimerMaster masterReference;
        friend class juce::WeakReference<SimpleTimer>;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleTimer)
    };

    //==============================================================================
    /** Creates the queue and, unless told otherwise, starts ticking every 30 ms. An owner
        that may be built on a thread other than the message thread (a plug-in host's) starts
        the ticks once it and its timers are whole, with startTicking().
    */
    explicit PooledUIUpdater (bool shouldStartTicking = true);
    ~PooledUIUpdater() override;

    /** Starts ticking, if not shut down. Any thread but the audio thread. */
    void startTicking();

    /** Stops ticking for good and waits for a tick that runs on the message thread: once it
        returns, no timer or listener is called any more. An owner that another thread may
        delete calls it first in its destructor, before the objects the ticks reach go; such a
        thread must hold nothing a tick waits for. The destructor calls it as well.
    */
    void shutDown();

    /** The tick: calls the running timers, then delivers every waiting message. Afterwards
        the updater stops ticking when no timer runs and no message waits.
    */
    void timerCallback() override;

    /** True while the updater ticks (or would tick, were it not suspended); false while it
        rests because nothing is left to do.
    */
    bool isTicking() const noexcept            { return ! resting.load(); }

private:
    /** Ticks again after a rest. Message thread. */
    void resumeTicking();

    /** Any thread: ends a rest. */
    void requestTicking() noexcept;

    /** Rests unless a timer runs or a message waits. Message thread, after a tick. */
    void restIfIdle();

    /** Held while the timers are listed, started or stopped, and while the weak references to
        them are read: a timer deleted on another thread clears its own under it. Never held
        while a timer is called.
    */
    juce::CriticalSection timerLock;
    juce::Array<juce::WeakReference<SimpleTimer>> simpleTimers;
    /** The timer a tick calls right now, and the thread that ticks. */
    std::atomic<SimpleTimer*> callingTimer { nullptr };
    std::atomic<juce::Thread::ThreadID> tickingThread { nullptr };
    /** Starts or stops the timers whose running state was asked for off the message thread. */
    void applyStateRequests();

    /** Applies the state of a timer whose request waits, and clears the mark. Under timerLock. */
    static void applyWaitingRequest (SimpleTimer& t);

    /** Lists a new timer, for the look for requests that found the queue full. */
    void addAttachedTimer (SimpleTimer* t);

    /** Every timer made with this updater, running or not (entries of deleted ones are
        dropped now and then), under timerLock.
    */
    juce::Array<juce::WeakReference<SimpleTimer>> attachedTimers;
    int attachedTimersPruneSize = 64;

    /** Set when a request found the queue full: the next tick looks through every timer. */
    std::atomic<bool> requestsOverflowed { false };

    LockfreeQueue<juce::WeakReference<Broadcaster>> messageQueue { queueCapacity };
    LockfreeQueue<juce::WeakReference<SimpleTimer>> stateRequests { stateRequestCapacity };
    std::atomic<bool> resting { false };
    std::atomic<bool> closing { false };
    MessageThreadWaker waker { [this] { resumeTicking(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PooledUIUpdater)
};

} // namespace orvo
