#pragma once

#include "engine/foundation/dispatch/VoiceBitMap.h"

namespace orvo::dispatch
{

/** How a change is delivered. Every module, control and script passes one with its changes. */
enum class DispatchType : juce::int32
{
    ignore = 0,             ///< nothing is sent
    send = 1,               ///< every delivery: the sync queue at once, the others at the next tick
    sync = 2,               ///< the sync queue, at once on the sending thread
    async = 3,              ///< the async queue, at the next tick of the pooled updater
    asyncHiPriority = 4     ///< the high-priority queue, at that tick before the async queues
};

/** The state of the root, of a source and of a listener queue. */
enum class State : juce::int32
{
    Running = 1,
    Paused = 2,
    Shutdown = 4
};

/** What a listener receives: the change a flush sends, or how the listener registered. */
enum class EventType : juce::uint8
{
    SlotChange = 6,
    SenderList = 8,
    WholeSender = 9,
    SingleSlot = 10,
    SlotSet = 11,
    AllSources = 12
};

/** A slot sender holds at most this many slots, so one event carries all its changes. */
static constexpr int maxSlotsPerSender = 32;

/** The changed slots of one slot sender: four bytes of bits and an empty flag. */
using SlotBitMap = VoiceBitMap<maxSlotsPerSender, juce::uint8, true>;

} // namespace orvo::dispatch
