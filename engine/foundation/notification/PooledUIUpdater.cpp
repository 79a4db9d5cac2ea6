#include "engine/foundation/notification/PooledUIUpdater.h"

namespace orvo
{

namespace
{
    template <typename Type>
    void removeAllReferencesTo (juce::Array<juce::WeakReference<Type>>& list, const Type* object)
    {
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).get() == object)
                list.remove (i);
    }
}

//==============================================================================
PooledUIUpdater::PooledUIUpdater()
{
    // Created here rather than on first use so that timers and broadcasters built on other
    // threads never race to create it.
    juce::WeakReference<PooledUIUpdater> createMaster (this);
    juce::ignoreUnused (createMaster);

    start (tickIntervalMs);
}

PooledUIUpdater::~PooledUIUpdater()
{
    stop();
}

void PooledUIUpdater::timerCallback()
{
    {
        const juce::ScopedLock sl (timerLock);

        for (int i = 0; i < simpleTimers.size();)
        {
            if (auto* t = simpleTimers.getReference (i).get())
            {
                t->timerCallback();
                ++i;
            }
            else
            {
                simpleTimers.remove (i);
            }
        }
    }

    // Listeners may post again while this runs; those messages are delivered in this drain too.
    juce::WeakReference<Broadcaster> entry;

    while (messageQueue.pop (entry))
    {
        if (auto* b = entry.get())
        {
            b->pendingFlag.store (false);

            // A listener may destroy the broadcaster; the weak reference tells.
            for (int i = 0; entry.get() != nullptr && i < b->pooledListeners.size(); ++i)
                if (auto* l = b->pooledListeners.getReference (i).get())
                    l->handlePooledUpdate (b);
        }
    }
}

//==============================================================================
PooledUIUpdater::Broadcaster::~Broadcaster()
{
    masterReference.clear();
    handlerReference = nullptr;
    pooledListeners.clear();
}

void PooledUIUpdater::Broadcaster::setHandler (PooledUIUpdater* updater)
{
    handlerReference = updater;
}

bool PooledUIUpdater::Broadcaster::isHandlerInitialised() const
{
    return handlerReference.get() != nullptr;
}

void PooledUIUpdater::Broadcaster::addPooledChangeListener (Listener* l)
{
    for (auto& existing : pooledListeners)
        if (existing.get() == l)
            return;

    pooledListeners.add (l);
}

void PooledUIUpdater::Broadcaster::removePooledChangeListener (Listener* l)
{
    removeAllReferencesTo (pooledListeners, l);
}

void PooledUIUpdater::Broadcaster::sendPooledChangeMessage()
{
    // The message already waiting covers this one.
    if (pendingFlag.load())
        return;

    auto* updater = handlerReference.get();

    if (updater == nullptr)
        return;

    if (pendingFlag.exchange (true))
        return;

    if (! updater->messageQueue.push (juce::WeakReference<Broadcaster> (this)))
        pendingFlag.store (false);
}

//==============================================================================
PooledUIUpdater::SimpleTimer::SimpleTimer (PooledUIUpdater* u, bool shouldStart)
    : updaterReference (u)
{
    // Created here so that a first request from a worker and one from the message thread
    // cannot race to create it.
    juce::WeakReference<SimpleTimer> createMaster (this);
    juce::ignoreUnused (createMaster);

    if (shouldStart && updaterReference.get() != nullptr)
        start();
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    // Off the message thread there is nothing to post: the dead list entry is pruned at the
    // next tick.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        stop();

    masterReference.clear();
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldBeRunning)
{
    if (updaterReference.get() == nullptr)
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // The running flag may still change through requests posted earlier, so it is compared
        // on the message thread: skipping here could lose the last of several requests.
        juce::WeakReference<SimpleTimer> safeThis (this);

        juce::MessageManager::callAsync ([safeThis, shouldBeRunning]
        {
            if (auto* t = safeThis.get())
                if (t->runningFlag.load() != shouldBeRunning)
                    t->applyRunningState (shouldBeRunning);
        });

        return;
    }

    if (runningFlag.load() != shouldBeRunning)
        applyRunningState (shouldBeRunning);
}

void PooledUIUpdater::SimpleTimer::applyRunningState (bool shouldBeRunning)
{
    auto* u = updaterReference.get();

    if (u == nullptr)
        return;

    runningFlag.store (shouldBeRunning);

    const juce::ScopedLock sl (u->timerLock);

    if (shouldBeRunning)
    {
        for (auto& existing : u->simpleTimers)
            if (existing.get() == this)
                return;

        u->simpleTimers.add (this);
    }
    else
    {
        removeAllReferencesTo (u->simpleTimers, this);
    }
}

} // namespace orvo
