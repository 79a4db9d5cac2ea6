#include "engine/modules/raw/SuspendableAsyncUpdater.h"

#include "engine/main_controller/MainController.h"

namespace raw
{

SuspendableAsyncUpdater::SuspendableAsyncUpdater (orvo::MainController* mc)
    : ControlledObject (mc)
{
    if (mc != nullptr)
    {
        setHandler (mc->getGlobalUIUpdater());
        suspensionBroadcaster = &mc->getSuspensionBroadcaster();
    }

    addChangeListener (this);

    // The first weak reference allocates: made here, the audio thread's first trigger, which
    // queues one, takes no heap memory (and no two threads race to make it).
    juce::WeakReference<orvo::PooledUIUpdater::Broadcaster> createMaster (static_cast<orvo::PooledUIUpdater::Broadcaster*> (this));
    juce::ignoreUnused (createMaster);

    // Joined and read in one step: a resume between the two would leave the triggers held.
    if (suspensionBroadcaster != nullptr)
        suspensionBroadcaster->addSuspensionListenerAndGetState (this, suspended);
}

SuspendableAsyncUpdater::~SuspendableAsyncUpdater()
{
    if (suspensionBroadcaster != nullptr)
        suspensionBroadcaster->removeSuspensionListener (this);

    removeChangeListener (this);
}

void SuspendableAsyncUpdater::triggerAsyncUpdate()
{
    if (suspended.load())
    {
        pendingWhileSuspended = true;

        // the refresh may have resumed meanwhile: then one of the two sides posts it
        if (suspended.load() || ! pendingWhileSuspended.exchange (false))
            return;
    }

    postUpdate();
}

void SuspendableAsyncUpdater::suspendStateChanged (bool isSuspended)
{
    suspended = isSuspended;

    if (! isSuspended && pendingWhileSuspended.exchange (false))
        postUpdate();
}

void SuspendableAsyncUpdater::postUpdate()
{
    if (isHandlerInitialised())
        sendPooledChangeMessage();
    else
        triggerAsyncChangeMessage();
}

} // namespace raw
