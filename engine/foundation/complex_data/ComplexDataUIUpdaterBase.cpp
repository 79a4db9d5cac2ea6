#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"

#include "engine/foundation/threading/AudioThreadMark.h"

namespace orvo
{

/** Holds the listener lock and counts the threads that wait for it meanwhile. */
class ComplexDataUIUpdaterBase::ListenerLockGuard
{
public:
    explicit ListenerLockGuard (const ComplexDataUIUpdaterBase& o) noexcept : owner (o)
    {
        // the lock is recursive: the holder's own nested calls pass the first attempt
        if (owner.listenerLock.tryEnter())
            return;

        owner.numWaitingForListenerLock.fetch_add (1);
        owner.listenerLock.enter();
        owner.numWaitingForListenerLock.fetch_sub (1);
    }

    ~ListenerLockGuard()            { owner.listenerLock.exit(); }

private:
    const ComplexDataUIUpdaterBase& owner;

    JUCE_DECLARE_NON_COPYABLE (ListenerLockGuard)
};

namespace
{
    // The deliveries under way on this thread, each holding its notifier's listener lock.
    thread_local int deliveryDepth = 0;
}

/** Marks the calling thread as delivering, for the listeners it calls while the listener lock
    is held.
*/
class ComplexDataUIUpdaterBase::DeliveryScope
{
public:
    DeliveryScope() noexcept        { ++deliveryDepth; }
    ~DeliveryScope()                { --deliveryDepth; }

private:
    JUCE_DECLARE_NON_COPYABLE (DeliveryScope)
};

/** Counts a post of the pending event from its start to its end and wakes the timer after it:
    a synchronous delivery meanwhile sees it and does not clear it unseen. Wait-free.
*/
class ComplexDataUIUpdaterBase::PostScope
{
public:
    explicit PostScope (ComplexDataUIUpdaterBase& o) noexcept : owner (o)    { owner.numPostsStarted.fetch_add (1); }

    ~PostScope()
    {
        owner.numPostsEnded.fetch_add (1);
        owner.wakeTimer();
    }

private:
    ComplexDataUIUpdaterBase& owner;

