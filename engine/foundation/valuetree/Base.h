#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <atomic>
#include <memory>

namespace orvo::valuetree
{

/** How a listener object delivers the changes it watches. */
enum class AsyncMode : int
{
    Synchronously = 1,  ///< inside JUCE's listener call, on the thread that changed the tree
    Asynchronously = 2, ///< queued and delivered on the message thread
    Coalesced = 3       ///< collapsed into one pending marker and delivered once, asynchronously
};

//==============================================================================
/** The common base of the value-tree listener objects that components, nodes and modules hold
    as members.

    Each subclass watches one tree, filters the changes it cares about and calls a function at
    once or later on the message thread. The base holds the delivery mode, the lock that guards
    the pending changes of the subclasses and an optional forward target, another listener
    object of the same kind that is handed every property change this one accepts.

    Its asynchronous updates work as juce::AsyncUpdater's, except that the posted message holds
    the delivery state rather than the listener: a listener destroyed on another thread while
    its update is being dispatched is never reached by it.
*/
class Base  : public juce::ValueTree::Listener
{
public:
    Base();
    ~Base() override;

    //==============================================================================
    /** Posts one update to the message thread, unless one is pending already. */
    void triggerAsyncUpdate();

    /** Drops the pending update; one already running is not stopped. */
    void cancelPendingUpdate() noexcept;

    /** Delivers the pending update now, on this thread, if there is one. */
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept;

    /** Called on the message thread with the delivery lock held; see deliverPending(). */
    virtual void handleAsyncUpdate() = 0;

    //==============================================================================

    /** Cancels the pending update; subclasses also leave their tree, drop their pending
        changes and clear their callback, after waiting for a callback running on the message
        thread (see ScopedDeliveryWait), so that an owner may free what the callback uses.
    */
    virtual void reset();

    /** Sets the listener object that receives the property changes this one accepts;
        it must be of the same kind to be used. Null clears it.
    */
    void setForwardTarget (Base* target)        { forwardTarget = target; }

    AsyncMode getMode() const noexcept          { return mode; }

    /** The lock that guards the listener lists of the watched tree when another thread changes
        it: joining and leaving (and letting go of the tree handle) happen under its write side,
        and the values passed to the callback on the message thread are read under its read side.
        Set it before the callback; null (the default) joins and reads without a lock.
    */
    void setTreeLock (std::shared_ptr<SpinReadWriteLock> lock)     { treeLock = std::move (lock); }

protected:
    /** Leaves the tree held in watched, lets go of it, then holds and joins newTree, all under
        the write side of the tree lock when one is set.
    */
    void swapWatchedTree (juce::ValueTree& watched, const juce::ValueTree& newTree);

    /** The read side of the tree lock for a delivery on the message thread, taken only when it
        can be had at once. While another thread holds the write side (a long edit) the delivery
        comes back later instead of holding the message thread, and a reset on that thread never
        waits for a delivery that waits for it. Without a lock, on a disabled one and on the
        thread that writes, the tree can be read at once.
    */
    class DeliveryReadLock
    {
    public:
        explicit DeliveryReadLock (SpinReadWriteLock* l) noexcept;
        ~DeliveryReadLock() noexcept;

        bool canRead() const noexcept    { return readable; }

    private:
        SpinReadWriteLock* heldLock = nullptr;
        bool readable = false;

        JUCE_DECLARE_NON_COPYABLE (DeliveryReadLock)
    };

    /** Waits for a delivery in progress on the message thread to end and keeps the next one out
        for its scope, before the destruction of the listener. A thread that holds the
        write side of the tree lock stops waiting once another thread waits for the lock: the
        callback may be that thread, waiting for this one. A delivery that has not read yet then finds
        nothing to report; a callback already running ends on its own.
    */
    class ScopedDeliveryWait
    {
    public:
        ScopedDeliveryWait (juce::CriticalSection& deliveryLock, const SpinReadWriteLock* treeLock) noexcept;
        ~ScopedDeliveryWait() noexcept;

    private:
        juce::CriticalSection& lock;
        bool entered = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedDeliveryWait)
    };

    /** What a delivery on the message thread shares with its listener. The delivery holds a
        reference and touches nothing else once a callback has run, so that a callback may
        destroy its own listener (a component that rebuilds itself on a change).
    */
    struct DeliveryState  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<DeliveryState>;

        /** Held by a delivery; the destruction waits for it. */
        juce::CriticalSection lock;

        /** The listener a posted update reaches; cleared by its destruction under the lock. */
        std::atomic<Base*> listener { nullptr };

        /** Set while an update is posted and not yet begun. */
        std::atomic<bool> updatePending { false };

        /** Counts the resets and new callbacks: a delivery that finds it changed after a
            callback (the callback reset its own listener) reports nothing more.
        */
        std::atomic<uint32_t> generation { 0 };

        /** Cleared by the destruction of the listener, under the lock when it can be had. */
        std::atomic<bool> listenerAlive { true };

        /** Whether a delivery that began with this generation may go on. */
        bool mayDeliver (uint32_t startGeneration) const noexcept
        {
            return listenerAlive.load() && generation.load() == startGeneration;
        }
    };

    /** Marks the delivery state dead under its lock, waiting for a delivery in progress (see
        ScopedDeliveryWait); the first thing a subclass's destructor does.
    */
    void stopDeliveries();

    /** The frame every asynchronous delivery shares. Under the read side of the tree lock (or,
        when a long edit holds the write side, by posting itself again) and the pending lock,
        collect() swaps the pending changes out and returns the calls to make; send() then makes
        each of them with no lock of the listener held, for as long as no reset or new callback
        (from the callback itself or from another thread) and no destruction intervened.
        Neither may touch the listener once a call has been made: the callback may destroy it.
    */
    template <typename Collect, typename Send>
    void deliverPending (Collect&& collect, Send&& send)
    {
        const DeliveryState::Ptr state (delivery);
        decltype (collect()) calls;
        uint32_t generation = 0;

        {
            const DeliveryReadLock rl (treeLock.get());

            if (! rl.canRead())
            {
                triggerAsyncUpdate();
                return;
            }

            const juce::ScopedLock sl (pendingLock);
            generation = state->generation.load();
            calls = collect();
        }

        for (auto& c : calls)
        {
            if (! state->mayDeliver (generation))
                return;

            send (c);
        }
    }

    const DeliveryState::Ptr delivery { new DeliveryState() };

    std::shared_ptr<SpinReadWriteLock> treeLock;
    juce::WeakReference<Base> forwardTarget;
    juce::CriticalSection pendingLock;
    AsyncMode mode = AsyncMode::Synchronously;

private:
    class UpdateMessage;

    /** Runs a posted update: the listener is looked up under the delivery lock, so that a
        destruction on another thread either comes first (and nothing is reached) or waits.
    */
    static void dispatch (DeliveryState& state);

    juce::MessageManager::MessageBase::Ptr updateMessage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Base)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Base)
};

//==============================================================================
/** A listener without behaviour of its own that a ChildListener attaches to the parent while
    it reports the existing children.
*/
class IterationProtector  : public Base
{
public:
    /** Joins the tree under the write side of the lock, when there is one. */
    explicit IterationProtector (juce::ValueTree treeToProtect,
                                 std::shared_ptr<SpinReadWriteLock> lock = nullptr);
    ~IterationProtector() override;

    void handleAsyncUpdate() override {}

private:
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IterationProtector)
};

} // namespace orvo::valuetree
