#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"

namespace lattix
{

/** One attempt at the read side of a network's tree lock for editor code on the message
    thread, which must not spin while a script holds the write side through a long edit: when
    canRead() is false the caller keeps what it shows and comes back later, as the value-tree
    listeners' deliveries do. Without a lock, on a disabled one and on the thread that writes,
    the tree can be read at once.
*/
class TreeReadAttempt
{
public:
    explicit TreeReadAttempt (orvo::SpinReadWriteLock* l) noexcept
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

    ~TreeReadAttempt() noexcept
    {
        if (heldLock != nullptr)
            heldLock->exitRead();
    }

    bool canRead() const noexcept    { return readable; }

private:
    orvo::SpinReadWriteLock* heldLock = nullptr;
    bool readable = false;

    JUCE_DECLARE_NON_COPYABLE (TreeReadAttempt)
};

} // namespace lattix
