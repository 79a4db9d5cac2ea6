#include "engine/foundation/valuetree/RecursivePropertyListener.h"

namespace orvo::valuetree
{

RecursivePropertyListener::~RecursivePropertyListener()
{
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
    }

    swapWatchedTree (watchedRoot, root);
}

void RecursivePropertyListener::reset()
{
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
    const juce::ScopedLock sl (pendingLock);

    juce::Array<PendingChange> changes;
    changes.swapWith (pendingChanges);

    auto f = callback;

    if (! f)
        return;

    for (auto& c : changes)
        f (c.tree, c.id);
}

} // namespace orvo::valuetree
