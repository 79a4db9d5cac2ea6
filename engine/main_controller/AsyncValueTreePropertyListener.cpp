/*
 * Property changes are queued as pairs of tree and property, parent changes as a single flag, both
 * guarded by pendingLock. The collecting methods store a change first and trigger the async
 * handler afterwards, whose callback drains both in handlePendingChanges(). A parent change that
 * arrives on the message thread skips the queue and is told at once.
 */
#include "engine/main_controller/AsyncValueTreePropertyListener.h"

namespace orvo
{

AsyncValueTreePropertyListener::AsyncValueTreePropertyListener (juce::ValueTree stateToListenTo,
                                                                juce::WeakReference<UpdateDispatcher> dispatcherToUse,
                                                                std::shared_ptr<SpinReadWriteLock> treeLockToUse)
    : state (stateToListenTo),
      treeLock (std::move (treeLockToUse)),
      dispatcher (dispatcherToUse),
      asyncHandler (*this, dispatcherToUse.get())
{
    pendingChanges.ensureStorageAllocated (pendingCapacity);

    if (treeLock != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (*treeLock);
        state.addListener (&treeListener);
    }
    else
    {
        state.addListener (&treeListener);
    }
}

AsyncValueTreePropertyListener::~AsyncValueTreePropertyListener()
{
    if (treeLock != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (*treeLock);
        state.removeListener (&treeListener);
    }
    else
    {
        state.removeListener (&treeListener);
    }
}

void AsyncValueTreePropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    collectChange (tree, property);
}

void AsyncValueTreePropertyListener::collectChange (juce::ValueTree& tree, const juce::Identifier& property)
{
    {
        const juce::ScopedLock sl (pendingLock);
        // Only the pair is kept, not the value: setting one property to 1, 2 and 3 before the
        // delivery leaves one entry, and the handler then finds 3 in the tree.
        pendingChanges.addIfNotAlreadyThere ({ tree, property });
    }

    asyncHandler.triggerAsyncUpdate();
}

bool AsyncValueTreePropertyListener::isOnMessageThread()
{
    // Without a message manager the answer is false, so a parent change is then queued rather than
    // told directly.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void AsyncValueTreePropertyListener::collectParentChange (juce::ValueTree& tree)
{
    if (isOnMessageThread())
    {
        valueTreeParentChanged (tree);
        return;
    }

    {
        const juce::ScopedLock sl (pendingLock);
        parentChangePending = true;
    }

    asyncHandler.triggerAsyncUpdate();
}

void AsyncValueTreePropertyListener::handlePendingChanges()
{
    for (;;)
    {
        PendingChange next;
        bool parentChanged = false;

        {
            const juce::ScopedLock sl (pendingLock);
            // Reads and resets the flag in one locked step, so a parent change arriving during the
            // callback sets it anew instead of being lost.
            std::swap (parentChanged, parentChangePending);
        }

        if (parentChanged)
            valueTreeParentChanged (state);

        {
            const juce::ScopedLock sl (pendingLock);

            if (pendingChanges.isEmpty())
                return;

            next = pendingChanges.removeAndReturn (0);
        }

        asyncValueTreePropertyChanged (next.first, next.second);
    }
}

} // namespace orvo
