/*
 * Adding or removing a listener changes two lists under one lock: this class's own, used by
 * synchronous and asynchronous sends, and the base class's, used by pooled ones. An asynchronous
 * trigger ends in sendSynchronousChangeMessage() on the message thread, which walks the own list
 * and drops entries whose listener is gone.
 */
#include "engine/foundation/notification/SafeChangeBroadcaster.h"

namespace orvo
{

SafeChangeListener::~SafeChangeListener()
{
    masterReference.clear();
}

void SafeChangeListener::handlePooledMessage (PooledUIUpdater::Broadcaster* b)
{
    changeListenerCallback (dynamic_cast<SafeChangeBroadcaster*> (b));
}

//==============================================================================
SafeChangeBroadcaster::SafeChangeBroadcaster (const juce::String& n)
    : broadcasterName (n),
      asyncBroadcaster (*this)
{
}

SafeChangeBroadcaster::~SafeChangeBroadcaster()
{
    // The async updater refers back to this object by plain reference, so its pending call is
    // cancelled before anything is taken down.
    asyncBroadcaster.cancelPendingUpdate();
    masterReference.clear();

    const juce::ScopedLock sl (listenerLock);
    changeListeners.clear();
}

void SafeChangeBroadcaster::addChangeListener (SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl (listenerLock);

        bool isListed = false;

        for (auto& existing : changeListeners)
            isListed = isListed || existing.get() == listener;

        if (! isListed)
            changeListeners.add (listener);

        // Under the same lock: a script object joins and leaves from its script thread
        // while views do so on the message thread.
        addPooledChangeListener (listener);
    }
}

void SafeChangeBroadcaster::removeChangeListener (SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl (listenerLock);

        // Runs backwards, so a removal shifts only entries that were already checked.
        for (int i = changeListeners.size(); --i >= 0;)
            if (changeListeners.getReference (i).get() == listener)
                changeListeners.remove (i);

        removePooledChangeListener (listener);
    }
}

void SafeChangeBroadcaster::removeAllChangeListeners()
{
    asyncBroadcaster.cancelPendingUpdate();

    const juce::ScopedLock sl (listenerLock);
    changeListeners.clearQuick();
    changeListeners.minimiseStorageOverheads();
}

void SafeChangeBroadcaster::triggerAsyncChangeMessage (const juce::String&)
{
    asyncBroadcaster.triggerAsyncUpdate();
}

void SafeChangeBroadcaster::sendSynchronousChangeMessage()
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // Comes back into this method through handleAsyncUpdate() on the message thread, where the
        // check above passes.
        asyncBroadcaster.triggerAsyncUpdate();
        return;
    }

    // Recursive: a callback on this thread may add or remove listeners.
    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < changeListeners.size();)
    {
        if (auto* l = changeListeners.getReference (i).get())
        {
            l->changeListenerCallback (this);
            ++i;
        }
        else
        {
            // The index stays put because the next entry slides into it: with three entries and
            // the one at 1 dead, the one at 2 moves to 1 and is visited next.
            changeListeners.remove (i);
        }
    }
}

} // namespace orvo
