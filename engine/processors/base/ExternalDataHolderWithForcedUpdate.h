#pragma once

#include "engine/processors/base/ExternalDataHolder.h"

namespace kurn
{

/** A data holder whose users are told when one of them rebuilt from its data.

    Several data slots may show the same object of the holder; when one of them re-binds
    (its index or embedded data changed), the others are asked to rebuild from the object at
    that index. Message-thread code.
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
        if (l != nullptr && ! forcedUpdateListeners.contains (l))
            forcedUpdateListeners.add (l);
    }

    void removeForcedUpdateListener (ForcedUpdateListener* l)
    {
        forcedUpdateListeners.removeAllInstancesOf (l);
    }

    /** Asks every listener except the source to rebuild from the object of the type at the
        index. Listeners that are gone are dropped on the way.
    */
    void sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType t, int index)
    {
        forcedUpdateListeners.removeAllInstancesOf (nullptr);

        // a rebuild may add or remove listeners: walk a copy
        const auto listeners = forcedUpdateListeners;

        for (auto& l : listeners)
            if (auto* p = l.get(); p != nullptr && p != source)
                p->forceRebuild (t, index);
    }

    int getNumForcedUpdateListeners() const noexcept   { return forcedUpdateListeners.size(); }

private:
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace kurn
