#include "engine/main_controller/UpdateDispatcher.h"

namespace orvo
{

UpdateDispatcher::Listener::Listener (UpdateDispatcher* d)
    : dispatcher (d)
{
    // Creating the weak-reference master here keeps the first post free of allocation,
    // so that the audio thread may post as well.
    masterReference.getSharedPointer (this);
}

UpdateDispatcher::Listener::~Listener()
{
    masterReference.clear();
}

void UpdateDispatcher::Listener::triggerAsyncUpdate()
{
    if (pending.exchange (true))
        return;

    cancelled.store (false);

    if (auto* d = dispatcher.get())
    {
        d->pendingListeners.push (juce::WeakReference<Listener> (this));
        d->wakeUpIfResting();
    }
}

void UpdateDispatcher::Listener::cancelPendingUpdate()
{
    if (pending.load())
        cancelled.store (true);
}

//==============================================================================
UpdateDispatcher::UpdateDispatcher (MainController* mc)
    : mainController (mc)
{
    // Without the waker nothing could wake a resting timer: it runs all the time then.
    if (! waker.isAttached())
        startDelivering();
}

UpdateDispatcher::~UpdateDispatcher()
{
    pendingListeners.callForEveryElementInQueue ({});
    stopTimer();
    masterReference.clear();
}

void UpdateDispatcher::setTimerSuspended (bool shouldBeSuspended)
{
    suspended.store (shouldBeSuspended);

    if (shouldBeSuspended)
    {
        stopTimer();
        timerActive.store (false);
    }
    else
    {
        // One tick delivers what was held back; an empty one stops the timer again.
        startDelivering();
    }
}

void UpdateDispatcher::startDelivering()
{
    if (suspended.load())
        return;

    timerActive.store (true);

    if (! isTimerRunning())
        startTimer (timerIntervalMs);
}

void UpdateDispatcher::wakeUpIfResting() noexcept
{
    if (! timerActive.exchange (true))
        waker.requestWakeUp();
}

void UpdateDispatcher::timerCallback()
{
    bool deliveredAny = false;

    pendingListeners.callForEveryElementInQueue ([&deliveredAny] (juce::WeakReference<Listener>& entry)
    {
        deliveredAny = true;

        if (auto* l = entry.get())
        {
            l->pending.store (false);

            if (! l->cancelled.load())
                l->handleAsyncUpdate();
        }

        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    if (deliveredAny || ! waker.isAttached())
        return;

    // Nothing came since the last tick: rest. A post from now on wakes the timer; one that came
    // between the drain and this point is caught by the look at the queue.
    stopTimer();
    timerActive.store (false);

    if (pendingListeners.getNumApproximateElements() > 0)
        startDelivering();
}

} // namespace orvo
