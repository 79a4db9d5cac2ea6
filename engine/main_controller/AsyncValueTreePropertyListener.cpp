#include "engine/main_controller/AsyncValueTreePropertyListener.h"

namespace orvo
{

AsyncValueTreePropertyListener::AsyncValueTreePropertyListener (juce::ValueTree stateToListenTo,
                                                                juce::WeakReference<UpdateDispatcher> dispatcherToUse)
    : state (stateToListenTo),
      dispatcher (dispatcherToUse),
      asyncHandler (*this, dispatcherToUse.get())
{
    pendingChanges.ensureStorageAllocated (pendingCapacity);
    state.addListener (this);
}

AsyncValueTreePropertyListener::~AsyncValueTreePropertyListener()
{
    state.removeListener (this);
}

void AsyncValueTreePropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    {
        const juce::ScopedLock sl (pendingLock);
        pendingChanges.addIfNotAlreadyThere ({ tree, property });
    }

    asyncHandler.triggerAsyncUpdate();
}

void AsyncValueTreePropertyListener::handlePendingChanges()
{
    for (;;)
    {
        PendingChange next;

        {
            const juce::ScopedLock sl (pendingLock);

            if (pendingChanges.isEmpty())
                return;

            next = pendingChanges.removeAndReturn (0);
        }

        asyncValueTreePropertyChanged (next.first, next.second);
    }
}

} // namespace orvo
