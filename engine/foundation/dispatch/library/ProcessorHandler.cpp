/*
 * Turns the dispatch events of a module's source into typed callbacks, and lists of attribute
 * indexes into listener registrations. Both directions share one numbering: registration splits an
 * index into sender and slot, and the attribute listener joins them again. Each listener drops
 * events whose source or sender doesn't fit, so its function only ever gets a non-null Processor.
 * The handler stores no registrations here; its add and remove methods pass them on to the
 * listener.
 */
#include "engine/foundation/dispatch/library/ProcessorHandler.h"
#include "engine/foundation/dispatch/library/Processor.h"

#include <algorithm>
#include <vector>

namespace orvo::dispatch::library
{

ProcessorHandler::ProcessorHandler (RootObject& root)
    : SourceManager (root, HashedCharPtr (modulesId))
{
}

ProcessorHandler::~ProcessorHandler() = default;

//==============================================================================
ProcessorHandler::BypassListener::BypassListener (RootObject& root, ListenerOwner* o, Callback f)
    : Listener (root, o), callback (std::move (f))
{
}

ProcessorHandler::BypassListener::~BypassListener()
{
    // Has to happen in this destructor: once its body ends, the callback is destroyed and
    // slotChanged no longer resolves to this class.
    disconnectAllSignals();
}

void ProcessorHandler::BypassListener::slotChanged (const EventData& e)
{
    // The state is read from the source on arrival, not taken from the event, so a late event
    // reports the current value.
    if (auto* p = dynamic_cast<library::Processor*> (e.source))
        callback (p, p->isBypassed());
}

//==============================================================================
ProcessorHandler::AttributeListener::AttributeListener (RootObject& root, ListenerOwner* o, Callback f)
    : Listener (root, o), callback (std::move (f))
{
}

ProcessorHandler::AttributeListener::~AttributeListener()
{
    disconnectAllSignals();
}

void ProcessorHandler::AttributeListener::slotChanged (const EventData& e)
{
    auto* p = dynamic_cast<library::Processor*> (e.source);

    if (p == nullptr || e.senderIndex < library::Processor::attributeSender)
        return;

    // Sender 4 with slot 3 gives (4 - 3) * 32 + 3 = attribute 35.
    const auto firstIndex = (e.senderIndex - library::Processor::attributeSender) * maxSlotsPerSender;

    if (e.kind == EventType::SingleSlot)
    {
        callback (p, (juce::uint16) (firstIndex + e.slotIndex));
        return;
    }

    if (e.changedSlots.isEmpty())
        return;

    // One event can stand for several attributes; they are reported one by one in ascending order.
    for (int slot = 0; slot < maxSlotsPerSender; ++slot)
        if (e.changedSlots.isBitSet (slot))
            callback (p, (juce::uint16) (firstIndex + slot));
}

//==============================================================================
ProcessorHandler::OtherChangeListener::OtherChangeListener (RootObject& root, ListenerOwner* o, Callback f, juce::uint8 filter)
    : Listener (root, o), callback (std::move (f)), kindFilter (filter)
{
}

ProcessorHandler::OtherChangeListener::~OtherChangeListener()
{
    disconnectAllSignals();
}

void ProcessorHandler::OtherChangeListener::slotChanged (const EventData& e)
{
    if (e.senderIndex != library::Processor::otherChangeSender)
        return;

    // Since 0 means no filter, a listener cannot ask for kind 0 alone.
    if (kindFilter != 0 && e.slotIndex != kindFilter)
        return;

    if (auto* p = dynamic_cast<library::Processor*> (e.source))
        callback (p);
}

//==============================================================================
void ProcessorHandler::addBypassListener (library::Processor& p, Listener& l, DispatchType type)
{
    const juce::uint8 senders[] = { library::Processor::bypassSender };
    l.addSenderList (p, senders, 1, type);
}

void ProcessorHandler::removeBypassListener (library::Processor& p, Listener& l)
{
    l.removeFromSource (p, DispatchType::send);
}

void ProcessorHandler::addAttributeListener (library::Processor& p, Listener& l, const juce::uint16* attributeIndexes,
                                             int count, DispatchType type)
{
    if (count <= 0)
        return;

    auto slotOf = [] (juce::uint16 index) { return (juce::uint8) (index % maxSlotsPerSender); };

    if (count == 1)
    {
        if (auto* sender = p.getAttributeSender (attributeIndexes[0]))
            l.addSingleSlot (p, sender->getIndex(), slotOf (attributeIndexes[0]), type);

        return;
    }

    // Sorting a copy leaves the caller's array alone and puts indexes of the same sender side by
    // side, so each sender is registered once. For 40, 2, 33 the result is slot 2 on sender 3,
    // then slots 1 and 8 on sender 4.
    std::vector<juce::uint16> sorted (attributeIndexes, attributeIndexes + count);
    std::sort (sorted.begin(), sorted.end());

    SlotSender* groupSender = nullptr;
    std::vector<juce::uint8> groupSlots;

    auto registerGroup = [&]
    {
        // True at the first sender change, when no group has been collected yet.
        if (groupSender == nullptr || groupSlots.empty())
            return;

        if (groupSlots.size() == 1)
            l.addSingleSlot (p, groupSender->getIndex(), groupSlots.front(), type);
        else
            l.addSlotSet (p, groupSender->getIndex(), groupSlots.data(), (juce::uint8) groupSlots.size(), type);

        groupSlots.clear();
    };

    for (auto index : sorted)
    {
        auto* sender = p.getAttributeSender (index);

        if (sender == nullptr)
            continue;

        if (sender != groupSender)
        {
            // Must run before groupSender changes, because the lambda captures it by reference and
            // registers the collected slots with it.
            registerGroup();
            groupSender = sender;
        }

        groupSlots.push_back (slotOf (index));
    }

    // No sender change follows the last group, so it is registered here.
    registerGroup();
}

void ProcessorHandler::removeAttributeListener (library::Processor& p, Listener& l, DispatchType type)
{
    l.removeFromSource (p, type);
}

} // namespace orvo::dispatch::library
