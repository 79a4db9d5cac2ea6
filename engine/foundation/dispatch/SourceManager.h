#pragma once

#include "engine/foundation/dispatch/Suspendable.h"

#include <functional>

namespace orvo::dispatch
{

class Source;

/** Groups the sources of one area (the modules, the custom automation slots) under an id.

    It registers with the root for its lifetime and, on every tick of the pooled updater,
    flushes the high-priority and then the asynchronous queues of all its running sources
    on the message thread. Its timer rests while no source holds pending slots; a sender
    that marks a slot wakes it.
*/
class SourceManager  : public Suspendable,
                       public PooledUIUpdater::SimpleTimer
{
public:
    SourceManager (RootObject& root, const HashedCharPtr& id);
    ~SourceManager() override;

    HashedCharPtr getDispatchId() const override    { return dispatchId; }

    /** Matches the path's first level. */
    bool matchesPath (const DispatchPath& path) const override;

    /** Passes the state to every source that the path's second level matches. */
    void applyState (const DispatchPath& path, State newState) override;
    void sendHeldChanges (const DispatchPath& path) override;

    /** Flushes the queues of the type of every running source, senders in index order. */
    void flush (DispatchType type);

    /** The pooled tick: high priority first, then async; then it rests when nothing is left
        pending.
    */
    void timerCallback() override;

    /** Wakes the timer for a flush. Any thread, the audio thread included: no lock, no
        allocation. Call it after marking the slots.
    */
    void requestFlush() noexcept            { requestStart(); }

    //==============================================================================
    int getNumSources() const;

    /** Calls the function for every source under the read lock of the source list. */
    void forEachSource (const std::function<void (Source&)>& f) const;

    /** Guards the source list; sources also hold it as writer while they add senders. */
    juce::ReadWriteLock& getSourceLock() const noexcept    { return sourceLock; }

private:
    friend class Source;
    void addSource (Source& s);
    void removeSource (Source& s);

    bool hasPendingSlots() const;

    const HashedCharPtr dispatchId;
    mutable juce::ReadWriteLock sourceLock;
    juce::Array<Source*> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceManager)
};

} // namespace orvo::dispatch
