#pragma once

#include "engine/foundation/dispatch/Source.h"

namespace orvo::dispatch
{

class SlotSender;

/** Marker base of the objects that own dispatch listeners (controls, script objects). */
class ListenerOwner
{
public:
    virtual ~ListenerOwner() = default;
};

//==============================================================================
/** Receives the changes of the senders and sources it registered with, in slotChanged().

    Each registration names a source, a sender (or all of them) and a dispatch type, whose
    queue then delivers to this listener: sync listeners are called on the sending thread,
    async and high-priority ones on the message thread. The registration's kind decides which
    events arrive and how they look (see EventType). At most 63 registrations are kept.

    A subclass whose slotChanged() may run on another thread calls disconnectAllSignals() at
    the start of its destructor, before the members it uses are gone.
*/
class Listener  : public Queueable,
                  public SignalObserver
{
public:
    using EventData = ListenerQueue::EventData;

    static constexpr int maxRegistrations = 63;
    static constexpr const char* listenerId = "listener";

    Listener (RootObject& root, ListenerOwner* owner);
    ~Listener() override;

    HashedCharPtr getDispatchId() const override    { return HashedCharPtr (listenerId); }

    /** Called with every event that one of the registrations lets through. */
    virtual void slotChanged (const EventData& e) = 0;

    //==============================================================================
    /** One SenderList registration per listed sender: events with no slot bits. */
    void addSenderList (Source& source, const juce::uint8* senderIndexes, juce::uint8 count, DispatchType type);

    /** Every event of the sender, as sent. */
    void addWholeSender (Source& source, juce::uint8 senderIndex, DispatchType type);

    /** Events in which the slot changed, with that slot as the event's slot index.
        Throws std::out_of_range "out of bounds" for a slot of 32 or more.
    */
    void addSingleSlot (Source& source, juce::uint8 senderIndex, juce::uint8 slot, DispatchType type);

    /** Events in which one of the slots changed, with the changed slots as sent.
        Throws std::out_of_range "out of bounds" for a slot of 32 or more.
    */
    void addSlotSet (Source& source, juce::uint8 senderIndex, const juce::uint8* slots, juce::uint8 count, DispatchType type);

    /** An AllSources registration for every queue the type selects of every current source
        of the manager: events with no slot bits.
    */
    void addAllSources (SourceManager& manager, DispatchType type);

    /** Drops every registration with the source's queues that the type selects (all three for
        send) and disconnects from them.
    */
    void removeFromSource (Source& source, DispatchType type);

    //==============================================================================
    int getNumRegistrations() const;

    ListenerOwner* getOwner() const noexcept    { return listenerOwner; }

private:
    struct Filter
    {
        Listener* listener = nullptr;
        Source* source = nullptr;
        EventType kind = EventType::SlotChange;
        juce::uint8 senderIndex = 0;
        juce::uint8 slotIndex = 0;
        DispatchType type = DispatchType::ignore;
        SlotBitMap slots;
    };

    struct Registration
    {
        ListenerQueue* queue = nullptr;
        Filter filter;
    };

    void addRegistration (Source& source, juce::uint8 senderIndex, DispatchType type,
                          EventType kind, juce::uint8 slot, const SlotBitMap& slots);
    void addRegistrationForQueue (ListenerQueue& queue, const Filter& filter);
    void removeRegistrationsFor (const ListenerQueue& queue);
    void onEvent (const ListenerQueue& queue, const EventData& e);

    ListenerOwner* const listenerOwner;

    // Read by deliveries on any thread: they copy what they need under the lock and call
    // slotChanged() outside it, so a listener may register or unregister from its callback.
    mutable juce::SpinLock registrationLock;
    std::array<Registration, maxRegistrations> registrations {};
    int numRegistrations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Listener)
};

} // namespace orvo::dispatch
