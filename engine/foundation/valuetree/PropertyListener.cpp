#include "engine/foundation/valuetree/PropertyListener.h"

#include <optional>

namespace orvo::valuetree
{

namespace
{
    juce::Array<juce::Identifier> getPropertyNames (const juce::ValueTree& t)
    {
        juce::Array<juce::Identifier> names;

        for (int i = 0; i < t.getNumProperties(); ++i)
            names.add (t.getPropertyName (i));

        return names;
    }
}

const juce::Identifier PropertyListenerCore::coalescedMarker ("Coallescated");

PropertyListenerCore::~PropertyListenerCore()
{
    // A delivery in progress on the message thread still uses this object, so the destruction
    // waits for it; a callback that destroys its own listener leaves a delivery that finds it gone.
    stopDeliveries();
    swapWatchedTree (tree, {});
}

void PropertyListenerCore::reset()
{
    // Owners reset their listeners before they free what the callback uses: a callback running
    // on the message thread is waited for, giving way as the destruction does.
    const ScopedDeliveryWait dw (delivery->lock, treeLock.get());

    {
        // The tree lock comes first, as on the thread that changes the tree. A delivery reads
        // under both, so it sees the listener either as it was or reset.
        std::optional<SpinReadWriteLock::ScopedWriteLock> wl;

        if (treeLock != nullptr)
            wl.emplace (*treeLock);

        const juce::ScopedLock sl (pendingLock);
        ++delivery->generation;
        tree.removeListener (this);
        tree = {};
        pendingIds.clear();
        lastValues.clear();
        callback = {};
    }

    Base::reset();
}

void PropertyListenerCore::attach (juce::ValueTree newTree, AsyncMode newMode, const Callback& f)
{
    swapWatchedTree (tree, {});

    {
        const juce::ScopedLock sl (pendingLock);
        pendingIds.clear();
        lastValues.clear();
        mode = newMode;
        callback = f;
        ++delivery->generation;
    }

    swapWatchedTree (tree, newTree);
}

juce::Array<juce::var> PropertyListenerCore::readValues (const juce::Array<juce::Identifier>& ids) const
{
    // another thread may store while the values are read; callbacks run after it is let go
    std::optional<SpinReadWriteLock::ScopedReadLock> sl;

    if (treeLock != nullptr)
        sl.emplace (*treeLock);

    juce::Array<juce::var> values;

    for (const auto& id : ids)
        values.add (tree[id]);

    return values;
}

juce::Array<juce::Identifier> PropertyListenerCore::readPropertyNames() const
{
    std::optional<SpinReadWriteLock::ScopedReadLock> sl;

    if (treeLock != nullptr)
        sl.emplace (*treeLock);

    return getPropertyNames (tree);
}

void PropertyListenerCore::sendNow (const juce::Array<juce::Identifier>& ids)
{
    sendValues (callback, ids, readValues (ids));
}

void PropertyListenerCore::sendValues (const Callback& f, const juce::Array<juce::Identifier>& ids,
                                       const juce::Array<juce::var>& values)
{
    if (! f)
        return;

    for (int i = 0; i < ids.size(); ++i)
        f (ids.getReference (i), values.getReference (i));
}

bool PropertyListenerCore::isRepeatedValue (const juce::Identifier& id)
{
    if (! tree.hasProperty (id))
    {
        lastValues.remove (id);
        return false;
    }

    const auto& value = tree[id];

    if (auto* last = lastValues.getVarPointer (id); last != nullptr && *last == value)
        return true;

    lastValues.set (id, value);
    return false;
}

void PropertyListenerCore::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // JUCE also reports the changes of descendants.
    if (t != tree || ! isWatched (id))
        return;

    {
        const juce::ScopedLock sl (pendingLock);

        if (isRepeatedValue (id))
            return;
    }

    if (auto* target = forwardTarget.get(); target != nullptr && isSameKind (target))
        target->valueTreePropertyChanged (t, id);

    switch (mode)
    {
        case AsyncMode::Synchronously:
            if (callback)
                callback (id, t[id]);
            break;

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pendingIds.addIfNotAlreadyThere (id);
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl (pendingLock);
            pendingIds.addIfNotAlreadyThere (coalescedMarker);
            triggerAsyncUpdate();
            break;
        }
    }
}

void PropertyListenerCore::handleAsyncUpdate()
{
    // The values are read with the ids, under the tree lock, and handed over with them.
    struct Change { juce::Identifier id; juce::var value; };
    Callback f;

    deliverPending ([&]
    {
        juce::Array<Change> changes;
        juce::Array<juce::Identifier> ids;

        // Changes made by the callback itself stay pending for the next update.
        ids.swapWith (pendingIds);
        f = callback;

        if (f)
            for (const auto& id : ids)
                changes.add ({ id, tree[id] });

        return changes;
    },
    [&] (const Change& c) { f (c.id, c.value); });
}

//==============================================================================
PropertyListener::~PropertyListener()
{
    stopDeliveries();
}

void PropertyListener::setCallback (juce::ValueTree newTree, juce::Array<juce::Identifier> ids,
                                    AsyncMode newMode, const Callback& f)
{
    watchedIds = std::move (ids);
    attach (newTree, newMode, f);

    switch (mode)
    {
        case AsyncMode::Synchronously:
            sendNow (watchedIds.isEmpty() ? readPropertyNames() : watchedIds);
            break;

        case AsyncMode::Asynchronously:
        {
            const auto names = readPropertyNames();
            const juce::ScopedLock sl (pendingLock);
            pendingIds.clear();

            for (const auto& id : names)
                if (isWatched (id))
                    pendingIds.add (id);

            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coalesced:
        {
            const juce::ScopedLock sl (pendingLock);
            pendingIds.clearQuick();
            pendingIds.add (coalescedMarker);
            triggerAsyncUpdate();
            break;
        }
    }
}

void PropertyListener::reset()
{
    PropertyListenerCore::reset();
    watchedIds.clear();
}

bool PropertyListener::isWatched (const juce::Identifier& id) const
{
    return watchedIds.isEmpty() || watchedIds.contains (id);
}

bool PropertyListener::isSameKind (Base* other) const
{
    return dynamic_cast<PropertyListener*> (other) != nullptr;
}

//==============================================================================
AnyPropertyListener::~AnyPropertyListener()
{
    stopDeliveries();
}

void AnyPropertyListener::setCallback (juce::ValueTree newTree, AsyncMode newMode,
                                       const Callback& f, bool sendInitialMessage)
{
    attach (newTree, newMode, f);

    if (sendInitialMessage)
        sendNow (readPropertyNames());
}

bool AnyPropertyListener::isSameKind (Base* other) const
{
    return dynamic_cast<AnyPropertyListener*> (other) != nullptr;
}

} // namespace orvo::valuetree
