#pragma once

#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/notification/SafeLambda.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

namespace orvo
{

/** A typed change broadcaster whose listeners are dropped automatically when their object dies.

    Owners keep one per kind of change (LambdaBroadcaster<int>, LambdaBroadcaster<juce::String, float>,
    ...). Listeners register a function together with the object it belongs to; each message is
    delivered synchronously on the sender's thread or, coalesced, later on the message thread,
    through a juce::AsyncUpdater or, once enableLockFreeUpdate() was called, through a timer of
    the pooled interface updater. With setEnableQueue() every asynchronous message is delivered
    in order instead of only the last one.

    The listener list is guarded by a spinning read-write lock: deliveries make one try and
    re-post themselves to the message thread when a writer is busy. A listener must not add or
    remove listeners of the same broadcaster from inside its callback unless its thread already
    holds the write side, or the broadcaster copies its list before it calls
    (setEnableCopyBeforeCall()).
*/
template <typename... Args>
class LambdaBroadcaster
{
public:
    static constexpr int queueCapacity = 512;

    /** Lists up to this size are copied onto the stack for a copying delivery; longer ones
        are copied to the heap.
    */
    static constexpr int maxStackCopy = 64;

    using Entry = SafeLambdaBase<void, Args...>;
    using ValueTuple = std::tuple<Args...>;

    LambdaBroadcaster()
        : updater (*this)
    {
    }

    ~LambdaBroadcaster()
    {
        updater.cancelPendingUpdate();
        lockFreeUpdater.reset();
        removeAllListeners();
        queue.reset();
    }

    //==============================================================================
    /** Registers a function (taking the object by reference, then the arguments) for the object.

        With sendWithInitialValue, the function is called at once on this thread with the
        arguments of the most recent message.
    */
    template <typename ObjectType, typename FunctionType>
    void addListener (ObjectType& object, FunctionType&& f, bool sendWithInitialValue = true)
    {
        addListener (&object, std::forward<FunctionType> (f), sendWithInitialValue);
    }

    /** The same for an object pointer. Without an object the item is never called, not even
        with the initial value, and goes at the next clean-up. Listeners are called in the order
        of their registration; the same object may register several times.
    */
    template <typename ObjectType, typename FunctionType>
    void addListener (ObjectType* object, FunctionType&& f, bool sendWithInitialValue = true)
    {
        removeDanglingListeners();

        typename Entry::Ptr newEntry (new SafeLambda<ObjectType, void, Args...> (object, std::forward<FunctionType> (f)));

        {
            // Passes without waiting on the thread that already writes.
            SpinReadWriteLock::ScopedWriteLock sl (listenerLock);
            listeners.add (newEntry);
            numListeners.store (listeners.size());

            if (lockFreeUpdater != nullptr && ! lockFreeUpdater->isTimerRunning())
                lockFreeUpdater->start();
        }

        if (sendWithInitialValue)
        {
            const auto values = lastValue.load();
            std::apply ([newEntry] (const Args&... a) { newEntry->call (a...); }, values);
        }
    }

    /** Removes every function registered for the object, matched by address: pass a pointer of
        the type it was registered as. Always returns true.
    */
    template <typename ObjectType>
    bool removeListener (ObjectType* object)
    {
        {
            SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

            for (int i = listeners.size(); --i >= 0;)
                if (listeners.getUnchecked (i)->matches (static_cast<const void*> (object)))
                    listeners.remove (i);

            numListeners.store (listeners.size());

            if (listeners.isEmpty() && lockFreeUpdater != nullptr)
                lockFreeUpdater->stop();
        }

        removeDanglingListeners();
        return true;
    }

    void removeAllListeners()
    {
        juce::ReferenceCountedArray<Entry> removed;

        {
            SpinReadWriteLock::ScopedWriteLock sl (listenerLock);
            removed.swapWith (listeners);
            numListeners.store (0);

            if (lockFreeUpdater != nullptr)
                lockFreeUpdater->stop();
        }
    }

