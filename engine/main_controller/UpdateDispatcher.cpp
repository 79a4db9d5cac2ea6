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
        d->pendingListeners.push (juce::WeakReference<Listener> (this));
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
    startTimer (timerIntervalMs);
}

UpdateDispatcher::~UpdateDispatcher()
{
    pendingListeners.callForEveryElementInQueue ({});
    stopTimer();
    masterReference.clear();
}

void UpdateDispatcher::setTimerSuspended (bool shouldBeSuspended)
{
    if (shouldBeSuspended)
        stopTimer();
    else
        startTimer (timerIntervalMs);
}

void UpdateDispatcher::timerCallback()
{
    pendingListeners.callForEveryElementInQueue ([] (juce::WeakReference<Listener>& entry)
    {
        if (auto* l = entry.get())
        {
            l->pending.store (false);

            if (! l->cancelled.load())
                l->handleAsyncUpdate();
        }

        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });
}

} // namespace orvo
