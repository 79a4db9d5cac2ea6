#pragma once

#include "engine/foundation/dispatch/DispatchPath.h"
#include "engine/foundation/dispatch/DispatchType.h"
#include "engine/foundation/notification/PooledUIUpdater.h"

namespace orvo::dispatch
{

class SourceManager;

/** The root of the event-dispatch tree: it knows every source manager and pauses, resumes
    and shuts down everything below it by path.

    The main controller owns one, created right after its pooled interface updater and before
    any source manager; its managers flush their asynchronous queues on that updater's tick.
    The root must outlive its managers, sources and listeners.
*/
class RootObject
{
public:
    class Child;
    class ScopedGlobalSuspender;

    /** The updater may be null; managers then have no timer and flush only when asked. */
    explicit RootObject (PooledUIUpdater* updater);

    /** Tears down: the state becomes Shutdown and the manager list is cleared. */
    ~RootObject();

    //==============================================================================
    /** Sets the state of every source (and of the queues of its senders) that the path matches.
        Shutdown also becomes the root's own state.
    */
    void setState (const DispatchPath& path, State newState);

    State getState() const noexcept              { return state.load(); }

    PooledUIUpdater* getUpdater() const noexcept { return updater.get(); }

    //==============================================================================
    /** Called by the managers' constructors and destructors. */
    void addSourceManager (SourceManager& manager);
    void removeSourceManager (SourceManager& manager);

    int getNumSourceManagers() const;

    //==============================================================================
    /** Starts a thread "Dispatch HiPriority Thread" that flushes the managers' high-priority
        queues every 500 ms, replacing a previous one; false stops and deletes it. The engine
        leaves it off: the managers' timer then flushes those queues before the async ones.
    */
    void setUseHighPriorityThread (bool shouldUse);

    bool isUsingHighPriorityThread() const noexcept  { return hiPriorityThread != nullptr; }

private:
    class HiPriorityThread;

    /** The suspenders' side of a start or an end: see ScopedGlobalSuspender. */
    void beginGlobalSuspension (State newState);
    void endGlobalSuspension();

    /** The two halves of setState: the states alone, then the deliveries of a resume. */
    void applyStateToManagers (const DispatchPath& path, State newState);
    void sendHeldChangesOfManagers (const DispatchPath& path);

    std::atomic<State> state { State::Running };
    juce::WeakReference<PooledUIUpdater> updater;

    // Suspenders that overlap on several threads count here: the tree goes back to the state
    // the first one found only when the last one ends.
    juce::CriticalSection suspensionLock;
    int numActiveSuspenders = 0;
    State stateBeforeSuspension = State::Running;

    juce::Array<SourceManager*> managers;
    juce::ReadWriteLock managerLock;
    std::unique_ptr<HiPriorityThread> hiPriorityThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootObject)
};

//==============================================================================
/** Base of everything that belongs to a dispatch root. */
class RootObject::Child
{
public:
    explicit Child (RootObject& r) noexcept : rootObject (r) {}
    virtual ~Child() = default;

    /** The key under which a path addresses this object. */
    virtual HashedCharPtr getDispatchId() const = 0;

    /** True when the path's level for this kind of object matches it. */
    virtual bool matchesPath (const DispatchPath&) const    { return false; }

    RootObject& getRootObject() const noexcept    { return rootObject; }

private:
    RootObject& rootObject;

    JUCE_DECLARE_NON_COPYABLE (Child)
};

//==============================================================================
/** Switches the whole tree to a state for its lifetime and back afterwards.

    The engine opens one with Paused while it adds or removes modules, resets, compiles scripts
    or rebuilds the scripted interface, often on two threads at once (a compile on the script
    thread while the message thread rebuilds the interface). The suspenders are counted: the
    first one remembers the root's state, and only the last one to end, in whatever order they
    end, puts that state back. When the root already has the state, a suspender changes
    nothing. The description is only a label.
*/
class RootObject::ScopedGlobalSuspender
{
public:
    ScopedGlobalSuspender (RootObject& root, State newState, const CharPtr& description);
    ~ScopedGlobalSuspender();

private:
    RootObject& root;
    const CharPtr description;

    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalSuspender)
};

} // namespace orvo::dispatch
