#pragma once

#include "engine/foundation/dispatch/RootObject.h"

namespace orvo::dispatch
{

/** Base of everything that can be paused or can receive events. */
class Queueable  : public RootObject::Child
{
public:
    using RootObject::Child::Child;
};

//==============================================================================
/** A part of the dispatch tree with a state that a path can set: managers and sources. */
class Suspendable  : public Queueable
{
public:
    /** The parent is null for managers. */
    Suspendable (RootObject& root, Suspendable* parentObject) noexcept
        : Queueable (root), parentSuspendable (parentObject)
    {
    }

    /** Applies the state to the parts of this object that the path matches; Running also
        sends at once what their synchronous listeners missed.
    */
    void setState (const DispatchPath& path, State newState)
    {
        applyState (path, newState);

        if (newState == State::Running)
            sendHeldChanges (path);
    }

    /** Takes the state without calling any listener, so that it may run under a lock that
        listeners wait for.
    */
    virtual void applyState (const DispatchPath& path, State newState) = 0;

    /** Sends the synchronous changes held back (or marked by async sends since the last
        tick) to the listeners of the running queues that the path addresses.
    */
    virtual void sendHeldChanges (const DispatchPath& path) = 0;

    /** The parent's answer, or Running without a parent. */
    virtual State getStateFromParent (DispatchType type) const
    {
        return parentSuspendable != nullptr ? parentSuspendable->getStateFromParent (type) : State::Running;
    }

private:
    Suspendable* const parentSuspendable;
};

} // namespace orvo::dispatch
