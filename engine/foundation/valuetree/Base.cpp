#include "engine/foundation/valuetree/Base.h"

#include <optional>

namespace orvo::valuetree
{

Base::~Base()
{
    const juce::ScopedLock sl (pendingLock);
    cancelPendingUpdate();
}

void Base::reset()
{
    ++delivery->generation;
    cancelPendingUpdate();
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
