#pragma once

#include "engine/foundation/dispatch/DispatchType.h"
#include "engine/foundation/dispatch/Signal.h"

namespace orvo::dispatch
{

class Source;

/** One delivery queue of a slot sender: the listeners of one dispatch type.

    A slot sender owns three of them (sync, high priority, async). Listeners connect to the
    queue's signal; a flush sends one EventData with all pending slots through it. Pausing the
    queue blocks the signal, and the sender keeps the pending slots until it runs again.
*/
class ListenerQueue
{
public:
    /** What a flush sends and a listener receives (16 bytes, passed by reference). */
    struct EventData
    {
        Source* source = nullptr;
        EventType kind = EventType::SlotChange;
        juce::uint8 senderIndex = 0;
        juce::uint8 slotIndex = 0;
        SlotBitMap changedSlots;
    };

    using SignalType = Signal<const EventData&>;

    ListenerQueue() = default;

    State getState() const noexcept     { return state.load(); }

    /** Takes the state; the signal is blocked exactly while the state is Paused. */
    void setState (State newState) noexcept
    {
        // Unblock before running and block after pausing, so that a flush on another thread
        // never clears slots while the signal is still blocked.
        if (newState == State::Paused)
        {
            state = newState;
            signal.setBlocked (true);
        }
        else
        {
            signal.setBlocked (false);
            state = newState;
        }
    }

    int getNumListeners() const noexcept    { return signal.getNumSlots(); }

    /** Calls the connected listeners unless the queue is blocked; false when blocked. */
    bool send (const EventData& e) const    { return signal.emit (e); }

    SignalType& getSignal() noexcept        { return signal; }

private:
    std::atomic<State> state { State::Running };
    SignalType signal;

    JUCE_DECLARE_NON_COPYABLE (ListenerQueue)
};

static_assert (sizeof (ListenerQueue::EventData) == 16, "events are passed as 16-byte records");

} // namespace orvo::dispatch
