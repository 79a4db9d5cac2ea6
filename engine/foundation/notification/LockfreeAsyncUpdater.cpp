/*
 * A trigger that finds the flag clear also requests a wake-up; the poll takes the flag, calls the
 * handler and rests if no new trigger came.
 */
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"

namespace orvo
{

LockfreeAsyncUpdater::LockfreeAsyncUpdater()
    : timerPimpl (*this)
{
    timerPimpl.start (pollIntervalMs);
}

LockfreeAsyncUpdater::~LockfreeAsyncUpdater()
{
    timerPimpl.dirty.store (false);
    timerPimpl.stop();
}

bool LockfreeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    const auto wasPending = timerPimpl.dirty.exchange (true);

    if (! wasPending)
        timerPimpl.waker.requestWakeUp();

    return wasPending;
}

void LockfreeAsyncUpdater::TimerPimpl::timerCallback()
{
    bool expected = true;

    // Cleared before the call, so a trigger made during handleAsyncUpdate() sets it again and
    // keeps the timer running.
    if (dirty.compare_exchange_strong (expected, false))
        parent.handleAsyncUpdate();

    // A trigger after this look wakes the timer again.
    if (! dirty.load() && waker.isAttached())
        stop();
}

} // namespace orvo
