#include "engine/foundation/notification/SuspendableTimer.h"

namespace orvo
{

SuspendableTimer::SuspendableTimer()
    : internalTimer (std::make_unique<Internal> (*this))
{
}

void SuspendableTimer::Internal::timerCallback()
{
    const juce::ScopedLock sl (tickLock);

    if (owner == nullptr)
        return;

    const juce::ScopedValueSetter<bool> ticking (inTick, true);
    owner->timerCallback();
}

void SuspendableTimer::detachFromTicks()
{
    unhookOwner (true);
}

void SuspendableTimer::unhookOwner (bool waitForever)
{
    {
        const juce::ScopedLock sl (stateLock);
        internalTimer->stopTimer();
    }

    auto& t = *internalTimer;

    // Not under the state lock: a running tick may start or stop the timer. The message
    // thread holds the tick's lock only while it ticks, and its own tick re-enters it.
    if (waitForever)
    {
        const juce::ScopedLock sl (t.tickLock);
        t.owner = nullptr;
        return;
    }

    // The destructor of an owner that did not unhook itself: a tick that waits for something
    // the deleting thread holds must not hang both, so the wait is bounded.
    for (int waited = 0; waited < 2000; ++waited)
    {
        if (t.tickLock.tryEnter())
        {
            t.owner = nullptr;
            t.tickLock.exit();
            return;
        }

        juce::Thread::sleep (1);
    }
}

SuspendableTimer::~SuspendableTimer()
{
    unhookOwner (false);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const auto onMessageThread = mm == nullptr || mm->isThisTheMessageThread();

    // Deleted at once unless JUCE may still call it: from another thread, or from inside its
    // own tick, it goes on the message thread after the tick.
    if (onMessageThread && ! internalTimer->inTick)
    {
        internalTimer.reset();
        return;
    }

    std::shared_ptr<Internal> toDelete (internalTimer.release());

    // Should the message thread be gone, the lambda and the timer go here and now.
    (void) juce::MessageManager::callAsync ([toDelete] {});
}

void SuspendableTimer::start (int intervalMs)
{
    const juce::ScopedLock sl (stateLock);
    storedInterval = intervalMs;

    if (! timerSuspended)
        internalTimer->startTimer (storedInterval);
}

void SuspendableTimer::stop()
{
    const juce::ScopedLock sl (stateLock);
    storedInterval = -1;

    if (! timerSuspended)
        internalTimer->stopTimer();
}

void SuspendableTimer::suspendTimer (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (stateLock);

    if (timerSuspended == shouldBeSuspended)
        return;

    timerSuspended = shouldBeSuspended;

    if (timerSuspended)
        internalTimer->stopTimer();
    else if (storedInterval != -1)
        internalTimer->startTimer (storedInterval);
}

} // namespace orvo
