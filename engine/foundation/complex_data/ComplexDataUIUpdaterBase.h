#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace orvo
{

/** The notifier of every complex data object: it sends typed change events to its listeners,
    at once on the sending thread or coalesced on the pooled interface updater.

    Events carry a type and a value; while an asynchronous event waits, a later one of equal or
    higher type replaces it and a lower one is ignored. Every delivery of a change or
    redirection is followed by the last display position, so that views redraw their cursor
    too. The audio thread takes no lock here: its synchronous events (a resize of a preallocated
    pack) are delivered by the timer like asynchronous ones.
*/
class ComplexDataUIUpdaterBase
{
public:
    /** The kinds of events, in increasing precedence. */
    enum class EventType : int
    {
        Idle = 0,           ///< nothing pending
        DisplayIndex,       ///< a new display position (a double value)
        ContentChange,      ///< the data changed (the int index of the changed element)
        ContentRedirected   ///< the data object was replaced or reloaded (no value)
    };

    static constexpr int numListenerSlots = 128;

    /** The lightweight timer that delivers the pending event (below). */
    class Updater;

    //==============================================================================
    /** Receives the events of a complex data object. */
    class EventListener
    {
    public:
        virtual ~EventListener();

        /** Called on the sending thread, or on the message thread for coalesced events. */
        virtual void onComplexDataEvent (EventType t, juce::var newValue) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EventListener)
    };

    //==============================================================================
    ComplexDataUIUpdaterBase();
    virtual ~ComplexDataUIUpdaterBase();

    /** Sets the pooled updater that delivers asynchronous events; once set it cannot be
        replaced.
    */
    void setUpdater (PooledUIUpdater* updater);

    PooledUIUpdater* getGlobalUIUpdater() const noexcept    { return globalUpdater; }

    /** Adds a listener (message thread). Dead entries are pruned first; of 128 slots, 127
        receive events.
    */
    void addEventListener (EventListener* l);

    void removeEventListener (EventListener* l);

    //==============================================================================
    void sendDisplayIndexMessage (float newPosition, juce::NotificationType n, bool forceUpdate = false);

    /** Sends a content change of the element at this index, always forced. */
    void sendContentChangeMessage (juce::NotificationType n, int changedIndex);

    /** Tells every listener at once that the data object was replaced or reloaded. */
    void sendContentRedirectedMessage();

    float getLastDisplayValue() const noexcept      { return lastDisplayValue.load (std::memory_order_relaxed); }

    /** True while another thread waits to add, remove or tell the listeners. A listener that
        would wait for something during a delivery gives up then: that thread may hold it.
    */
    bool isListenerLockAwaited() const noexcept     { return numWaitingForListenerLock.load() > 0; }

    /** True while the calling thread delivers an event of any notifier to its listeners, so
        holds that notifier's listener lock: whatever a listener does from there (its own work
        or a tree change it makes that reaches others) must not wait for anything a thread
        waiting for that lock may hold. No lock, no allocation.
    */
    static bool isDeliveringOnCurrentThread() noexcept;

private:
    friend class ComplexDataUIBase;

    /** The value kinds an event can carry; the pending value is kept in atomics so that the
        audio thread can write it while the message thread reads it.
    */
    enum class ValueKind : int { none, integer, number };

    /** Where all sends end: synchronous delivery under the lock, or an update of the pending
        event for the timer.
    */
    void sendMessageToListeners (EventType t, const juce::var& v, juce::NotificationType n, bool forceUpdate);

    /** Records a display position from the audio thread; wait-free. */
    void postDisplayValue (float newPosition) noexcept;

    void addListenerToSlots (EventListener* l);
    void setPendingValue (const juce::var& v) noexcept;
    juce::var getPendingValue() const;
    void timerTick();
    void updateTimerState();

    /** Wakes the delivering timer after an asynchronous event was stored; any thread. */
    void wakeTimer() noexcept;

    PooledUIUpdater* globalUpdater = nullptr;
    class ListenerLockGuard;
    class DeliveryScope;
    class PostScope;

    mutable juce::CriticalSection listenerLock;
    mutable std::atomic<int> numWaitingForListenerLock { 0 };
    std::unique_ptr<Updater> updateTimer;

    /** The timer once it exists, for the senders that wake it; it lives as long as this. */
    std::atomic<Updater*> timerToWake { nullptr };

    std::atomic<float> lastDisplayValue { 1.0f };
    std::atomic<EventType> pendingType { EventType::Idle };
    std::atomic<ValueKind> pendingValueKind { ValueKind::none };
    std::atomic<double> pendingNumber { 0.0 };

    // posts of the pending event begun and ended (see PostScope)
    std::atomic<uint32_t> numPostsStarted { 0 }, numPostsEnded { 0 };

    std::array<juce::WeakReference<EventListener>, numListenerSlots> listeners;
    int numListeners = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataUIUpdaterBase)
};

//==============================================================================
/** The lightweight timer on the pooled updater that delivers the pending event of its
    notifier; it is made when the first listener comes and ticks only while events wait, so
    that data nobody changes costs no wake-ups.
*/
class ComplexDataUIUpdaterBase::Updater  : public PooledUIUpdater::SimpleTimer
{
public:
    Updater (ComplexDataUIUpdaterBase& p, PooledUIUpdater* updater);

    void timerCallback() override;

private:
    ComplexDataUIUpdaterBase& parent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Updater)
};

} // namespace orvo
