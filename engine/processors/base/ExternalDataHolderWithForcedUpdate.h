#pragma once

#include "engine/processors/base/ExternalDataHolder.h"

namespace kurn
{

/** A data holder whose users are told when one of them rebuilt from its data.

    Several data slots may show the same object of the holder; when one of them re-binds
    (its index or embedded data changed), the others are asked to rebuild from the object at
    that index. Slots come and go on the message thread and on the loading thread: the list is
    locked, and a listener that leaves (as every listener does in its destructor) waits until
    an update being sent to it has returned, so no update reaches a listener that is gone.
*/
class ExternalDataHolderWithForcedUpdate
{
public:
    /** A user of the holder's data that can rebuild on request. */
    class ForcedUpdateListener
    {
    public:
        virtual ~ForcedUpdateListener()     { masterReference.clear(); }

        /** The holder's object of the type at the index was rebuilt by another user. */
        virtual void forceRebuild (ExternalData::DataType t, int index) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ForcedUpdateListener)
    };

    virtual ~ExternalDataHolderWithForcedUpdate()   { masterReference.clear(); }

    void addForcedUpdateListener (ForcedUpdateListener* l)
    {
        const juce::ScopedLock sl (listenerLock);

        if (l != nullptr && ! forcedUpdateListeners.contains (l))
            forcedUpdateListeners.add (l);
    }

    void removeForcedUpdateListener (ForcedUpdateListener* l)
    {
        const juce::ScopedLock sl (listenerLock);
        forcedUpdateListeners.removeAllInstancesOf (l);
    }

    /** Asks every listener except the source to rebuild from the object of the type at the
        index. Listeners that are gone are dropped on the way.
    */
    void sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType t, int index)
    {
        // held through the calls (re-entrant: a rebuild may send, add or remove on this thread)
        const juce::ScopedLock sl (listenerLock);
        forcedUpdateListeners.removeAllInstancesOf (nullptr);

        // a rebuild may add or remove listeners: walk a copy, and skip those removed meanwhile
        const auto listeners = forcedUpdateListeners;

        for (auto& l : listeners)
            if (auto* p = l.get(); p != nullptr && p != source && forcedUpdateListeners.contains (p))
                p->forceRebuild (t, index);
    }

    int getNumForcedUpdateListeners() const
    {
        const juce::ScopedLock sl (listenerLock);
        return forcedUpdateListeners.size();
    }

private:
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace kurn
