/*
 * Gathers slot changes as bits in one atomic word per queue and turns a word into a single event
 * when its queue is flushed. sendChangeMessage marks the slot, flushes the sync queue itself for
 * sync and send, and wakes the manager, whose ticks call flush for the rest. flush chooses the
 * queues and their order; flushQueue takes the bits and sends them. setMinNumSlots has to come
 * first, because the count starts at zero and slots at or above it are refused.
 */
#include "engine/foundation/dispatch/SlotSender.h"

namespace orvo::dispatch
{

namespace
{
    SlotBitMap toBitMap (juce::uint32 bits)
    {
        SlotBitMap map;

        for (int i = 0; i < maxSlotsPerSender; ++i)
            if ((bits >> i) & 1u)
                map.setBit (i);

        return map;
    }
}

SlotSender::SlotSender (Source& s, juce::uint8 senderIndex, const HashedCharPtr& senderId)
    : source (s), index (senderIndex), id (senderId)
{
}

SlotSender::~SlotSender()
{
    shutdown();
}

void SlotSender::setMinNumSlots (juce::uint8 n) noexcept
{
    jassert (n <= maxSlotsPerSender);
    n = (juce::uint8) juce::jmin ((int) n, maxSlotsPerSender);

    auto current = numSlots.load();

    // A failed exchange reloads current, so the loop also ends once another thread has raised the
    // count to n or more. With a count of 8, a request for 4 changes nothing.
    while (n > current && ! numSlots.compare_exchange_weak (current, n))
    {
    }
}

bool SlotSender::sendChangeMessage (juce::uint8 slot, DispatchType type)
{
    if (type == DispatchType::ignore || slot >= numSlots.load())
        return false;

    const auto mask = juce::uint32 (1) << slot;

    // Taken first: a sync listener may destroy the source and this sender; the manager lives on.
    auto& manager = source.getManager();

    for (auto& bits : pending)
        if ((bits.load (std::memory_order_relaxed) & mask) == 0)
            bits.fetch_or (mask);

    if (type == DispatchType::send || type == DispatchType::sync)
        flushQueue (syncQueue);

    // The manager rests while nothing is pending; these bits are for its next flush.
    manager.requestFlush();
    return true;
}

bool SlotSender::hasPendingSlots() const noexcept
{
    for (auto& bits : pending)
        if (bits.load() != 0)
            return true;

    return false;
}

bool SlotSender::flush (DispatchType type)
{
    std::array<QueueIndex, 3> order {};
    size_t numToFlush = 0;

    if (type == DispatchType::async)
    {
        order[numToFlush++] = syncQueue;
        order[numToFlush++] = hiPriorityQueue;
    }
    else if (type == DispatchType::asyncHiPriority)
    {
        order[numToFlush++] = syncQueue;
    }

    // For async this fills the third place, after sync and high priority; send and ignore flush
    // the async queue alone.
    order[numToFlush++] = getQueueIndex (type);

    // A listener may destroy the source, and this sender with it, from its callback.
    const juce::WeakReference<Source> sourceAlive (&source);
    bool result = false;

    // flushQueue stands left of the or, so an earlier true never skips a later queue.
    for (size_t i = 0; i < numToFlush && sourceAlive != nullptr; ++i)
        result = flushQueue (order[i]) || result;

    return result;
}

bool SlotSender::flushQueue (QueueIndex q)
{
    auto& bits = pending[(size_t) q];
    auto& queue = queues[(size_t) q];

    if (bits.load() == 0)
        return false;

    const bool running = queue.getState() == State::Running;
    // A running queue is emptied in one step, so a slot marked afterwards waits for the next
    // flush; otherwise the bits are only read and stay pending.
    const auto taken = running ? bits.exchange (0) : bits.load();

    // Zero here can mean that another flush took the bits after the first look. Bits taken from a
    // running queue without listeners are dropped.
    if (taken == 0 || queue.getNumListeners() == 0)
        return false;

    ListenerQueue::EventData e;
    e.source = &source;
    e.kind = EventType::SlotChange;
    e.senderIndex = index;
    e.slotIndex = 0;
    e.changedSlots = toBitMap (taken);

    // A queue paused between taking the bits and sending gives them back for its resumption.
    if (! queue.send (e) && running)
        bits.fetch_or (taken);

    return true;
}

void SlotSender::shutdown()
{
    for (auto& bits : pending)
        bits = 0;

    for (auto& q : queues)
        q.getSignal().disconnectAll();
}

ListenerQueue& SlotSender::getListenerQueue (DispatchType type) noexcept
{
    return queues[(size_t) getQueueIndex (type)];
}

SlotSender::QueueIndex SlotSender::getQueueIndex (DispatchType type) noexcept
{
    switch (type)
    {
        case DispatchType::sync:              return syncQueue;
        case DispatchType::asyncHiPriority:   return hiPriorityQueue;
        case DispatchType::ignore:
        case DispatchType::send:
        case DispatchType::async:
        default:                              return asyncQueue;
    }
}

} // namespace orvo::dispatch
