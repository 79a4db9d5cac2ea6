#include "engine/foundation/valuetree/RecursivePropertyListener.h"

#include <optional>

namespace orvo::valuetree
{

RecursivePropertyListener::~RecursivePropertyListener()
{
    // A delivery in progress on the message thread still uses this object, so the destruction
    // waits for it; a callback that destroys its own listener leaves a delivery that finds it gone.
    stopDeliveries();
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
    // Owners reset their listeners before they free what the callback uses: a callback running
    // on the message thread is waited for, giving way as the destruction does.
    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());

    {
        // The tree lock comes first, as on the thread that changes the tree, which reads the
        // watched ids under it. A delivery reads under both, so it sees the listener either as
        // it was or reset.
        std::optional<SpinReadWriteLock::ScopedWriteLock> wl;

        if (treeLock != nullptr)
            wl.emplace (*treeLock);

        const juce::ScopedLock sl (pendingLock);
        ++delivery->generation;
        watchedRoot.removeListener (this);
        watchedRoot = {};
        pendingChanges.clear();
        watchedIds.clear();
        callback = {};
    }

    Base::reset();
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
    Callback f;

    deliverPending ([&]
    {
        juce::Array<PendingChange> changes;
        changes.swapWith (pendingChanges);
        f = callback;

        if (! f)
            changes.clear();

        return changes;
    },
    [&] (PendingChange& c) { f (c.tree, c.id); });
}

} // namespace orvo::valuetree
