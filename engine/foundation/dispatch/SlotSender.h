#pragma once

#include "engine/foundation/dispatch/ListenerQueue.h"
#include "engine/foundation/dispatch/HashedCharPtr.h"

#include <array>

namespace orvo::dispatch
{

class Source;

/** A numbered group of up to 32 slots inside a source, with its three listener queues.

    Sending marks a slot as pending in all three queues' bit sets without locking; a flush
    turns the pending bits of one queue into a single event, so that many changes of a slot
    between two flushes reach each listener once. The sync queue is flushed by sync and send
    messages on the sending thread; the others by the manager on the pooled updater's tick.
*/
class SlotSender
{
public:
    SlotSender (Source& source, juce::uint8 index, const HashedCharPtr& id);
    ~SlotSender();

    /** Raises the number of slots (at most 32); never lowers it. */
    void setMinNumSlots (juce::uint8 numSlots) noexcept;

    int getNumSlots() const noexcept    { return numSlots.load(); }

    /** Marks the slot as changed for every queue and, for sync and send, flushes the sync
        queue at once on this thread. Returns false (marking nothing) for a slot not below the
        slot count and for ignore.

        Real-time safe as far as this sender goes: three atomic operations, and for sync and
        send the calls of the sync listeners, which must be real-time safe themselves.
    */
    bool sendChangeMessage (juce::uint8 slot, DispatchType type);

    /** Sends the pending slots of the type's queue (async first flushes sync and high priority,
        high priority first flushes sync). Returns true when a queue with listeners had pending
        slots, also when it was blocked. A paused queue keeps its pending slots.
    */
    bool flush (DispatchType type);

    /** True while any queue holds pending slots. */
    bool hasPendingSlots() const noexcept;

    /** Clears the pending slots and disconnects every listener. */
    void shutdown();

    //==============================================================================
    /** The queue of the type: sync, high priority, or async for every other type. */
    ListenerQueue& getListenerQueue (DispatchType type) noexcept;

    juce::uint8 getIndex() const noexcept               { return index; }
    const HashedCharPtr& getDispatchId() const noexcept { return id; }
    Source& getSource() const noexcept                  { return source; }

private:
    enum QueueIndex { syncQueue = 0, hiPriorityQueue, asyncQueue, numQueues };

    static QueueIndex getQueueIndex (DispatchType type) noexcept;
    bool flushQueue (QueueIndex q);

    Source& source;
    const juce::uint8 index;
    const HashedCharPtr id;

    // The pending slots of each queue, one bit per slot. Senders set bits with an atomic or;
    // a flush takes them with an exchange, so a change sent during a flush is never lost.
    std::array<std::atomic<juce::uint32>, numQueues> pending {};
    std::array<ListenerQueue, numQueues> queues;
    std::atomic<juce::uint8> numSlots { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotSender)
};

} // namespace orvo::dispatch
