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

    /** Applies the state to the parts of this object that the path matches. */
    virtual void setState (const DispatchPath& path, State newState) = 0;

    /** The parent's answer, or Running without a parent. */
    virtual State getStateFromParent (DispatchType type) const
    {
        return parentSuspendable != nullptr ? parentSuspendable->getStateFromParent (type) : State::Running;
    }

private:
    Suspendable* const parentSuspendable;
};

} // namespace orvo::dispatch
