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
PooledUIUpdater::PooledUIUpdater (bool shouldStartTicking)
{
    // Created here rather than on first use so that timers and broadcasters built on other
    // threads never race to create it.
    juce::WeakReference<PooledUIUpdater> createMaster (this);
    juce::ignoreUnused (createMaster);

    if (shouldStartTicking)
        start (tickIntervalMs);
}

PooledUIUpdater::~PooledUIUpdater()
{
    // A host may delete the instrument off the message thread while a tick runs there: the
    // tick ends before the members it uses go.
    shutDown();
}

void PooledUIUpdater::startTicking()
{
    resumeTicking();
}

void PooledUIUpdater::shutDown()
{
    closing.store (true);
    detachFromTicks();
}

void PooledUIUpdater::timerCallback()
{
    applyStateRequests();

    // The lock is held while the list and its weak references are read, never while a timer
    // is called: a thread deleting a timer takes it, and may hold what a callback waits for
    // (the script lock, when a callback runs a script function). That thread waits only for
    // a call of the very timer it deletes.
    juce::Array<juce::WeakReference<SimpleTimer>> toCall;

    {
        const juce::ScopedLock sl (timerLock);
        toCall.addArray (simpleTimers);
        tickingThread.store (juce::Thread::getCurrentThreadId());
    }

    for (auto& entry : toCall)
    {
        SimpleTimer* t = nullptr;
        SimpleTimer* previous = nullptr;

        {
            const juce::ScopedLock sl (timerLock);
            t = entry.get();

            // One stopped by a callback earlier in this tick is not called.
            if (t == nullptr || ! t->runningFlag.load())
                continue;

            previous = callingTimer.exchange (t);
        }

        // The timer may delete itself in here: it is not touched afterwards.
        t->timerCallback();
        callingTimer.store (previous);
    }

    {
        const juce::ScopedLock sl (timerLock);

        for (int i = simpleTimers.size(); --i >= 0;)
            if (simpleTimers.getReference (i).get() == nullptr)
                simpleTimers.remove (i);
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

    if (messageQueue.size() > 0 || stateRequests.size() > 0 || requestsOverflowed.load())
    {
        resting.store (false);
        return;
    }

    stop();
}

void PooledUIUpdater::applyStateRequests()
{
    const juce::ScopedLock sl (timerLock);
    juce::WeakReference<SimpleTimer> entry;

    while (stateRequests.pop (entry))
        if (auto* t = entry.get())
            applyWaitingRequest (*t);

    // Cleared before the marks are read: a request that finds the queue full from now on sets
    // it again for the next tick.
    if (requestsOverflowed.exchange (false))
        for (auto& attached : attachedTimers)
            if (auto* t = attached.get(); t != nullptr && t->requestQueued.load())
                applyWaitingRequest (*t);
}

void PooledUIUpdater::applyWaitingRequest (SimpleTimer& t)
{
    // Cleared before the state is read: a request made from now on queues anew, and one made
    // before it is in the state read here.
    t.requestQueued.store (false);
    const auto shouldBeRunning = t.requestedRunning.load();

    if (t.runningFlag.load() != shouldBeRunning)
        t.applyRunningState (shouldBeRunning);
}

void PooledUIUpdater::addAttachedTimer (SimpleTimer* t)
{
    const juce::ScopedLock sl (timerLock);

    // Deleted timers leave empty references behind; dropping them whenever the list has
    // doubled keeps it at most twice the number of living timers.
    if (attachedTimers.size() >= attachedTimersPruneSize)
    {
        removeAllReferencesTo (attachedTimers, static_cast<SimpleTimer*> (nullptr));
        attachedTimersPruneSize = juce::jmax (64, attachedTimers.size() * 2);
    }

    attachedTimers.add (t);
}

void PooledUIUpdater::resumeTicking()
{
    resting.store (false);

    if (! closing.load())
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

    if (auto* updater = updaterReference.get())
        updater->addAttachedTimer (this);

    if (shouldStart && updaterReference.get() != nullptr)
        start();
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    detachFromUpdater();
}

void PooledUIUpdater::SimpleTimer::detachFromUpdater()
{
    detached.store (true);
    runningFlag.store (false);

    // Every weak reference to a timer is read under the updater's lock, on the message thread
    // as well: cleared under it, the reference is never read while it changes, and a tick
    // calling this timer ends first.
    if (auto* u = updaterReference.get())
    {
        {
            const juce::ScopedLock sl (u->timerLock);
            removeAllReferencesTo (u->simpleTimers, this);
            masterReference.clear();
        }

        // A tick that took this timer before the reference went is calling it now; it is
        // waited for unless this runs inside that very call.
        if (u->tickingThread.load() != juce::Thread::getCurrentThreadId())
            while (u->callingTimer.load() == this)
                juce::Thread::yield();

        return;
    }

    masterReference.clear();
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldBeRunning)
{
    if (updaterReference.get() == nullptr || detached.load())
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // The running flag may still change through requests made earlier, so it is compared
        // at the tick: skipping here could lose the last of several requests.
        postRunningState (shouldBeRunning);
        return;
    }

    // A request from another thread still waiting for the tick is older than this one: the
    // tick applies this state, not that one.
    requestedRunning.store (shouldBeRunning);

    if (runningFlag.load() != shouldBeRunning)
        applyRunningState (shouldBeRunning);
}

ORVO_AUDIO_HOT_PATH void PooledUIUpdater::SimpleTimer::requestStart() noexcept
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (runningFlag.load())
        return;

    postRunningState (true);
}

ORVO_AUDIO_HOT_PATH void PooledUIUpdater::SimpleTimer::postRunningState (bool shouldBeRunning) noexcept
{
    if (detached.load())
        return;

    // Stored before the queued flag is looked at: a tick that takes an earlier entry clears
    // the flag before it reads the state, so it reads this one or queues it anew.
    requestedRunning.store (shouldBeRunning);

    if (requestQueued.exchange (true))
        return;

    auto* u = updaterReference.get();

    if (u == nullptr)
    {
        requestQueued.store (false);
        return;
    }

    // The weak-reference holder exists since construction, so the entry costs no allocation.
    // With the queue full (more timers asked at once than it holds) the flag stays set as the
    // mark the tick looks for.
    if (! u->stateRequests.push (juce::WeakReference<SimpleTimer> (this)))
        u->requestsOverflowed.store (true);

    u->requestTicking();
}

void PooledUIUpdater::SimpleTimer::applyRunningState (bool shouldBeRunning)
{
    auto* u = updaterReference.get();

    if (u == nullptr || (shouldBeRunning && detached.load()))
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
