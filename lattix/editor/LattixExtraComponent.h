#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

namespace lattix
{

/** A node editor bound to one object of its node: it ticks with the interface updater (every
    30 ms) and holds the object by weak reference, so that it does nothing once the object is
    gone. Every derived editor asks getObject() before it touches the node.
*/
template <class T>
class LattixExtraComponent  : public LattixExtraComponentBase,
                              public orvo::PooledUIUpdater::SimpleTimer
{
public:
    LattixExtraComponent (T* objectToShow, orvo::PooledUIUpdater* updater)
        : SimpleTimer (updater, true),
          object (objectToShow)
    {
    }

    ~LattixExtraComponent() override
    {
        object = nullptr;
        stop();
    }

    /** The object, or null once it was deleted. */
    T* getObject() const        { return object.get(); }

protected:
    juce::WeakReference<T> object;

private:
    JUCE_DECLARE_NON_COPYABLE (LattixExtraComponent)
};

} // namespace lattix
