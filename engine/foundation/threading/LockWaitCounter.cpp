/*
 * Keeps a count per thread, starting at zero and never reset, so no atomics are needed.
 */
#include "engine/foundation/threading/LockWaitCounter.h"

namespace orvo
{

namespace
{
    thread_local int numWaitsOfThisThread = 0;
}

void LockWaitCounter::recordWait() noexcept
{
    ++numWaitsOfThisThread;
}

int LockWaitCounter::getNumWaits() noexcept
{
    return numWaitsOfThisThread;
}

} // namespace orvo
