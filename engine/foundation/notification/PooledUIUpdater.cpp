#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/helpers/AudioHotPath.h"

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
    applyStartRequests();

    {
        const juce::ScopedLock sl (timerLock);

        for (int i = 0; i < simpleTimers.size();)
        {
            if (auto* t = simpleTimers.getReference (i).get())
            {
                t->timerCallback();

                // A timer that stopped itself left its place to the next one.
                if (i < simpleTimers.size() && simpleTimers.getReference (i).get() == t)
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

    restIfIdle();
}

void PooledUIUpdater::restIfIdle()
{
    // Without a way to be woken, resting would strand the next message.
    if (! waker.isAttached())
        return;

    {
        const juce::ScopedLock sl (timerLock);

        if (! simpleTimers.isEmpty())
            return;
    }

    // Announced before the queue is looked at, and a post looks at the flag after its push:
    // either this sees the message or the post sees the rest and wakes the updater.
    resting.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (messageQueue.size() > 0 || startRequests.size() > 0)
    {
        resting.store (false);
        return;
    }

    stop();
}

void PooledUIUpdater::applyStartRequests()
{
    juce::WeakReference<SimpleTimer> entry;

    while (startRequests.pop (entry))
    {
        if (auto* t = entry.get())
        {
            // Cleared first: a request made from now on queues anew.
            t->startRequested.store (false);

            if (! t->runningFlag.load())
                t->applyRunningState (true);
        }
    }
}

void PooledUIUpdater::resumeTicking()
{
    resting.store (false);
    start (tickIntervalMs);
}

void PooledUIUpdater::requestTicking() noexcept
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (resting.load() && resting.exchange (false))
        waker.requestWakeUp();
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
    {
        pendingFlag.store (false);
        return;
    }

    updater->requestTicking();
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

ORVO_AUDIO_HOT_PATH void PooledUIUpdater::SimpleTimer::requestStart() noexcept
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (runningFlag.load() || startRequested.exchange (true))
        return;

    auto* u = updaterReference.get();

    // The weak-reference holder exists since construction, so the entry costs no allocation.
    if (u == nullptr || ! u->startRequests.push (juce::WeakReference<SimpleTimer> (this)))
    {
        startRequested.store (false);
        return;
    }

    u->requestTicking();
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

        if (u->resting.load())
            u->resumeTicking();
    }
    else
    {
        removeAllReferencesTo (u->simpleTimers, this);
    }
}

} // namespace orvo
