#include "engine/foundation/valuetree/Base.h"

#include <optional>

namespace orvo::valuetree
{

/** The one message a listener posts again and again, as juce::AsyncUpdater does; it holds the
    delivery state, which outlives the listener.
*/
class Base::UpdateMessage  : public juce::MessageManager::MessageBase
{
public:
    explicit UpdateMessage (DeliveryState* s) : state (s) {}

    void messageCallback() override
    {
        if (state->updatePending.exchange (false))
            dispatch (*state);
    }

private:
    const DeliveryState::Ptr state;
};

Base::Base()
    : updateMessage (new UpdateMessage (delivery.get()))
{
    delivery->listener = this;
}

Base::~Base()
{
    // subclasses stop first; this covers those with no deliveries of their own to wait for
    stopDeliveries();
}

void Base::stopDeliveries()
{
    if (delivery->listener.load() == nullptr)
        return;

    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());
    delivery->listenerAlive = false;
    delivery->listener = nullptr;
    delivery->updatePending = false;
}

void Base::reset()
{
    // No wait for a delivery in progress: its callback may be waiting for this thread. It finds
    // the generation changed and delivers nothing more.
    {
        const juce::ScopedLock sl (pendingLock);
        ++delivery->generation;
    }

    cancelPendingUpdate();
}

void Base::triggerAsyncUpdate()
{
    if (! delivery->updatePending.exchange (true))
        if (! updateMessage->post())
            cancelPendingUpdate();
}

void Base::cancelPendingUpdate() noexcept
{
    delivery->updatePending = false;
}

void Base::handleUpdateNowIfNeeded()
{
    if (delivery->updatePending.exchange (false))
        dispatch (*delivery);
}

bool Base::isUpdatePending() const noexcept
{
    return delivery->updatePending.load();
}

void Base::dispatch (DeliveryState& state)
{
    const DeliveryState::Ptr keepAlive (&state);
    const juce::ScopedLock dl (state.lock);

    if (auto* l = state.listener.load(); l != nullptr && state.listenerAlive.load())
        l->handleAsyncUpdate();
}

void Base::swapWatchedTree (juce::ValueTree& watched, const juce::ValueTree& newTree)
{
    std::optional<SpinReadWriteLock::ScopedWriteLock> sl;

    if (treeLock != nullptr)
        sl.emplace (*treeLock);

    watched.removeListener (this);
    watched = newTree;
    watched.addListener (this);
}

Base::DeliveryReadLock::DeliveryReadLock (SpinReadWriteLock* l) noexcept
{
    if (l == nullptr || ! l->isEnabled() || l->isWriteLockedByCurrentThread())
    {
        readable = true;
        return;
    }

    if (l->tryEnterRead())
    {
        heldLock = l;
        readable = true;
    }
}

Base::DeliveryReadLock::~DeliveryReadLock() noexcept
{
    if (heldLock != nullptr)
        heldLock->exitRead();
}

Base::ScopedDeliveryWait::ScopedDeliveryWait (juce::CriticalSection& deliveryLock,
                                               const SpinReadWriteLock* treeLock) noexcept
    : lock (deliveryLock)
{
    if (treeLock == nullptr || ! treeLock->isWriteLockedByCurrentThread())
    {
        lock.enter();
        entered = true;
        return;
    }

    // The delivery only tries the read side, so it is never stuck reading while this thread
    // writes; its callback may wait for the lock, though.
    while (! (entered = lock.tryEnter()))
    {
        if (treeLock->getNumWaitingThreads() > 0)
            return;

        juce::Thread::yield();
    }
}

Base::ScopedDeliveryWait::~ScopedDeliveryWait() noexcept
{
    if (entered)
        lock.exit();
}

//==============================================================================
IterationProtector::IterationProtector (juce::ValueTree treeToProtect,
                                        std::shared_ptr<SpinReadWriteLock> lock)
{
    setTreeLock (std::move (lock));
    swapWatchedTree (tree, treeToProtect);
}

IterationProtector::~IterationProtector()
{
    swapWatchedTree (tree, {});
}

} // namespace orvo::valuetree
