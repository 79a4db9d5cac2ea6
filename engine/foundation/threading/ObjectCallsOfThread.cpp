/*
 * Keeps a per-thread stack of flag pointers: ScopedCall pushes and pops, and the queries walk the
 * stored part from the outermost call inwards. The pointers aren't owned, so a flag must outlive
 * its scope and any reading of a Snapshot that holds it.
 */
#include "engine/foundation/threading/ObjectCallsOfThread.h"

#include <algorithm>

namespace orvo
{

namespace
{
    thread_local const std::atomic<bool>* callsOfThisThread[ObjectCallsOfThread::maxNestedCalls];
    thread_local int numCallsOfThisThread = 0;

    int numSeenCalls() noexcept
    {
        return std::min (numCallsOfThisThread, ObjectCallsOfThread::maxNestedCalls);
    }
}

ObjectCallsOfThread::ScopedCall::ScopedCall (const std::atomic<bool>* goingFlag) noexcept
    : counted (goingFlag != nullptr)
{
    if (! counted)
        return;

    // Past 128 nested calls the flag isn't stored but the count still rises, so the destructors
    // stay balanced: at depth 130, numSeenCalls() gives 128.
    if (numCallsOfThisThread < maxNestedCalls)
        callsOfThisThread[numCallsOfThisThread] = goingFlag;

    ++numCallsOfThisThread;
}

ObjectCallsOfThread::ScopedCall::~ScopedCall()
{
    // Must run on the thread that made the call, as it lowers the count of whichever thread runs
    // it.
    if (counted)
        --numCallsOfThisThread;
}

//==============================================================================
bool ObjectCallsOfThread::Snapshot::isAnyObjectGoing() const noexcept
{
    for (int i = 0; i < numCalls; ++i)
        if (flags[(size_t) i]->load())
            return true;

    return false;
}

int ObjectCallsOfThread::countCallsWithFlag (const std::atomic<bool>* goingFlag) noexcept
{
    int n = 0;

    for (int i = 0; i < numSeenCalls(); ++i)
        if (callsOfThisThread[i] == goingFlag)
            ++n;

    return n;
}

bool ObjectCallsOfThread::isInAnyCall() noexcept
{
    return numCallsOfThisThread > 0;
}

bool ObjectCallsOfThread::isAnyObjectGoing() noexcept
{
    for (int i = 0; i < numSeenCalls(); ++i)
        if (callsOfThisThread[i]->load())
            return true;

    return false;
}

ObjectCallsOfThread::Snapshot ObjectCallsOfThread::getSnapshot() noexcept
{
    Snapshot s;
    const auto n = numSeenCalls();

    // With 10 calls this copies entries 2 to 9, outermost first.
    for (int i = std::max (0, n - Snapshot::maxCalls); i < n; ++i)
        s.flags[(size_t) s.numCalls++] = callsOfThisThread[i];

    return s;
}

} // namespace orvo
