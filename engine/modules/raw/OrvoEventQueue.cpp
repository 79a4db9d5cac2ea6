/*
 * Passes events through a ring of preallocated slots whose positions the fifo keeps. A capacity of
 * 4 makes 5 slots, and 0 is raised to 1, which makes 2.
 */
#include "engine/modules/raw/OrvoEventQueue.h"

namespace raw
{

OrvoEventQueue::OrvoEventQueue (int requestedCapacity)
    : capacity (juce::jmax (1, requestedCapacity)),
      fifo (capacity + 1),
      events ((size_t) (capacity + 1))
{
}

bool OrvoEventQueue::push (const orvo::OrvoEvent& e) noexcept
{
    // The scoped write publishes the slot when it is destroyed, after the copy below.
    const auto write = fifo.write (1);

    if (write.blockSize1 + write.blockSize2 == 0)
        return false;

    events[(size_t) (write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2)] = e;
    return true;
}

bool OrvoEventQueue::pop (orvo::OrvoEvent& e) noexcept
{
    const auto read = fifo.read (1);

    if (read.blockSize1 + read.blockSize2 == 0)
        return false;

    e = events[(size_t) (read.blockSize1 > 0 ? read.startIndex1 : read.startIndex2)];
    return true;
}

} // namespace raw
