/*
 * Keeps a list of processor-and-thread pairs under one mutex, so that jobs and the deletion of
 * their processor exclude each other. A ScopedClaim adds a pair and removes it at the end of its
 * scope, which wakes waiting deletions. A deletion clears the weak references inside
 * callWhileNoJobStarts and only then calls waitForJobsOn; in the opposite order a new claim could
 * slip in between.
 */
#include "engine/main_controller/threading/ProcessorJobRegistry.h"

#include "engine/processors/base/Processor.h"

#include <algorithm>

namespace orvo
{

namespace
{
    // Claims held at once: one per worker thread that runs jobs, with room to spare.
    constexpr size_t initialClaimCapacity = 8;
}

ProcessorJobRegistry::ProcessorJobRegistry()
{
    claims.reserve (initialClaimCapacity);
}

//==============================================================================
ProcessorJobRegistry::ScopedClaim::ScopedClaim (ProcessorJobRegistry& registry, const juce::WeakReference<Processor>& processor)
    : owner (registry)
{
    const std::lock_guard<std::mutex> sl (owner.lock);

    // Read under the lock, since a deletion clears the reference under the same lock: a pointer
    // found here cannot vanish before its claim is in the list.
    auto* p = processor.get();

    if (p == nullptr)
    {
        deleted = true;
        return;
    }

    // Leaves getProcessor() null but wasDeleted() false, which tells a pending deletion from a
    // finished one.
    if (p->isPendingDelete())
        return;

    owner.claims.push_back ({ p, juce::Thread::getCurrentThreadId() });
    claimed = p;
}

ProcessorJobRegistry::ScopedClaim::~ScopedClaim()
{
    if (claimed == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> sl (owner.lock);
        const auto thisThread = juce::Thread::getCurrentThreadId();

        auto& held = owner.claims;
        // A thread may claim the same processor twice in nested scopes. Each destructor then
        // removes one of the two equal entries, so the processor stays claimed until the outer
        // scope ends.
        const auto it = std::find_if (held.begin(), held.end(), [this, thisThread] (const Claim& c)
        {
            return c.processor == claimed && c.thread == thisThread;
        });

        if (it != held.end())
            held.erase (it);
    }

    owner.claimGivenBack.notify_all();
}

//==============================================================================
void ProcessorJobRegistry::callWhileNoJobStarts (const std::function<void()>& f)
{
    const std::lock_guard<std::mutex> sl (lock);
    f();
}

void ProcessorJobRegistry::waitForJobsOn (const juce::Array<const Processor*>& processors)
{
    std::unique_lock<std::mutex> sl (lock);
    claimGivenBack.wait (sl, [this, &processors] { return ! isClaimedByOtherThread (processors); });
}

int ProcessorJobRegistry::getNumClaims() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) claims.size();
}

bool ProcessorJobRegistry::isClaimedByOtherThread (const juce::Array<const Processor*>& processors) const
{
    const auto thisThread = juce::Thread::getCurrentThreadId();

    for (const auto& c : claims)
        if (c.thread != thisThread && processors.contains (c.processor))
            return true;

    return false;
}

} // namespace orvo
