#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/dispatch/SourceManager.h"

namespace orvo::dispatch
{

RootObject::RootObject (PooledUIUpdater* u)
    : updater (u)
{
}

RootObject::~RootObject()
{
    state = State::Shutdown;

    const juce::ScopedWriteLock sl (managerLock);
    managers.clear();
}

void RootObject::setState (const DispatchPath& path, State newState)
{
    if (newState == State::Shutdown)
        state = State::Shutdown;

    const juce::ScopedReadLock sl (managerLock);

    for (auto* m : managers)
        if (m->matchesPath (path))
            m->setState (path, newState);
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

//==============================================================================
RootObject::ScopedGlobalSuspender::ScopedGlobalSuspender (RootObject& r, State newState, const CharPtr& d)
    : root (r),
      previousState (r.getState()),
      changedState (previousState != newState),
      description (d)
{
    if (changedState)
    {
        root.setState (DispatchPath(), newState);
        root.state = newState;
    }
}

RootObject::ScopedGlobalSuspender::~ScopedGlobalSuspender()
{
    if (changedState)
    {
        root.setState (DispatchPath(), previousState);
        root.state = previousState;
    }
}

} // namespace orvo::dispatch