    /** Deletes the entries whose object is gone. */
    void removeDanglingListeners()
    {
        if (! hasDanglingListeners())
            return;

        SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

        for (int i = listeners.size(); --i >= 0;)
            if (! listeners.getUnchecked (i)->isValid())
                listeners.remove (i);

        numListeners.store (listeners.size());
    }

    int getNumListeners() const noexcept    { return numListeners.load(); }

    //==============================================================================
    /** Stores the arguments and delivers them: at once for sendNotification and
        sendNotificationSync, coalesced on the message thread for sendNotificationAsync,
        not at all for dontSendNotification.

        Asynchronous sends with a lock-free updater cost a store of the arguments and one atomic
        exchange (plus one queue push when the queue is enabled), so the audio thread may use them.
    */
    void sendMessage (juce::NotificationType n, Args... args)
    {
        ValueTuple values (args...);

        // The count, not the list: another thread may be changing the list under its lock.
        if (numListeners.load() == 0 || n == juce::dontSendNotification)
        {
            lastValue.store (std::move (values));
            return;
        }

        if (queue != nullptr)
            queue->push (values);

        lastValue.store (std::move (values));

        if (n != juce::sendNotificationAsync)
        {
            sendMessageInternal();
            return;
        }

        if (lockFreeUpdater != nullptr)
        {
            lockFreeUpdater->dirty.exchange (true);
            lockFreeUpdater->requestStart();
        }
        else
            updater.triggerAsyncUpdate();
    }

    /** Delivers the pending message (or every queued one) on the calling thread. When another
        thread is writing the listener list, the delivery is re-posted to the message thread.
    */
    void sendMessageInternal()
    {
        removeDanglingListeners();

        if (copyBeforeCall)
        {
            sendToCopiedListeners();
            return;
        }

        SpinReadWriteLock::ScopedTryReadLock sl (listenerLock);

        if (! sl.isHeld() && ! listenerLock.isWriteLockedByCurrentThread())
        {
            updater.triggerAsyncUpdate();
            return;
        }

        callListeners (listeners.begin(), listeners.size());
    }

    /** Drops the asynchronous message not yet delivered (every queued one with a queue), so
        that an owner shutting down tells its listeners nothing more. A delivery under way on
        another thread still ends.
    */
    void cancelPendingMessages()
    {
        updater.cancelPendingUpdate();

        if (lockFreeUpdater != nullptr)
            lockFreeUpdater->dirty.store (false);

        if (queue != nullptr)
        {
            ValueTuple dropped;

            while (queue->pop (dropped))
            {
            }
        }
    }

    //==============================================================================
    /** Sends asynchronous messages through a timer of this pooled updater instead of the
        juce::AsyncUpdater, so that the audio thread can post them.
    */
    void enableLockFreeUpdate (PooledUIUpdater* pooledUpdater)
    {
        lockFreeUpdater = std::make_unique<LockFreeUpdater> (*this, pooledUpdater, numListeners.load() > 0);
    }

    /** With this, a delivery copies the listener list and leaves the lock before it calls, so
        that a listener may add or remove listeners of this broadcaster from its callback. A
        listener removed during a delivery may still get that delivery's call.
    */
    void setEnableCopyBeforeCall (bool shouldCopy = true) noexcept    { copyBeforeCall = shouldCopy; }

    /** Keeps every message (up to 512 waiting) so that each is delivered in order. */
    void setEnableQueue()
    {
        queue = std::make_unique<LockfreeQueue<ValueTuple>> (queueCapacity);
    }

    /** A copy of the arguments of the most recent message. */
    ValueTuple getLastValue() const    { return lastValue.load(); }

private:
    /** Delivers asynchronous messages when no lock-free updater is enabled. */
    struct Updater  : public juce::AsyncUpdater
    {
        explicit Updater (LambdaBroadcaster& b) : owner (b) {}
        void handleAsyncUpdate() override    { owner.sendMessageInternal(); }

        LambdaBroadcaster& owner;
    };

