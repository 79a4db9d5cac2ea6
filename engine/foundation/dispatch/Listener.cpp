/*
 * Keeps a listener's registrations and turns the changes its queues deliver into slotChanged()
 * calls. The add methods describe what is wanted as a Filter, and addRegistrationForQueue()
 * connects to the queue's signal and stores the filter beside the queue's address. On delivery,
 * onEvent() picks the filters stored for that queue and source and decides for each whether and in
 * what form to pass the change on. The table is guarded by registrationLock, which is not held
 * while signals are connected or slotChanged() runs.
 */
#include "engine/foundation/dispatch/Listener.h"
#include "engine/foundation/dispatch/SlotSender.h"

namespace orvo::dispatch
{

Listener::Listener (RootObject& root, ListenerOwner* o)
    : Queueable (root), listenerOwner (o)
{
}

Listener::~Listener()
{
    disconnectAllSignals();
}

int Listener::getNumRegistrations() const
{
    const juce::SpinLock::ScopedLockType sl (registrationLock);
    return numRegistrations;
}

//==============================================================================
void Listener::addSenderList (Source& source, const juce::uint8* senderIndexes, juce::uint8 count, DispatchType type)
{
    // Each index takes a table entry of its own, so an index listed twice leads to two calls per
    // change.
    for (int i = 0; i < count; ++i)
        addRegistration (source, senderIndexes[i], type, EventType::SenderList, 0, {});
}

void Listener::addWholeSender (Source& source, juce::uint8 senderIndex, DispatchType type)
{
    addRegistration (source, senderIndex, type, EventType::WholeSender, 0, {});
}

void Listener::addSingleSlot (Source& source, juce::uint8 senderIndex, juce::uint8 slot, DispatchType type)
{
    // Checked here rather than at delivery, where it would throw on the sending thread.
    SlotBitMap check;
    check.setBit (slot);

    addRegistration (source, senderIndex, type, EventType::SingleSlot, slot, {});
}

void Listener::addSlotSet (Source& source, juce::uint8 senderIndex, const juce::uint8* slots, juce::uint8 count, DispatchType type)
{
    // Repeated slots collapse into one bit, and a count of zero leaves a set that no change can
    // match.
    SlotBitMap bits;

    for (int i = 0; i < count; ++i)
        bits.setBit (slots[i]);

    addRegistration (source, senderIndex, type, EventType::SlotSet, 0, bits);
}

void Listener::addAllSources (SourceManager& manager, DispatchType type)
{
    // This registers with the sources the manager visits now, using one table entry per listener
    // queue. Nothing is stored that would pick up a source added later.
    manager.forEachSource ([&] (Source& source)
    {
        source.forEachListenerQueue (type, [&] (juce::uint8 senderIndex, DispatchType queueType, ListenerQueue* queue)
        {
            Filter f;
            f.listener = this;
            f.source = &source;
            f.kind = EventType::AllSources;
            f.senderIndex = senderIndex;
            f.type = queueType;
            addRegistrationForQueue (*queue, f);
        });
    });
}

void Listener::removeFromSource (Source& source, DispatchType type)
{
    if (getNumRegistrations() == 0)
        return;

    source.forEachListenerQueue (type, [this] (juce::uint8, DispatchType, ListenerQueue* queue)
    {
        // Registrations of every kind on a queue share one connection, so they are all removed
        // together with it.
        queue->getSignal().disconnect (*this);
        removeRegistrationsFor (*queue);
    });
}

//==============================================================================
void Listener::addRegistration (Source& source, juce::uint8 senderIndex, DispatchType type,
                                EventType kind, juce::uint8 slot, const SlotBitMap& slots)
{
    auto* sender = source.getSlotSender (senderIndex);

    if (sender == nullptr)
    {
        jassertfalse;   // the source has no sender with this index
        return;
    }

    Filter f;
    f.listener = this;
    f.source = &source;
    f.kind = kind;
    f.senderIndex = senderIndex;
    f.slotIndex = slot;
    f.type = type;
    f.slots = slots;

    addRegistrationForQueue (sender->getListenerQueue (type), f);
}

void Listener::addRegistrationForQueue (ListenerQueue& queue, const Filter& filter)
{
    {
        const juce::SpinLock::ScopedLockType sl (registrationLock);

        // Tested before connecting, so that a full table does not leave a connection without a
        // registration.
        if (numRegistrations == maxRegistrations)
        {
            jassertfalse;   // too many registrations: this one is dropped
            return;
        }
    }

    // One connection per queue; the delivery picks the registrations of that queue.
    const bool newlyConnected = queue.getSignal().connect (*this, [this, q = &queue] (const EventData& e)
    {
        onEvent (*q, e);
    }, true);

    // Not connected before means registrations with this address belong to a queue that
    // died without us being removed from it; a new queue now lives at the same address.
    if (newlyConnected)
        removeRegistrationsFor (queue);

    const juce::SpinLock::ScopedLockType sl (registrationLock);

    // The lock was released around connect(), and another thread may have filled the table
    // meanwhile, so the limit is tested again.
    if (numRegistrations < maxRegistrations)
        registrations[(size_t) numRegistrations++] = { &queue, filter };
}

void Listener::removeRegistrationsFor (const ListenerQueue& queue)
{
    const juce::SpinLock::ScopedLockType sl (registrationLock);

    // The last entry fills each gap, so order is not kept. Walking backwards means the entry moved
    // in has already been checked: for queues A, B, A, C, removing A gives A, B, C and then C, B.
    for (int i = numRegistrations; --i >= 0;)
    {
        if (registrations[(size_t) i].queue == &queue)
        {
            registrations[(size_t) i] = registrations[(size_t) numRegistrations - 1];
            registrations[(size_t) --numRegistrations] = {};
        }
    }
}

void Listener::onEvent (const ListenerQueue& queue, const EventData& e)
{
    // Matches are copied under the lock and called after its release, because a juce::SpinLock is
    // not re-entrant and slotChanged() may add or remove registrations. A filter removed in
    // between still gets this delivery from the copy. The array has room for the full table.
    std::array<Filter, maxRegistrations> matching;
    int numMatching = 0;

    {
        const juce::SpinLock::ScopedLockType sl (registrationLock);

        for (int i = 0; i < numRegistrations; ++i)
        {
            const auto& r = registrations[(size_t) i];

            if (r.queue == &queue && r.filter.source == e.source)
                matching[(size_t) numMatching++] = r.filter;
        }
    }

    for (int i = 0; i < numMatching; ++i)
    {
        const auto& f = matching[(size_t) i];
        // Each filter starts from a fresh copy, so the edits made for one do not reach the next.
        auto copy = e;

        switch (f.kind)
        {
            case EventType::SenderList:
            case EventType::AllSources:
                copy.kind = f.kind;
                // Both kinds are registered without slots, so this replaces the changed slots with
                // the default set.
                copy.changedSlots = f.slots;
                slotChanged (copy);
                break;

            case EventType::WholeSender:
                copy.kind = f.kind;
                // Unlike the two kinds above, this one passes on the changed slots.
                slotChanged (copy);
                break;

            case EventType::SingleSlot:
                // A filter for slot 5 fires on a change of slots 2 and 5, with slotIndex set to 5,
                // but not on a change of slot 2 alone.
                if (! e.changedSlots.isEmpty() && e.changedSlots.isBitSet (f.slotIndex))
                {
                    copy.kind = f.kind;
                    copy.slotIndex = f.slotIndex;
                    slotChanged (copy);
                }
                break;

            case EventType::SlotSet:
                // One shared slot is enough, and the call comes once per event: a set of 1 and 4
                // matches a change of 4 and 7, and changedSlots still holds both 4 and 7.
                if (! e.changedSlots.isEmpty() && e.changedSlots.hasCommonBits (f.slots))
                {
                    copy.kind = f.kind;
                    slotChanged (copy);
                }
                break;

            // None of the add methods stores this kind.
            case EventType::SlotChange:
            default:
                break;
        }
    }
}

} // namespace orvo::dispatch
