#pragma once

#include "engine/foundation/notification/MessageThreadWaker.h"
#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace orvo
{

class MainController;

/** Delivers coalesced change notifications on the message thread, posted from any thread.

    A listener posts itself into a lock-free queue; a 30 ms message-thread timer calls every
    queued listener that still exists once, however often it was posted in between. The main
    controller owns one (the script components' value updates) and every script Content its own.
    While nothing is queued the timer rests, so that an idle interface costs no wake-ups; the
    next post (from any thread) wakes it. The deliveries run under the script lock, tried: while
    another thread holds it they wait for a later tick.
*/
class UpdateDispatcher  : private juce::Timer
{
public:
    /** The room of the queue before it grows. */
    static constexpr int queueCapacity = 8192;

    /** The interval of the delivering timer. */
    static constexpr int timerIntervalMs = 30;

    /** The receiving end of a notification; held by weak reference. A thread other than the
        message thread releases a listener only under the controller's script lock, which
        every delivery holds.
    */
    class Listener
    {
    public:
        explicit Listener (UpdateDispatcher* dispatcher);
        virtual ~Listener();

        /** Queues one notification unless one is pending already. Any thread; never blocks
            and does not allocate once the queue has room.
        */
        void triggerAsyncUpdate();

        /** Drops the pending notification at its delivery (a later post delivers again). */
        void cancelPendingUpdate();

        /** Called on the message thread for each delivered notification. */
        virtual void handleAsyncUpdate() = 0;

    private:
        friend class UpdateDispatcher;

        std::atomic<bool> cancelled { false };
        std::atomic<bool> pending { false };

        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;

        juce::WeakReference<UpdateDispatcher> dispatcher;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Listener)
    };

    /** Creates the queue and starts the timer. */
    explicit UpdateDispatcher (MainController* mc);

    /** Drops every queued notification without delivering it. */
    ~UpdateDispatcher() override;

    /** True stops the deliveries; false starts them again. Any thread: off the message thread
        the flag is stored and the message thread, woken, starts or stops the timer, so that
        an audio thread neither allocates nor waits for the timer list.
    */
    void setTimerSuspended (bool shouldBeSuspended);

    bool isTimerSuspended() const noexcept                  { return suspended.load(); }

    /** Stops the deliveries for good, ahead of the controller's teardown: no tick starts after
        it, and off the message thread it waits for a tick that is running, since that tick
        reads the controller's services while they go.
    */
    void shutDown();

    /** Makes the calling thread a producer ahead of its first post, which would allocate the
        queue's record of that thread; an audio thread calls it in its first block.
    */
    void prepareProducerThread()                            { pendingListeners.prepareProducerThread(); }

    MainController* getMainController() const noexcept     { return mainController; }

private:
    void timerCallback() override;
    bool isOnAudioThread() const noexcept;
    void post (Listener* l);
    void restIfIdle();
    void resumeTicking();

    MultithreadedQueue<juce::WeakReference<Listener>> pendingListeners { queueCapacity };
    MainController* const mainController;

    std::atomic<int> numQueued { 0 };
    std::atomic<bool> resting { false };
    std::atomic<bool> suspended { false };
    std::atomic<bool> closing { false };
    std::atomic<int> numTicksRunning { 0 };
    MessageThreadWaker waker { [this] { resumeTicking(); } };

    friend class juce::WeakReference<UpdateDispatcher>;
    juce::WeakReference<UpdateDispatcher>::Master masterReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDispatcher)
};

} // namespace orvo
