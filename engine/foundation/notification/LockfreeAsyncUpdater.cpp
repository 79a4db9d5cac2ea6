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

void LockfreeAsyncUpdater::TimerPimpl::timerCallback()
{
    bool expected = true;

    if (dirty.compare_exchange_strong (expected, false))
        parent.handleAsyncUpdate();
}

} // namespace orvo
