#include "engine/foundation/dispatch/SourceManager.h"
#include "engine/foundation/dispatch/Source.h"

namespace orvo::dispatch
{

SourceManager::SourceManager (RootObject& r, const HashedCharPtr& managerId)
    : Suspendable (r, nullptr),
      PooledUIUpdater::SimpleTimer (r.getUpdater(), true),
      dispatchId (managerId)
{
    r.addSourceManager (*this);
}

SourceManager::~SourceManager()
{
    // Its owner may go on another thread while the message thread ticks this.
    detachFromUpdater();
    getRootObject().removeSourceManager (*this);
}

bool SourceManager::matchesPath (const DispatchPath& path) const
{
    return path[DispatchPath::managerLevel].matches (dispatchId);
}

void SourceManager::applyState (const DispatchPath& path, State newState)
{
    const juce::ScopedReadLock sl (sourceLock);

    for (auto* s : sources)
        if (s->matchesPath (path))
            s->applyState (path, newState);
}

void SourceManager::sendHeldChanges (const DispatchPath& path)
{
    const juce::ScopedReadLock sl (sourceLock);

    for (int i = 0; i < sources.size(); ++i)
    {
        auto* s = sources.getUnchecked (i);

        if (s->matchesPath (path))
            s->sendHeldChanges (path);

        // A listener may have removed sources from its callback on this thread: go on after
        // this one, or at the place it left.
        if (i >= sources.size() || sources.getUnchecked (i) != s)
        {
            const auto now = sources.indexOf (s);
            i = now >= 0 ? now : i - 1;
        }
    }
}

void SourceManager::flush (DispatchType type)
{
    if (getStateFromParent (type) != State::Running)
        return;

    const juce::ScopedReadLock sl (sourceLock);

    for (int i = 0; i < sources.size(); ++i)
    {
        auto* s = sources.getUnchecked (i);

        if (s->getState() == State::Running)
            s->flush (type);

        // A listener may have removed sources from its callback on this thread: go on after
        // this one, or at the place it left.
        if (i >= sources.size() || sources.getUnchecked (i) != s)
        {
            const auto now = sources.indexOf (s);
            i = now >= 0 ? now : i - 1;
        }
    }
}

void SourceManager::timerCallback()
{
    flush (DispatchType::asyncHiPriority);
    flush (DispatchType::async);

    // Slots of a paused source or queue stay pending, and keep the timer going as before.
    if (hasPendingSlots())
        return;

    // Stopped before the last look: a sender that marks a slot from now on sees the timer
    // stopped and wakes it.
    stop();
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (hasPendingSlots())
        start();
}

bool SourceManager::hasPendingSlots() const
{
    const juce::ScopedReadLock sl (sourceLock);

    for (auto* s : sources)
        if (s->hasPendingSlots())
            return true;

    return false;
}

int SourceManager::getNumSources() const
{
    const juce::ScopedReadLock sl (sourceLock);
    return sources.size();
}

void SourceManager::forEachSource (const std::function<void (Source&)>& f) const
{
    const juce::ScopedReadLock sl (sourceLock);

    for (auto* s : sources)
        f (*s);
}

void SourceManager::addSource (Source& s)
{
    const juce::ScopedWriteLock sl (sourceLock);
    sources.addIfNotAlreadyThere (&s);
}

void SourceManager::removeSource (Source& s)
{
    const juce::ScopedWriteLock sl (sourceLock);
    sources.removeFirstMatchingValue (&s);
}

} // namespace orvo::dispatch
