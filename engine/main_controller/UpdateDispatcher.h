#pragma once

#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <juce_events/juce_events.h>

#include "engine/foundation/notification/MessageThreadWaker.h"

#include <atomic>

namespace orvo
{

class MainController;

/** Delivers coalesced change notifications on the message thread, posted from any thread.

    A listener posts itself into a lock-free queue; a 30 ms message-thread timer calls every
    queued listener that still exists once, however often it was posted in between. The timer
    runs only while there is something to deliver: the first post after a rest wakes it without
    a lock, and a tick that found nothing stops it. The script content and every script
    processor own one.
*/
class UpdateDispatcher  : private juce::Timer
{
public:
    /** The room of the queue before it grows. */
    static constexpr int queueCapacity = 8192;

    /** The interval of the delivering timer. */
    static constexpr int timerIntervalMs = 30;

    /** The receiving end of a notification; held by weak reference. */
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

    /** Creates the queue; the timer starts with the first post. Create it on the message thread. */
    explicit UpdateDispatcher (MainController* mc);

    /** Drops every queued notification without delivering it. */
    ~UpdateDispatcher() override;

    /** True stops the deliveries; false starts them again. */
    void setTimerSuspended (bool shouldBeSuspended);

    MainController* getMainController() const noexcept     { return mainController; }

    /** True while the delivering timer runs (something was posted since the last empty tick). */
    bool isDelivering() const                               { return isTimerRunning(); }

private:
    void timerCallback() override;

    /** Starts the timer unless it runs or the deliveries are suspended. Message thread. */
    void startDelivering();

    /** Called by a post: wakes the timer when it rests. Any thread. */
    void wakeUpIfResting() noexcept;

    MultithreadedQueue<juce::WeakReference<Listener>> pendingListeners { queueCapacity };
    MainController* const mainController;
    std::atomic<bool> timerActive { false };
    std::atomic<bool> suspended { false };
    MessageThreadWaker waker { [this] { startDelivering(); } };

    friend class juce::WeakReference<UpdateDispatcher>;
    juce::WeakReference<UpdateDispatcher>::Master masterReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDispatcher)
};

} // namespace orvo
