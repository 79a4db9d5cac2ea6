/*
 * Keeps one overlay state with its text and carries it from the setting thread to weakly held
 * listeners on the message thread. Setting stores the pair and triggers an update, which reads the
 * pair only when it runs, so listeners get the latest values and not each one set. Resetting
 * silences an update still on its way. The state lock is always released before the listener lock
 * is taken.
 */
#include "engine/main_controller/services/OverlayMessageBroadcaster.h"

namespace orvo
{

namespace
{
    // Removal scans from the end; juce::Array shrinks its storage itself once less than half is used.
    template <typename ArrayType, typename ObjectType>
    void removeAllReferencesTo (ArrayType& list, ObjectType* object)
    {
        // Going down, a removal shifts only entries that were already checked.
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).get() == object)
                list.remove (i);
    }
}

//==============================================================================
OverlayMessageBroadcaster::Listener::~Listener()
{
    // Makes the remaining weak references read null, so a listener destroyed without being removed
    // is dropped at the next delivery.
    masterReference.clear();
}

OverlayMessageBroadcaster::OverlayMessageBroadcaster() = default;

OverlayMessageBroadcaster::~OverlayMessageBroadcaster()
{
    internalUpdater.cancelPendingUpdate();
}

//==============================================================================
void OverlayMessageBroadcaster::setOverlayMessage (int state, const juce::String& message)
{
    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        if (currentState == CriticalCustomErrorMessage)
            return;

        currentState = state;
        customMessage = message;
        stateWasReset = false;
    }

    // Triggered outside the spin lock, which should be held only briefly. If 12 with "A" and then
    // 13 with "B" are set before the message thread runs, listeners get one call with 13 and "B".
    internalUpdater.triggerAsyncUpdate();
}

void OverlayMessageBroadcaster::resetOverlayMessage (int stateThatWasHandled, const juce::String& messageThatWasHandled)
{
    const juce::SpinLock::ScopedLockType sl (stateLock);

    // A newer state or text set meanwhile has not been seen by the user yet.
    if (currentState != stateThatWasHandled || customMessage != messageThatWasHandled
         || currentState == CriticalCustomErrorMessage)
        return;

    // This value is also a real error, so only the flag below tells a reset from a missing
    // directory.
    currentState = AppDataDirectoryNotFound;
    customMessage = {};
    stateWasReset = true;
}

int OverlayMessageBroadcaster::getCurrentOverlayState() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return currentState;
}

juce::String OverlayMessageBroadcaster::getCurrentOverlayMessage() const
{
    const juce::SpinLock::ScopedLockType sl (stateLock);
    return customMessage;
}

juce::String OverlayMessageBroadcaster::getOverlayTextMessage (int state)
{
    switch (state)
    {
        case AppDataDirectoryNotFound:
            return "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)";

        case SamplesNotInstalled:
            return "This should never show :)";

        case SamplesNotFound:
            return juce::String ("The sample directory could not be located. ") + "\n" + "Click below to choose the sample folder.";

        case IllegalBufferSize:
            return "The audio buffer size should be a multiple of " + juce::String (8) + ". Please adjust your audio settings";

        default:
            return {};
    }
}

//==============================================================================
void OverlayMessageBroadcaster::addOverlayListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add (listener);
}

void OverlayMessageBroadcaster::removeOverlayListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    removeAllReferencesTo (listeners, listener);
}

void OverlayMessageBroadcaster::InternalAsyncUpdater::handleAsyncUpdate()
{
    owner.sendToListeners();
}

void OverlayMessageBroadcaster::sendToListeners()
{
    int state;
    juce::String message;

    {
        const juce::SpinLock::ScopedLockType sl (stateLock);

        // The initial state would read as a broken installation.
        if (stateWasReset)
            return;

        // Copied so that no listener is called under the state lock: a spin lock is not
        // re-entrant, and a listener that sets or reads the state would hang.
        state = currentState;
        message = customMessage;
    }

    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < listeners.size(); ++i)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->overlayMessageSent (state, message);
        }
        else
        {
            // The next entry moves into this index, so the step back keeps it from being skipped:
            // with A, null, B, removing index 1 puts B there, and the loop visits 1 again.
            listeners.remove (i);
            --i;
        }
    }
}

} // namespace orvo
