#include "engine/foundation/notification/SuspendableTimer.h"

namespace orvo
{

SuspendableTimer::SuspendableTimer()
    : internalTimer (*this)
{
}

SuspendableTimer::~SuspendableTimer()
{
    internalTimer.stopTimer();
}

void SuspendableTimer::start (int intervalMs)
{
    storedInterval = intervalMs;

    if (! timerSuspended)
        internalTimer.startTimer (storedInterval);
}

void SuspendableTimer::stop()
{
    storedInterval = -1;

    if (! timerSuspended)
        internalTimer.stopTimer();
}

void SuspendableTimer::suspendTimer (bool shouldBeSuspended)
{
    if (timerSuspended == shouldBeSuspended)
        return;

    timerSuspended = shouldBeSuspended;

    if (timerSuspended)
        internalTimer.stopTimer();
    else if (storedInterval != -1)
        internalTimer.startTimer (storedInterval);
}

} // namespace orvo
