#include "engine/main_controller/SuspensionBroadcaster.h"

#include <utility>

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
    const auto index = listeners.indexOf (l);

    if (index < 0)
        return;

    listeners.remove (index);

    // A listener of the call in progress on this thread removed one not yet called: the walk
    // moves with the list, so that nobody is called twice or skipped.
    if (sendPosition != nullptr && index < *sendPosition)
        --(*sendPosition);
}

void SuspensionBroadcaster::sendSuspendStateChange (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (lock);

    if (suspended.exchange (shouldBeSuspended) == shouldBeSuspended)
        return;

    // From the back; removals during the walk move the position (see removeSuspensionListener),
    // and a state sent from a listener's call walks on its own position.
    int position = listeners.size();
    auto* const outerPosition = std::exchange (sendPosition, &position);

    while (--position >= 0)
        if (position < listeners.size())
            listeners.getUnchecked (position)->suspendStateChanged (shouldBeSuspended);

    sendPosition = outerPosition;
}

int SuspensionBroadcaster::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    return listeners.size();
}

} // namespace orvo
