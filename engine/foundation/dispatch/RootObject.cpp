#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/dispatch/SourceManager.h"

namespace orvo::dispatch
{

class RootObject::HiPriorityThread  : public juce::Thread
{
public:
    explicit HiPriorityThread (RootObject& r)
        : juce::Thread ("Dispatch HiPriority Thread"),
          root (r)
    {
        startThread (juce::Thread::Priority::high);
    }

    ~HiPriorityThread() override
    {
        stopThread (500);
    }

    void run() override
    {
        // One pass over the managers; true ends it, as soon as the thread is asked to stop.
        const auto flushManager = [this] (SourceManager& m)
        {
            if (threadShouldExit())
                return true;

            m.flush (DispatchType::asyncHiPriority);
            return false;
        };

        while (! threadShouldExit())
        {
            {
                const juce::ScopedReadLock sl (root.managerLock);

                // A listener called here may remove managers: walk by index, on after the
                // flushed one or at the place it left.
                for (int i = 0; i < root.managers.size(); ++i)
                {
                    auto* m = root.managers.getUnchecked (i);

                    if (root.getState() != State::Running || flushManager (*m))
                        break;

                    if (i >= root.managers.size() || root.managers.getUnchecked (i) != m)
                    {
                        const auto now = root.managers.indexOf (m);
                        i = now >= 0 ? now : i - 1;
                    }
                }
            }

            wait (500);
        }
    }

private:
    RootObject& root;
};

//==============================================================================
RootObject::RootObject (PooledUIUpdater* u)
    : updater (u)
{
}

RootObject::~RootObject()
{
    state = State::Shutdown;
    hiPriorityThread = nullptr;

    const juce::ScopedWriteLock sl (managerLock);
    managers.clear();
}

void RootObject::setState (const DispatchPath& path, State newState)
{
    if (newState == State::Shutdown)
        state = State::Shutdown;

    applyStateToManagers (path, newState);

    if (newState == State::Running)
        sendHeldChangesOfManagers (path);
}

void RootObject::applyStateToManagers (const DispatchPath& path, State newState)
{
    const juce::ScopedReadLock sl (managerLock);

    for (auto* m : managers)
        if (m->matchesPath (path))
            m->applyState (path, newState);
}

void RootObject::sendHeldChangesOfManagers (const DispatchPath& path)
{
    const juce::ScopedReadLock sl (managerLock);

    for (auto* m : managers)
        if (m->matchesPath (path))
            m->sendHeldChanges (path);
}

void RootObject::addSourceManager (SourceManager& manager)
{
    const juce::ScopedWriteLock sl (managerLock);
    managers.addIfNotAlreadyThere (&manager);
}

void RootObject::removeSourceManager (SourceManager& manager)
{
    const juce::ScopedWriteLock sl (managerLock);
    managers.removeFirstMatchingValue (&manager);
}

int RootObject::getNumSourceManagers() const
{
    const juce::ScopedReadLock sl (managerLock);
    return managers.size();
}

void RootObject::setUseHighPriorityThread (bool shouldUse)
{
    // The old thread stops before a new one walks the managers.
    hiPriorityThread = nullptr;

    if (shouldUse)
        hiPriorityThread = std::make_unique<HiPriorityThread> (*this);
}

//==============================================================================
void RootObject::beginGlobalSuspension (State newState)
{
    {
        // Taking a state calls no listener, so every suspender's change of the tree happens
        // under the lock, one after the other: a resume never overwrites a later pause.
        const juce::ScopedLock sl (suspensionLock);

        if (numActiveSuspenders++ == 0)
            stateBeforeSuspension = state.load();

        if (state.load() == newState)
            return;

        state = newState;
        applyStateToManagers (DispatchPath(), newState);
    }

    if (newState == State::Running)
        sendHeldChangesOfManagers (DispatchPath());
}

void RootObject::endGlobalSuspension()
{
    State resumed;

    {
        const juce::ScopedLock sl (suspensionLock);

        if (--numActiveSuspenders > 0 || state.load() == stateBeforeSuspension)
            return;

        resumed = stateBeforeSuspension;
        state = resumed;
        applyStateToManagers (DispatchPath(), resumed);
    }

    // The held synchronous changes go to listeners that may wait for a thread that is starting
    // a suspender: they are sent outside the lock. A queue that a new suspender paused
    // meanwhile keeps its changes until it runs again.
    if (resumed == State::Running)
        sendHeldChangesOfManagers (DispatchPath());
}

//==============================================================================
RootObject::ScopedGlobalSuspender::ScopedGlobalSuspender (RootObject& r, State newState, const CharPtr& d)
    : root (r),
      description (d)
{
    root.beginGlobalSuspension (newState);
}

RootObject::ScopedGlobalSuspender::~ScopedGlobalSuspender()
{
    root.endGlobalSuspension();
}

} // namespace orvo::dispatch
