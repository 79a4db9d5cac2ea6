#pragma once

#include "engine/foundation/events/OrvoEvent.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace raw
{

/** The queue through which the front API hands events from the audio thread to an
    asynchronous event listener: one producer, one consumer, lock-free, with the capacity
    asked for at construction.

    Adding never allocates: when the queue is full the event is dropped and the add says so.
*/
class OrvoEventQueue
{
public:
    /** Room for at least the capacity's number of events (at least one). Allocates. */
    explicit OrvoEventQueue (int capacity);

    /** Producer side (the audio thread): false, and the event dropped, when the queue is full. */
    bool push (const orvo::OrvoEvent& e) noexcept;

    /** Consumer side: takes the oldest event; false when there is none. */
    bool pop (orvo::OrvoEvent& e) noexcept;

    int getNumReady() const noexcept        { return fifo.getNumReady(); }
    int getCapacity() const noexcept        { return capacity; }

private:
    const int capacity;

    // An AbstractFifo of n slots holds n - 1 items.
    juce::AbstractFifo fifo;
    std::vector<orvo::OrvoEvent> events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoEventQueue)
};

} // namespace raw
