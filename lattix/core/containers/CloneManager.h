#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace lattix::wrap
{

/** The clone count of a clone container and the listeners told of each change of it (the
    clone cables and the other nodes that send one value per clone).
*/
class clone_manager
{
public:
    /** Told by a clone container when its clone count changes. The call may come from the
        audio thread (a host value), so an override must neither allocate nor wait.
    */
    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }

        virtual void numClonesChanged (int newNumClones) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    virtual ~clone_manager() = default;

    int getNumClones() const noexcept                   { return numClones.load(); }

    /** Adds a listener (once, however often it is added, compared by the object) and tells
        it the current count at once, at every call. Message thread.
    */
    void addNumClonesListener (Listener* l)
    {
        if (l == nullptr)
            return;

        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);
            listeners.removeIf ([] (auto& w) { return w.get() == nullptr; });
            listeners.addIfNotAlreadyThere (l);
        }

        // a new (or repeated) registration learns the current count at once
        l->numClonesChanged (getNumClones());
    }

    void removeNumClonesListener (Listener* l)
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);
        listeners.removeIf ([l] (auto& w) { return w.get() == nullptr || w.get() == l; });
    }

protected:
    /** Tells every listener the count; skipped while a registration holds the list. Audio
        thread safe.
    */
    void sendNumClonesChanged (int n) noexcept
    {
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (listenerLock);

        if (! sl.isHeld())
            return;

        for (auto& w : listeners)
            if (auto* l = w.get())
                l->numClonesChanged (n);
    }

    std::atomic<int> numClones { 1 };

private:
    // walked from the audio thread under the read side (a failed try skips the message),
    // changed under the write side
    orvo::SpinReadWriteLock listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
};

} // namespace lattix::wrap
