#include "engine/foundation/notification/SuspendableTimer.h"

namespace orvo
{

SuspendableTimer::SuspendableTimer()
    : internalTimer (*this)
{
}

SuspendableTimer::~SuspendableTimer()
{
    const juce::ScopedLock sl (stateLock);
    internalTimer.stopTimer();
}

void SuspendableTimer::start (int intervalMs)
{
    const juce::ScopedLock sl (stateLock);
    storedInterval = intervalMs;

    if (! timerSuspended)
        internalTimer.startTimer (storedInterval);
}

void SuspendableTimer::stop()
{
    const juce::ScopedLock sl (stateLock);
    storedInterval = -1;

    if (! timerSuspended)
        internalTimer.stopTimer();
}

void SuspendableTimer::suspendTimer (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (stateLock);

    if (timerSuspended == shouldBeSuspended)
        return;

    timerSuspended = shouldBeSuspended;

    if (timerSuspended)
        internalTimer.stopTimer();
    else if (storedInterval != -1)
        internalTimer.startTimer (storedInterval);
}

} // namespace orvo
