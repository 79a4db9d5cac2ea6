#pragma once

#include "engine/processors/base/ExternalDataHolder.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kurn
{

/** A data holder whose users are told when one of them rebuilt from its data.

    Several data slots may show the same object of the holder; when one of them re-binds
    (its index or embedded data changed), the others are asked to rebuild from the object at
    that index. Slots come and go on the message thread and on the loading thread: the list is
    locked, but only to read and change it. The listeners are called outside the lock, since a
    rebuild takes the locks of its data, whose own notifications come back here: holding the
    list's lock through the calls would take the two in both orders. A listener that leaves (as
    every listener does in its destructor) waits until an update that another thread is
    delivering to it has returned, so no update reaches a listener once it has left.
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
        const std::lock_guard<std::mutex> sl (listenerLock);

        if (l != nullptr && ! isRegistered (l))
            forcedUpdateListeners.add (l);
    }

    /** Once this returns, the listener is called no more. An update being delivered to it on
        another thread is waited for; one on this thread (it leaves from inside its own rebuild)
        is the caller's own and can't be.
    */
    void removeForcedUpdateListener (ForcedUpdateListener* l)
    {
        std::unique_lock<std::mutex> sl (listenerLock);
        forcedUpdateListeners.removeIf ([l] (const auto& r) { return r.get() == l; });

        const auto thisThread = std::this_thread::get_id();

        callEnded.wait (sl, [&]
        {
            for (const auto& c : callsRunning)
                if (c.listener == l && c.thread != thisThread)
                    return false;

            return true;
        });
    }

    /** Asks every listener except the source to rebuild from the object of the type at the
        index. Listeners that are gone are dropped on the way; a rebuild may send, add or remove
        listeners itself.
    */
    void sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType t, int index)
    {
        std::vector<ForcedUpdateListener*> listeners;

        {
            const std::lock_guard<std::mutex> sl (listenerLock);
            forcedUpdateListeners.removeIf ([] (const auto& r) { return r.get() == nullptr; });
            listeners.reserve ((size_t) forcedUpdateListeners.size());

            for (auto& l : forcedUpdateListeners)
                if (auto* p = l.get(); p != source)
                    listeners.push_back (p);
        }

        for (auto* p : listeners)
        {
            // a listener that left meanwhile may be gone already: it is only looked up
            if (! beginCall (p))
                continue;

            const CallEnd end { *this, p };
            p->forceRebuild (t, index);
        }
    }

    int getNumForcedUpdateListeners() const
    {
        const std::lock_guard<std::mutex> sl (listenerLock);
        return forcedUpdateListeners.size();
    }

private:
    struct RunningCall
    {
        ForcedUpdateListener* listener;
        std::thread::id thread;
    };

    /** Compares addresses only: the listener may be gone already, and a weak reference made
        from it would reach into it. The lock is held.
    */
    bool isRegistered (const ForcedUpdateListener* l) const
    {
        for (const auto& r : forcedUpdateListeners)
            if (r.get() == l)
                return true;

        return false;
    }

    /** Marks the call, when the listener is still registered: its removal then waits for it. */
    bool beginCall (ForcedUpdateListener* l)
    {
        const std::lock_guard<std::mutex> sl (listenerLock);

        if (! isRegistered (l))
            return false;

        callsRunning.push_back ({ l, std::this_thread::get_id() });
        return true;
    }

    struct CallEnd
    {
        ~CallEnd()
        {
            {
                const std::lock_guard<std::mutex> sl (owner.listenerLock);
                const auto thisThread = std::this_thread::get_id();

                for (auto it = owner.callsRunning.rbegin(); it != owner.callsRunning.rend(); ++it)
                {
                    if (it->listener == listener && it->thread == thisThread)
                    {
                        owner.callsRunning.erase (std::next (it).base());
                        break;
                    }
                }
            }

            owner.callEnded.notify_all();
        }

        ExternalDataHolderWithForcedUpdate& owner;
        ForcedUpdateListener* listener;
    };

    mutable std::mutex listenerLock;
    std::condition_variable callEnded;
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;
    std::vector<RunningCall> callsRunning;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalDataHolderWithForcedUpdate)
};

} // namespace kurn