    /** Polls the dirty flag at each tick of the pooled updater; it rests while nothing is
        sent, and a send wakes it.
    */
    struct LockFreeUpdater  : public PooledUIUpdater::SimpleTimer
    {
        LockFreeUpdater (LambdaBroadcaster& b, PooledUIUpdater* u, bool shouldStart)
            : SimpleTimer (u, shouldStart), owner (b)
        {
        }

        // The broadcaster may go on another thread while the message thread ticks this.
        ~LockFreeUpdater() override    { detachFromUpdater(); }

        void timerCallback() override
        {
            if (dirty.exchange (false))
                owner.sendMessageInternal();

            if (dirty.load())
                return;

            // Stopped before the last look: a send from now on finds it stopped and wakes it.
            stop();
            std::atomic_thread_fence (std::memory_order_seq_cst);

            if (dirty.load())
                start();
        }

        LambdaBroadcaster& owner;
        std::atomic<bool> dirty { false };
    };

    /** The delivery of a broadcaster that copies its list: the copy holds a reference to each
        item, so that listeners may add and remove listeners (their own or others') while the
        walk goes on outside the lock.
    */
    void sendToCopiedListeners()
    {
        std::array<typename Entry::Ptr, (size_t) maxStackCopy> stackCopy;
        std::vector<typename Entry::Ptr> heapCopy;
        int numCopied = 0;

        {
            SpinReadWriteLock::ScopedTryReadLock sl (listenerLock);

            if (! sl.isHeld() && ! listenerLock.isWriteLockedByCurrentThread())
            {
                updater.triggerAsyncUpdate();
                return;
            }

            numCopied = listeners.size();

            if (numCopied > maxStackCopy)
                heapCopy.assign (listeners.begin(), listeners.end());
            else
                std::copy (listeners.begin(), listeners.end(), stackCopy.begin());
        }

        callListeners (numCopied > maxStackCopy ? heapCopy.data() : stackCopy.data(), numCopied);
    }

    /** Calls the items (raw or counted pointers) with the last value, or with every queued
        value in turn.
    */
    template <typename ItemPointer>
    void callListeners (const ItemPointer* items, int numItems)
    {
        if (queue != nullptr)
        {
            ValueTuple next;

            while (queue->pop (next))
                callListeners (items, numItems, next);
        }
        else
        {
            const auto values = lastValue.load();
            callListeners (items, numItems, values);
        }
    }

    template <typename ItemPointer>
    static void callListeners (const ItemPointer* items, int numItems, const ValueTuple& values)
    {
        for (int i = 0; i < numItems; ++i)
        {
            Entry* entry = &*items[i];

            if (entry->isValid())
                std::apply ([entry] (const Args&... a) { entry->call (a...); }, values);
        }
    }

    bool hasDanglingListeners()
    {
        SpinReadWriteLock::ScopedTryReadLock sl (listenerLock);

        // Without a look at the list, the next add, remove or delivery cleans up.
        if (! sl.isHeld() && ! listenerLock.isWriteLockedByCurrentThread())
            return false;

        for (auto* entry : listeners)
            if (! entry->isValid())
                return true;

        return false;
    }

    /** The arguments of the most recent message: a send on one thread and a delivery or a look
        on another would otherwise meet in a tuple half written, which for texts means memory
        already freed. The lock is held for the copy alone; a replaced value dies outside it.
    */
    class GuardedValue
    {
    public:
        void store (ValueTuple&& newValue)
        {
            {
                const juce::SpinLock::ScopedLockType sl (lock);
                std::swap (value, newValue);
            }
        }

        ValueTuple load() const
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            return value;
        }

    private:
        ValueTuple value {};
        mutable juce::SpinLock lock;
    };

    GuardedValue lastValue;
    Updater updater;
    std::unique_ptr<LockFreeUpdater> lockFreeUpdater;
    std::unique_ptr<LockfreeQueue<ValueTuple>> queue;
    SpinReadWriteLock listenerLock;
    juce::ReferenceCountedArray<Entry> listeners;
    std::atomic<int> numListeners { 0 };
    bool copyBeforeCall = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaBroadcaster)
};

} // namespace orvo
