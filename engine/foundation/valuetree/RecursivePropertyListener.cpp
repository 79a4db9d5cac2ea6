#include "engine/foundation/valuetree/RecursivePropertyListener.h"

namespace orvo::valuetree
{

RecursivePropertyListener::~RecursivePropertyListener()
{
    // A delivery in progress on the message thread still uses this object, so the destruction
    // waits for it; a callback that destroys its own listener leaves a delivery that finds it gone.
    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());
    delivery->listenerAlive = false;
    swapWatchedTree (watchedRoot, {});
}

void RecursivePropertyListener::setCallback (juce::ValueTree root, juce::Array<juce::Identifier> ids,
                                             AsyncMode newMode, const Callback& f)
{
    swapWatchedTree (watchedRoot, {});

    {
        const juce::ScopedLock sl (pendingLock);
        pendingChanges.clear();
        watchedIds = std::move (ids);
        mode = newMode;
        callback = f;
        ++delivery->generation;
    }

    swapWatchedTree (watchedRoot, root);
}

void RecursivePropertyListener::reset()
{
    // a delivery in progress on the message thread ends before the callback goes
    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());

    Base::reset();
    swapWatchedTree (watchedRoot, {});

    const juce::ScopedLock sl (pendingLock);
    pendingChanges.clear();
    watchedIds.clear();
    callback = {};
}

void RecursivePropertyListener::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (! watchedIds.contains (id))
        return;

    if (mode == AsyncMode::Synchronously)
    {
        if (callback)
            callback (t, id);

        return;
    }

    const juce::ScopedLock sl (pendingLock);

    // There is no single marker that could stand for changes in many trees, so the coalesced
    // form reports each changed pair once instead of dropping the changes.
    if (mode == AsyncMode::Coalesced)
        pendingChanges.addIfNotAlreadyThere ({ t, id });
    else
        pendingChanges.add ({ t, id });

    triggerAsyncUpdate();
}

void RecursivePropertyListener::handleAsyncUpdate()
{
    // As the other listeners: the callback runs without the pending lock, which a writer that
    // holds the tree lock takes to queue its change, and a reset elsewhere waits for the
    // delivery lock instead.
    const DeliveryState::Ptr state (delivery);
    const juce::ScopedLock dl (state->lock);

    // destroyed on another thread while this delivery waited for it
    if (! state->listenerAlive.load())
        return;

    juce::Array<PendingChange> changes;
    Callback f;
    uint32_t generation = 0;

    {
        // the trees are still being written by a long edit: the changes come back later
        const DeliveryReadLock rl (treeLock.get());

        if (! rl.canRead())
        {
            triggerAsyncUpdate();
            return;
        }

        const juce::ScopedLock sl (pendingLock);
        changes.swapWith (pendingChanges);
        f = callback;
        generation = state->generation.load();
    }

    if (! f)
        return;

    for (auto& c : changes)
    {
        // the callback may have reset or destroyed the listener: only the state is left to read
        if (! state->mayDeliver (generation))
            return;

        f (c.tree, c.id);
    }
}

} // namespace orvo::valuetree
