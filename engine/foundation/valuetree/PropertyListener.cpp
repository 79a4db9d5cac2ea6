#include "engine/foundation/valuetree/PropertyListener.h"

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
    tree.removeListener (this);
}

void PropertyListenerCore::reset()
{
    Base::reset();

    // a delivery in progress on the message thread reads the tree: it is let go after that
    const juce::ScopedLock sl (pendingLock);
    tree.removeListener (this);
    tree = {};
    pendingIds.clear();
    lastValues.clear();
    callback = {};
}

void PropertyListenerCore::attach (juce::ValueTree newTree, AsyncMode newMode, const Callback& f)
{
    tree.removeListener (this);

    {
        const juce::ScopedLock sl (pendingLock);
        pendingIds.clear();
        lastValues.clear();
        mode = newMode;
        callback = f;
    }

    tree = newTree;
    tree.addListener (this);
}

void PropertyListenerCore::sendNow (const juce::Array<juce::Identifier>& ids)
{
    auto f = callback;

    if (! f)
        return;

    for (const auto& id : ids)
        f (id, tree[id]);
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
    const juce::ScopedLock sl (pendingLock);

    // Changes made by the callback itself stay pending for the next update.
    juce::Array<juce::Identifier> ids;
    ids.swapWith (pendingIds);

    sendNow (ids);
}

//==============================================================================
void PropertyListener::setCallback (juce::ValueTree newTree, juce::Array<juce::Identifier> ids,
                                    AsyncMode newMode, const Callback& f)
{
    watchedIds = std::move (ids);
    attach (newTree, newMode, f);

    switch (mode)
    {
        case AsyncMode::Synchronously:
            sendNow (watchedIds.isEmpty() ? getPropertyNames (tree) : watchedIds);
            break;

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pendingIds.clear();

            for (const auto& id : getPropertyNames (tree))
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
void AnyPropertyListener::setCallback (juce::ValueTree newTree, AsyncMode newMode,
                                       const Callback& f, bool sendInitialMessage)
{
    attach (newTree, newMode, f);

    if (sendInitialMessage)
        sendNow (getPropertyNames (tree));
}

bool AnyPropertyListener::isSameKind (Base* other) const
{
    return dynamic_cast<AnyPropertyListener*> (other) != nullptr;
}

} // namespace orvo::valuetree
