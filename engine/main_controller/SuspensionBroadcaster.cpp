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

void SuspensionBroadcaster::addSuspensionListenerAndGetState (Listener* l, std::atomic<bool>& currentState)
{
    const juce::ScopedLock sl (lock);
    currentState = suspended.load();

    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void SuspensionBroadcaster::removeSuspensionListener (Listener* l)
{
    const juce::ScopedLock sl (lock);
    const auto index = listeners.indexOf (l);

    if (index < 0)
        return;

    listeners.remove (index);

    // Removed during a send on this thread: every walk in progress, the outer ones of nested
    // sends too, moves with the list past one it has not reached yet, so that nobody is called
    // twice or skipped.
    for (auto* w = innermostWalk; w != nullptr; w = w->outer)
        if (index < w->position)
            --(w->position);
}

void SuspensionBroadcaster::sendSuspendStateChange (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (lock);

    if (suspended.exchange (shouldBeSuspended) == shouldBeSuspended)
        return;

    // From the back; removals during the walk move the position (see removeSuspensionListener),
    // and a state sent from a listener's call walks on its own position.
    Walk walk { listeners.size(), innermostWalk };
    innermostWalk = &walk;

    while (--walk.position >= 0)
        if (walk.position < listeners.size())
            listeners.getUnchecked (walk.position)->suspendStateChanged (shouldBeSuspended);

    innermostWalk = walk.outer;
}

int SuspensionBroadcaster::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    return listeners.size();
}

} // namespace orvo
