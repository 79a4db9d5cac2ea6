#include "engine/modules/raw/SuspendableAsyncUpdater.h"

#include "engine/main_controller/MainController.h"

namespace raw
{

SuspendableAsyncUpdater::SuspendableAsyncUpdater (orvo::MainController* mc)
    : ControlledObject (mc),
      messenger (std::make_unique<Messenger> (*this))
{
    if (mc != nullptr)
    {
        messenger->setHandler (mc->getGlobalUIUpdater());
        suspensionBroadcaster = &mc->getSuspensionBroadcaster();
    }

    messenger->addChangeListener (messenger.get());

    // The first weak reference allocates: made here, the audio thread's first trigger, which
    // queues one, takes no heap memory (and no two threads race to make it).
    juce::WeakReference<orvo::PooledUIUpdater::Broadcaster> createMaster (static_cast<orvo::PooledUIUpdater::Broadcaster*> (messenger.get()));
    juce::ignoreUnused (createMaster);

    // Joined and read in one step: a resume between the two would leave the triggers held.
    if (suspensionBroadcaster != nullptr)
        suspensionBroadcaster->addSuspensionListenerAndGetState (this, suspended);
}

SuspendableAsyncUpdater::~SuspendableAsyncUpdater()
{
    detachFromUpdater();
}

void SuspendableAsyncUpdater::detachFromUpdater()
{
    // First, so that no resume posts through the messenger while it goes.
    if (suspensionBroadcaster != nullptr)
    {
        suspensionBroadcaster->removeSuspensionListener (this);
        suspensionBroadcaster = nullptr;
    }

    if (messenger == nullptr)
        return;

    std::shared_ptr<Messenger> leaving (messenger.release());
    leaving->owner.store (nullptr);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message thread nothing ticks: it goes here.
    if (mm == nullptr)
        return;

    if (mm->currentThreadHasLockedMessageManager())
    {
        // No tick runs meanwhile; only a delivery further up this very stack may still be in
        // the messenger, which must outlive it.
        if (leaving->deliveries.load() == 0)
            return;
    }
    else
    {
        // A delivery that read the owner before it was cleared ends before the owner's
        // members go.
        while (leaving->deliveries.load() != 0)
            juce::Thread::yield();
    }

    // The updater reads the messenger's listener list and weak reference on the message
    // thread without a lock, so it is taken apart there. Only the message holds it; when the
    // message thread takes no more messages it goes here, and nothing ticks any more then.
    juce::MessageManager::callAsync ([leaving = std::move (leaving)] {});
}

void SuspendableAsyncUpdater::Messenger::changeListenerCallback (orvo::SafeChangeBroadcaster*)
{
    // Counted in before the owner is read, and the owner is cleared before its side reads the
    // count: either this finds the owner gone or the owner's side waits for it.
    deliveries.fetch_add (1);

    if (auto* o = owner.load())
        o->handleAsyncUpdate();

    deliveries.fetch_sub (1);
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
    if (messenger == nullptr)
        return;

    if (messenger->isHandlerInitialised())
        messenger->sendPooledChangeMessage();
    else
        messenger->triggerAsyncChangeMessage();
}

} // namespace raw