    JUCE_DECLARE_NON_COPYABLE (PostScope)
};

bool ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread() noexcept
{
    return deliveryDepth > 0;
}

ComplexDataUIUpdaterBase::EventListener::~EventListener()
{
    masterReference.clear();
}

//==============================================================================
ComplexDataUIUpdaterBase::Updater::Updater (ComplexDataUIUpdaterBase& p, PooledUIUpdater* updater)
    : SimpleTimer (updater, true),
      parent (p)
{
}

void ComplexDataUIUpdaterBase::Updater::timerCallback()
{
    parent.timerTick();
}

//==============================================================================
ComplexDataUIUpdaterBase::ComplexDataUIUpdaterBase() = default;

ComplexDataUIUpdaterBase::~ComplexDataUIUpdaterBase()
{
    std::unique_ptr<Updater> timerToDelete;
    timerToWake.store (nullptr);

    {
        const ListenerLockGuard sl (*this);

        for (auto& l : listeners)
            l = nullptr;

        numListeners = 0;
        timerToDelete = std::move (updateTimer);
    }
}

void ComplexDataUIUpdaterBase::setUpdater (PooledUIUpdater* updater)
{
    {
        const ListenerLockGuard sl (*this);

        if (globalUpdater != nullptr)
            return;

        globalUpdater = updater;
    }

    updateTimerState();
}

void ComplexDataUIUpdaterBase::updateTimerState()
{
    // The timer is created and deleted outside the listener lock: both take the pooled
    // updater's timer lock, which its tick holds while it delivers into this notifier.
    std::unique_ptr<Updater> timerToDelete;
    PooledUIUpdater* updaterForNewTimer = nullptr;

    {
        const ListenerLockGuard sl (*this);

        // Once made, the timer stays: a sender on another thread may be waking it. Without
        // listeners it delivers what waits once and rests.
        if (globalUpdater != nullptr && numListeners >= 1 && updateTimer == nullptr)
            updaterForNewTimer = globalUpdater;
    }

    if (updaterForNewTimer == nullptr)
        return;

    auto newTimer = std::make_unique<Updater> (*this, updaterForNewTimer);

    const ListenerLockGuard sl (*this);

    if (updateTimer == nullptr && numListeners >= 1)
    {
        updateTimer = std::move (newTimer);
        timerToWake.store (updateTimer.get());
    }
    else
    {
        timerToDelete = std::move (newTimer);
    }
}

void ComplexDataUIUpdaterBase::wakeTimer() noexcept
{
    if (auto* t = timerToWake.load())
        t->requestStart();
}

void ComplexDataUIUpdaterBase::addEventListener (EventListener* l)
{
    addListenerToSlots (l);
    updateTimerState();
}

void ComplexDataUIUpdaterBase::addListenerToSlots (EventListener* l)
{
    const ListenerLockGuard sl (*this);

    for (int i = 0; i < numListeners;)
    {
        if (listeners[(size_t) i].get() == nullptr)
        {
            --numListeners;
            std::swap (listeners[(size_t) i], listeners[(size_t) numListeners]);
            listeners[(size_t) numListeners] = nullptr;
        }
        else
        {
            ++i;
        }
    }

    bool alreadyThere = false;

    for (int i = 0; i < numListeners; ++i)
        alreadyThere |= listeners[(size_t) i].get() == l;

    if (! alreadyThere)
    {
        // With every counted slot taken, the listener lands in the one spare slot, which is
        // not counted and so receives no events.
        listeners[(size_t) numListeners] = l;
        numListeners = juce::jmin (numListeners + 1, numListenerSlots - 1);
    }
}

void ComplexDataUIUpdaterBase::removeEventListener (EventListener* l)
{
    {
        const ListenerLockGuard sl (*this);

        for (int i = 0; i < numListeners;)
        {
            if (listeners[(size_t) i].get() == l)
            {
                --numListeners;
                std::swap (listeners[(size_t) i], listeners[(size_t) numListeners]);
                listeners[(size_t) numListeners] = nullptr;
            }
            else
            {
                ++i;
            }
        }
    }

    updateTimerState();
}

//==============================================================================
void ComplexDataUIUpdaterBase::sendDisplayIndexMessage (float newPosition, juce::NotificationType n, bool forceUpdate)
{
    // An asynchronous repeat of the position that waits already would store the same values
    // again: modules that send every few samples then cost a few loads, not a var and three
    // ordered stores.
    if (! forceUpdate && n != juce::dontSendNotification && n != juce::sendNotificationSync
         && pendingType.load (std::memory_order_relaxed) == EventType::DisplayIndex
         && pendingValueKind.load (std::memory_order_relaxed) == ValueKind::number
         && pendingNumber.load (std::memory_order_relaxed) == (double) newPosition
         && lastDisplayValue.load (std::memory_order_relaxed) == newPosition)
        return;

    sendMessageToListeners (EventType::DisplayIndex, (double) newPosition, n, forceUpdate);
}

void ComplexDataUIUpdaterBase::sendContentChangeMessage (juce::NotificationType n, int changedIndex)
{
    sendMessageToListeners (EventType::ContentChange, changedIndex, n, true);
}

void ComplexDataUIUpdaterBase::sendContentRedirectedMessage()
{
    sendMessageToListeners (EventType::ContentRedirected, {}, juce::sendNotificationSync, true);
}

void ComplexDataUIUpdaterBase::sendMessageToListeners (EventType t, const juce::var& v,
                                                       juce::NotificationType n, bool forceUpdate)
{
    if (n == juce::dontSendNotification)
        return;

    if (t == EventType::DisplayIndex)
        lastDisplayValue.store ((float) v, std::memory_order_relaxed);

    // The audio thread never waits for the listener lock (a delivery on another thread may hold
    // it for long) nor calls listeners: its synchronous event goes to the timer like an
    // asynchronous one, which delivers the last one there.
    if (n != juce::sendNotificationSync || AudioThreadMark::doesCallingThreadRenderAudio())
    {
        const auto pending = pendingType.load();

        if (t >= pending)
        {
            // The value first, then its type: the timer takes the type before it reads the
            // value, so a value stored after that read comes with a type of its own.
            const PostScope posting (*this);
            setPendingValue (v);
            pendingType.store (t);
        }
        else if (pending == EventType::ContentRedirected)
        {
            // A waiting redirection covers this event, but one being delivered now may have
            // been read before it: counted as a post, it is given back to the timer at the
            // delivery's end. Looked at again after the count: a delivery that ended before it
            // cleared the type, and the event is posted as it is.
            const PostScope posting (*this);

            if (t >= pendingType.load())
            {
                setPendingValue (v);
                pendingType.store (t);
            }
        }

        return;
    }

    // read before the pending type: a post under way now or later is seen at the end
    const auto postsStartedBefore = numPostsStarted.load();
    const auto postsUnderWay = numPostsEnded.load() != postsStartedBefore;
    const auto pendingBefore = pendingType.load();
    auto knownPending = pendingBefore;

    if (forceUpdate || (t >= pendingBefore && v != getPendingValue()))
    {
        const ListenerLockGuard sl (*this);
        const DeliveryScope delivering;

        knownPending = juce::jmax (t, pendingType.load());
        pendingType.store (knownPending);

        for (int i = 0; i < numListeners; ++i)
        {
            if (auto* l = listeners[(size_t) i].get())
            {
                l->onComplexDataEvent (t, v);

                if (knownPending != EventType::DisplayIndex)
                    l->onComplexDataEvent (EventType::DisplayIndex, (double) getLastDisplayValue());
            }
        }
    }

    // A waiting event of a higher type than this one was not delivered, and one posted by
    // another thread meanwhile is newer: both stay pending for the timer instead of being lost.
    // A post of the type just cleared (the audio thread's event while this one was delivered)
    // fails no exchange: it is given back (one posted just before may then be sent twice).
    if (t >= pendingBefore && pendingType.compare_exchange_strong (knownPending, EventType::Idle)
         && (postsUnderWay || numPostsStarted.load() != postsStartedBefore))
    {
        for (auto current = pendingType.load(); current < knownPending;)
            if (pendingType.compare_exchange_weak (current, knownPending))
                break;

        wakeTimer();
    }
}

void ComplexDataUIUpdaterBase::postDisplayValue (float newPosition) noexcept
{
    lastDisplayValue.store (newPosition, std::memory_order_relaxed);

    const auto current = pendingType.load();

    if (current == EventType::Idle || current == EventType::DisplayIndex)
    {
        // Published after its value, as in sendMessageToListeners().
        const PostScope posting (*this);
        pendingNumber.store ((double) newPosition);
        pendingValueKind.store (ValueKind::number);
        pendingType.store (EventType::DisplayIndex);
    }
}

void ComplexDataUIUpdaterBase::setPendingValue (const juce::var& v) noexcept
{
    if (v.isVoid() || v.isUndefined())
    {
        pendingValueKind.store (ValueKind::none);
    }
    else if (v.isInt() || v.isInt64() || v.isBool())
    {
        pendingNumber.store ((double) (juce::int64) v);
        pendingValueKind.store (ValueKind::integer);
    }
    else
    {
        pendingNumber.store ((double) v);
        pendingValueKind.store (ValueKind::number);
    }
}

juce::var ComplexDataUIUpdaterBase::getPendingValue() const
{
    switch (pendingValueKind.load())
    {
        case ValueKind::integer:    return (int) pendingNumber.load();
        case ValueKind::number:     return pendingNumber.load();
        case ValueKind::none:       break;
    }

    return {};
}

void ComplexDataUIUpdaterBase::timerTick()
{
    // Taken before the value is read: a sender that stores a value after the read stores its
    // type again afterwards, and the next tick delivers it. Reading first and clearing after
    // the delivery would clear that newer event unseen.
    const auto t = pendingType.exchange (EventType::Idle);

    if (t != EventType::Idle)
    {
        const auto v = getPendingValue();
        const ListenerLockGuard sl (*this);
        const DeliveryScope delivering;

        for (int i = 0; i < numListeners; ++i)
        {
            if (auto* l = listeners[(size_t) i].get())
            {
                l->onComplexDataEvent (t, v);

                if (t != EventType::DisplayIndex)
                    l->onComplexDataEvent (EventType::DisplayIndex, (double) getLastDisplayValue());
            }
        }

        return;
    }

    // Nothing waits: the timer rests, then looks once more, because a sender that stored an
    // event just before the stop found the timer still running and did not wake it.
    if (updateTimer == nullptr)
        return;

    updateTimer->stop();
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (pendingType.load() != EventType::Idle)
        updateTimer->start();
}

} // namespace orvo
