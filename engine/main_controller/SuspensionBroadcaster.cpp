#include "engine/main_controller/SuspensionBroadcaster.h"

namespace orvo
{

void SuspensionBroadcaster::addSuspensionListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (l);
}

void SuspensionBroadcaster::removeSuspensionListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (l);
}

void SuspensionBroadcaster::sendSuspendStateChange (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (lock);

    if (suspended.exchange (shouldBeSuspended) == shouldBeSuspended)
        return;

    // from the back, so that a listener that leaves in its call skips no other
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->suspendStateChanged (shouldBeSuspended);
}

int SuspensionBroadcaster::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    return listeners.size();
}

} // namespace orvo
