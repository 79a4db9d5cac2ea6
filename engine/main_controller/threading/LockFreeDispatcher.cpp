#include "engine/main_controller/threading/LockFreeDispatcher.h"

#include "engine/main_controller/threading/KillStateHandler.h"

namespace orvo
{

MainController::LockFreeDispatcher::Job::Job (Dispatchable* object, const Dispatchable::Function& f,
                                              const Dispatchable::Function& atClose)
    : target (object), function (f), closingFunction (atClose)
{
}

Dispatchable::Status MainController::LockFreeDispatcher::Job::run()
{
    if (status == Dispatchable::Status::Cancelled)
        return status;

    if (auto* object = target.get())
    {
        // The signal must not leave the drain: the timer callback that runs it can't handle it.
        try
        {
            status = function (object);
        }
        catch (const AbortSignal&)
        {
            status = Dispatchable::Status::Aborted;
        }

        return status;
    }

    // The object is gone: the job counts as done.
    status = Dispatchable::Status::OK;
    return status;
}

//==============================================================================
MainController::LockFreeDispatcher::LockFreeDispatcher (MainController& mc)
    : controller (&mc)
{
    startTimer (drainIntervalMs);
}

MainController::LockFreeDispatcher::~LockFreeDispatcher()
{
    jobToRunAgain.reset();

    // The controller has run the closing functions while its services existed; most of them
    // are gone by now, so whatever is left is dropped.
    pendingJobs.callForEveryElementInQueue ([] (Job& j)
    {
        jassert (! j.closingFunction || j.target.get() == nullptr);
        j.status = Dispatchable::Status::Cancelled;
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    setObjectToReleaseOnMessageThread ({});
    stopTimer();
    masterReference.clear();
}

void MainController::LockFreeDispatcher::runClosingFunctions()
{
    auto close = [] (Job& j)
    {
        if (j.closingFunction)
            if (auto* object = j.target.get())
                j.closingFunction (object);

        j.status = Dispatchable::Status::Cancelled;
    };

    if (jobToRunAgain.has_value())
        close (*jobToRunAgain);

    jobToRunAgain.reset();

    pendingJobs.callForEveryElementInQueue ([&close] (Job& j)
    {
        close (j);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });
}

//==============================================================================
bool MainController::LockFreeDispatcher::canDispatchNow() const noexcept
{
    const auto& handler = controller->getKillStateHandler();
    return ! (handler.isAudioRunning() && ! handler.isRunningNormally());
}

bool MainController::LockFreeDispatcher::enqueueForMessageThread (Dispatchable* object, const Dispatchable::Function& f)
{
    return enqueueForMessageThread (object, f, {});
}

bool MainController::LockFreeDispatcher::enqueueForMessageThread (Dispatchable* object, const Dispatchable::Function& f,
                                                                  const Dispatchable::Function& atClose)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (canDispatchNow() && mm != nullptr && mm->isThisTheMessageThread())
    {
        const juce::ScopedValueSetter<bool> svs (inDispatchLoop, true);
        Job now (object, f);
        const auto status = now.run();

        if (status == Dispatchable::Status::OK)
            return true;

        // A call that gave up is not tried again.
        if (status == Dispatchable::Status::Aborted)
            return false;
    }

    pendingJobs.push (Job (object, f, atClose));
    requestDrain();
    return false;
}

void MainController::LockFreeDispatcher::requestDrain() noexcept
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (resting.load() && resting.exchange (false))
        waker.requestWakeUp();
}

bool MainController::LockFreeDispatcher::hasWork()
{
    if (pendingJobs.getNumApproximateElements() > 0 || jobToRunAgain.has_value())
        return true;

    const juce::SpinLock::ScopedLockType sl (releaseLock);
    return ! objectToRelease.isVoid();
}

void MainController::LockFreeDispatcher::dispatchPendingJobs()
{
    if (! canDispatchNow())
        return;

    {
        const juce::ScopedValueSetter<bool> svs (inDispatchLoop, true);
        bool headAborted = false;

        // A job that asked to run again is still the head of the queue: it goes first, and
        // while it keeps asking, the jobs behind it wait. It runs from a local copy, so that
        // a drain nested in its function (a modal loop) cannot destroy it while it runs.
        if (jobToRunAgain.has_value())
        {
            auto head = std::move (*jobToRunAgain);
            jobToRunAgain.reset();

            const auto headStatus = head.run();

            // A job that gave up ends this drain; the jobs behind it run on the next one.
            headAborted = headStatus == Dispatchable::Status::Aborted;

            if (headStatus == Dispatchable::Status::NeedsToRunAgain)
            {
                // A nested drain may have parked a later job meanwhile: that one queues again.
                if (jobToRunAgain.has_value())
                    pendingJobs.push (std::move (*jobToRunAgain));

                jobToRunAgain.emplace (std::move (head));
            }
        }

        if (! jobToRunAgain.has_value() && ! headAborted)
        {
            pendingJobs.callForEveryElementInQueue ([this] (Job& j)
            {
                const auto status = j.run();

                // A job that gave up ends the drain; the jobs behind it wait for the next one.
                if (status == Dispatchable::Status::Aborted)
                    return MultithreadedQueueHelpers::ReturnStatus::StopAndKeepRest;

                if (status != Dispatchable::Status::NeedsToRunAgain)
                    return MultithreadedQueueHelpers::ReturnStatus::Continue;

                // The queue cannot take it back at its head, so it waits beside it.
                jobToRunAgain.emplace (std::move (j));
                return MultithreadedQueueHelpers::ReturnStatus::StopAndKeepRest;
            });
        }
    }

    setObjectToReleaseOnMessageThread ({});
}

void MainController::LockFreeDispatcher::timerCallback()
{
    // A controller going on another thread (a host's) runs its closing jobs itself; a tick
    // now would ask services that its destructor is taking down. One made on a host's thread
    // ticks before its constructor has made them.
    if (controller->isBeingDeleted() || ! controller->areServicesAvailable())
        return;

    dispatchPendingJobs();

    if (hasWork() || ! waker.isAttached())
        return;

    // Announced before the last look, and a thread that hands work over looks at the flag
    // afterwards: either this sees the work or that thread sees the rest and wakes the timer.
    resting.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (hasWork())
    {
        resting.store (false);
        return;
    }

    stopTimer();
}

//==============================================================================
void MainController::LockFreeDispatcher::setObjectToReleaseOnMessageThread (const juce::var& object)
{
    juce::var previous (object);

    {
        const juce::SpinLock::ScopedLockType sl (releaseLock);
        std::swap (previous, objectToRelease);
    }

    if (! object.isVoid())
        requestDrain();

    // The previous object (if any) is dropped here, outside the lock.
}

void MainController::LockFreeDispatcher::addPresetLoadListener (PresetLoadListener* listener)
{
    if (listener == nullptr)
        return;

    if (! presetLoadListeners.contains (listener))
        presetLoadListeners.add (listener);

    // A listener that arrives after a load still hears of it.
    listener->newPresetLoaded();
}

void MainController::LockFreeDispatcher::removePresetLoadListener (PresetLoadListener* listener)
{
    presetLoadListeners.removeAllInstancesOf (listener);
}

void MainController::LockFreeDispatcher::sendPresetLoadedMessage()
{
    // Listeners may remove themselves while they are told.
    for (int i = 0; i < presetLoadListeners.size(); ++i)
        if (auto* l = presetLoadListeners[i].get())
            l->newPresetLoaded();
}

} // namespace orvo
