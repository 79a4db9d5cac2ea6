/*
 * Collapses a stream of value-tree changes into a single pending kind and hands it to
 * anythingChanged(). The tree callbacks feed registerChange(), which keeps the highest-ranked kind
 * and schedules delivery according to the mode. Directly, by posted update or by timer, each route
 * ends in deliver(), which empties the marker.
 */
#include "engine/foundation/valuetree/AnyListener.h"

namespace orvo::valuetree
{

AnyListener::AnyListener (AsyncMode deliveryMode)
{
    mode = deliveryMode;
}

AnyListener::~AnyListener()
{
    // Comes first because an update being dispatched still uses this object's members.
    stopDeliveries();
    stopTimer();
    swapWatchedTree (watchedTree, {});
}

void AnyListener::setRootTree (juce::ValueTree tree)
{
    swapWatchedTree (watchedTree, tree);

    CallbackType current;

    {
        const juce::ScopedLock sl (pendingLock);
        current = pendingType;
    }

    // Runs at once on the calling thread whatever the mode, with Nothing when no change is
    // pending.
    anythingChanged (current);
}

void AnyListener::setMillisecondsBetweenUpdates (int milliseconds)
{
    if (milliseconds > 0)
    {
        mode = AsyncMode::Coalesced;
        millisecondsBetweenUpdates = milliseconds;
    }
    else
    {
        mode = AsyncMode::Asynchronously;
    }
}

void AnyListener::setForwardCallback (CallbackType type, bool shouldForward)
{
    if (juce::isPositiveAndBelow ((int) type, (int) numCallbackTypes))
        forwardSwitches[type] = shouldForward;
}

void AnyListener::setPropertyCondition (const PropertyCondition& condition)
{
    propertyCondition = condition;
}

void AnyListener::reset()
{
    Base::reset();
    stopTimer();
    swapWatchedTree (watchedTree, {});

    const juce::ScopedLock sl (pendingLock);
    // A leftover kind would make registerChange() drop later changes of equal or lower rank with
    // no delivery scheduled to clear it.
    pendingType = Nothing;
}

void AnyListener::registerChange (CallbackType type)
{
    if (! forwardSwitches[type])
        return;

    {
        const juce::ScopedLock sl (pendingLock);

        // An equal or lower kind neither replaces the marker nor schedules again, since a delivery
        // is already due.
        if (type <= pendingType)
            return;

        pendingType = type;
    }

    switch (mode)
    {
        case AsyncMode::Synchronously:     deliver(); break;
        // Restarts the countdown: with 500 ms, a PropertyChange at 0 and a ChildAdded at 300 give
        // one ChildAdded report at about 800.
        case AsyncMode::Coalesced:         startTimer (millisecondsBetweenUpdates); break;
        case AsyncMode::Asynchronously:    triggerAsyncUpdate(); break;
    }
}

void AnyListener::deliver()
{
    CallbackType type;

    {
        // Cleared before the report, so that changes made while it runs are reported later.
        const juce::ScopedLock sl (pendingLock);
        type = pendingType;
        pendingType = Nothing;
    }

    anythingChanged (type);
}

void AnyListener::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (forwardSwitches[PropertyChange] && (! propertyCondition || propertyCondition (t, id)))
        registerChange (PropertyChange);
}

void AnyListener::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)            { registerChange (ChildAdded); }
void AnyListener::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)     { registerChange (ChildDeleted); }
void AnyListener::valueTreeChildOrderChanged (juce::ValueTree&, int, int)             { registerChange (ChildOrderChanged); }
void AnyListener::valueTreeParentChanged (juce::ValueTree&)                           { registerChange (ParentChanged); }

void AnyListener::handleAsyncUpdate()
{
    deliver();
}

void AnyListener::timerCallback()
{
    // JUCE timers repeat, so this makes it one-shot; stopping before delivery lets a change made
    // in the callback start it again.
    stopTimer();
    deliver();
}

} // namespace orvo::valuetree
