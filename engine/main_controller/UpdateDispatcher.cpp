#include "engine/main_controller/UpdateDispatcher.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <optional>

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
        d->post (this);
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
    const auto wasSuspended = suspended.exchange (shouldBeSuspended);

    // Starting a running timer starts its period again: resumptions that come faster than the
    // period (a script that shows itself as the interface in every note callback) would hold
    // the deliveries back for as long as they come. Only stopped deliveries are started.
    const auto needsStart = ! shouldBeSuspended && wasSuspended;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A suspension takes effect at the next tick; a resumption needs the message thread
        // to start the timer. An audio thread never touches the timer list: without a waker
        // (no message loop when the dispatcher was made) the flag waits for the next
        // message-thread call.
        if (waker.isAttached())
        {
            if (needsStart)
                waker.requestWakeUp();

            return;
        }

        if (isOnAudioThread())
            return;
    }

    if (shouldBeSuspended)
        stopTimer();
    else if (needsStart || ! isTimerRunning())
        resumeTicking();
}

bool UpdateDispatcher::isOnAudioThread() const noexcept
{
    if (mainController == nullptr || ! mainController->areServicesAvailable())
        return false;

    const auto thread = mainController->getKillStateHandler().getCurrentThread();
    return thread == KillStateHandler::AudioThread || thread == KillStateHandler::AudioExportThread;
}

void UpdateDispatcher::post (Listener* l)
{
    // Counted before the push, so that a resting check that misses the element still sees it.
    numQueued.fetch_add (1);
    pendingListeners.push (juce::WeakReference<Listener> (l));

    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (resting.load() && resting.exchange (false))
        waker.requestWakeUp();
}

void UpdateDispatcher::resumeTicking()
{
    resting.store (false);

    if (! suspended.load() && ! closing.load())
        startTimer (timerIntervalMs);
}

void UpdateDispatcher::shutDown()
{
    // Announced before the count is read, and a tick counts itself before it reads the flag:
    // either the tick sees the flag or this sees the tick.
    closing.store (true);
    suspended.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (! juce::MessageManager::existsAndIsCurrentThread())
        while (numTicksRunning.load() > 0)
            juce::Thread::sleep (1);

    stopTimer();
}

void UpdateDispatcher::restIfIdle()
{
    // Without a way to be woken, resting would strand the next post.
    if (! waker.isAttached())
        return;

    // Announced before the count is looked at, and a post looks at the flag after its push:
    // either this sees the post or the post sees the rest and wakes the dispatcher.
    resting.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (numQueued.load() > 0)
    {
        resting.store (false);
        return;
    }

    stopTimer();
}

void UpdateDispatcher::timerCallback()
{
    numTicksRunning.fetch_add (1);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    const juce::ScopeGuard tickEnded { [this] { numTicksRunning.fetch_sub (1); } };

    if (suspended.load() || closing.load())
    {
        stopTimer();
        return;
    }

    // The weak reference alone does not keep a listener alive while it is called: one that
    // another thread releases meanwhile would go in the middle of its delivery. Such threads
    // release listeners under the script lock (the script thread runs every job under it),
    // and the deliveries hold it too. Only tried: while another thread holds it, they wait
    // for a later tick.
    std::optional<LockHelpers::ScopedTryTypeLock> scriptLock;

    if (mainController != nullptr)
    {
        if (! mainController->areServicesAvailable())
            return;

        scriptLock.emplace (mainController, LockHelpers::ScriptLock);

        if (! scriptLock->isLocked())
            return;
    }

    pendingListeners.callForEveryElementInQueue ([this] (juce::WeakReference<Listener>& entry)
    {
        numQueued.fetch_sub (1);

        if (auto* l = entry.get())
        {
            l->pending.store (false);

            if (! l->cancelled.load())
                l->handleAsyncUpdate();
        }

        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    restIfIdle();
}

} // namespace orvo
