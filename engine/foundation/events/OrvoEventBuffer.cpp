/*
 * Keeps a block's events in a fixed array in which the first numUsed slots are the content. Single
 * events enter through a sorted insert, while a whole MIDI buffer is appended in its own order.
 * The moveEvents functions and the minimum and maximum queries rely on ascending timestamps
 * instead of searching all records, so code that breaks the order has to call sortTimeStamps()
 * before using them. Operations that remove records zero the slots they free before lowering the
 * count.
 */
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include <algorithm>

namespace orvo
{

namespace
{
    // Takes 64 bits so that a sum or product is clamped before it is narrowed; setTimeStamp()
    // takes an int and would receive a wrapped value.
    int clampTimeStamp (std::int64_t t) noexcept
    {
        return (int) juce::jlimit ((std::int64_t) 0, (std::int64_t) OrvoEvent::maxTimeStamp, t);
    }
}

//==============================================================================
void OrvoEventBuffer::addEvent (const OrvoEvent& e) noexcept
{
    if (numUsed >= bufferSize)
        return;

    if (numUsed == 0)
    {
        insertEventAtPosition (e, 0);
        return;
    }

    const auto timeStamp = e.getTimeStamp();
    int position = numUsed;

    // Stops at the first later timestamp, so equal ones are passed: inserting 64 into 0, 64, 64,
    // 128 gives position 3. If none is later, position stays at the count and the record is
    // appended.
    for (int i = 0; i < numUsed; ++i)
    {
        if (buffer[i].getTimeStamp() > timeStamp)
        {
            position = i;
            break;
        }
    }

    insertEventAtPosition (e, position);
}

void OrvoEventBuffer::addEvent (const juce::MidiMessage& message, int samplePosition) noexcept
{
    OrvoEvent e (message);
    // The position must be set before the insert, which sorts by it; the message's own time stamp
    // is overwritten.
    e.setTimeStamp (samplePosition);
    addEvent (e);
}

ORVO_AUDIO_HOT_PATH void OrvoEventBuffer::addEvents (const juce::MidiBuffer& midiBuffer) noexcept
{
    clear();

    for (const auto metadata : midiBuffer)
    {
        auto e = OrvoEvent::fromRawMidiData (metadata.data, metadata.numBytes, 0.0);

        if (e.isEmpty())
            continue;

        e.setTimeStamp (metadata.samplePosition);
        // Appending without a search keeps the order because a juce::MidiBuffer iterates by
        // ascending sample position. The slot is free, as the buffer was cleared first and the
        // loop ends once the count reaches the capacity.
        buffer[numUsed++] = e;

        if (numUsed >= bufferSize)
            break;
    }
}

ORVO_AUDIO_HOT_PATH void OrvoEventBuffer::addEvents (const OrvoEventBuffer& otherBuffer) noexcept
{
    // Adding a buffer to itself would raise the count this loop runs to with each insert.
    jassert (&otherBuffer != this);

    for (int i = 0; i < otherBuffer.numUsed; ++i)
        addEvent (otherBuffer.buffer[i]);
}

void OrvoEventBuffer::insertEventAtPosition (const OrvoEvent& e, int positionInBuffer) noexcept
{
    // Callers keep the count below the capacity and the position within the content; a
    // position outside it would write outside the array or leave a stale slot as content.
    jassert (numUsed < bufferSize);
    jassert (juce::isPositiveAndNotGreaterThan (positionInBuffer, numUsed));

    if (numUsed >= bufferSize)
        return;

    const auto position = juce::jlimit (0, numUsed, positionInBuffer);

    // Runs from the back so that no record is overwritten before it has moved: with three records
    // and position 1, slot 2 goes to 3, then 1 to 2. The new record is read after this shift, so
    // it must not be a reference to a slot that moves.
    for (int i = numUsed - 1; i >= position; --i)
        buffer[i + 1] = buffer[i];

    buffer[position] = e;
    ++numUsed;
}

ORVO_AUDIO_HOT_PATH void OrvoEventBuffer::clear() noexcept
{
    // Needs the old count, so it comes before the reset.
    zeroSlots (0, numUsed);
    numUsed = 0;
}

ORVO_AUDIO_HOT_PATH void OrvoEventBuffer::copyFrom (const OrvoEventBuffer& otherBuffer) noexcept
{
    const auto numToCopy = juce::jmin (otherBuffer.numUsed, bufferSize);
    std::copy (otherBuffer.buffer, otherBuffer.buffer + numToCopy, buffer);
    numUsed = numToCopy;
}

bool OrvoEventBuffer::operator== (const OrvoEventBuffer& other) const noexcept
{
    if (numUsed != other.numUsed)
        return false;

    // Slots beyond the count are not compared, as they may hold old records after copyFrom().
    return std::equal (buffer, buffer + numUsed, other.buffer);
}

//==============================================================================
OrvoEvent OrvoEventBuffer::getEvent (int index) const noexcept
{
    // Checks against the capacity, not the count. An index at or above the count returns what the
    // slot holds: an Empty record if it was zeroed, or an old one after copyFrom() from a shorter
    // buffer.
    if (juce::isPositiveAndBelow (index, bufferSize))
        return buffer[index];

    return {};
}

OrvoEvent OrvoEventBuffer::popEvent (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numUsed))
        return {};

    // Copied first, because the shift below overwrites this slot.
    const auto e = buffer[index];

    for (int i = index; i < numUsed - 1; ++i)
        buffer[i] = buffer[i + 1];

    buffer[numUsed - 1].clear();
    --numUsed;
    return e;
}

//==============================================================================
void OrvoEventBuffer::subtractFromTimeStamps (int delta) noexcept
{
    // The order survives the clamping, though distances may not: subtracting 512 from 100 and 600
    // gives 0 and 88. The difference is 64-bit because a large negative delta could exceed an int.
    for (int i = 0; i < numUsed; ++i)
        buffer[i].setTimeStamp (clampTimeStamp ((std::int64_t) buffer[i].getTimeStamp() - delta));
}

void OrvoEventBuffer::multiplyTimeStamps (int factor) noexcept
{
    // 64-bit product: a factor that would overflow 32 bits saturates instead of wrapping
    for (int i = 0; i < numUsed; ++i)
        buffer[i].setTimeStamp (clampTimeStamp ((std::int64_t) buffer[i].getTimeStamp() * factor));
}

void OrvoEventBuffer::moveEventsBelow (OrvoEventBuffer& targetBuffer, int highestTimestamp) noexcept
{
    jassert (&targetBuffer != this);

    int numToMove = 0;

    // Stops at the first record that is not below the limit, so with 0, 100, 512, 700 and a limit
    // of 512 two records move and 512 stays.
    while (numToMove < numUsed && buffer[numToMove].getTimeStamp() < highestTimestamp)
        ++numToMove;

    if (numToMove == 0)
        return;

    for (int i = 0; i < numToMove; ++i)
        targetBuffer.addEvent (buffer[i]);

    const auto numRemaining = numUsed - numToMove;
    // The ranges may overlap; a forward copy is valid because the destination starts before the
    // source, which the early return for zero moved records ensures.
    std::copy (buffer + numToMove, buffer + numUsed, buffer);
    zeroSlots (numRemaining, numUsed);
    numUsed = numRemaining;
}

void OrvoEventBuffer::moveEventsAbove (OrvoEventBuffer& targetBuffer, int lowestTimestamp) noexcept
{
    jassert (&targetBuffer != this);

    // On sorted content the last timestamp is the highest, so this one comparison shows whether
    // there is anything to move.
    if (numUsed == 0 || getMaxTimeStamp() < lowestTimestamp)
        return;

    int firstToMove = 0;

    while (firstToMove < numUsed && buffer[firstToMove].getTimeStamp() < lowestTimestamp)
        ++firstToMove;

    for (int i = firstToMove; i < numUsed; ++i)
        targetBuffer.addEvent (buffer[i]);

    zeroSlots (firstToMove, numUsed);
    numUsed = firstToMove;
}

void OrvoEventBuffer::sortTimeStamps() noexcept
{
    // An insertion sort: it keeps events of equal timestamps in their order (a note-off before
    // the note-on that follows it), needs no memory, and a block's events are nearly sorted.
    for (int i = 1; i < numUsed; ++i)
    {
        const auto e = buffer[i];
        int j = i;

        // The strict comparison stops at an equal timestamp, which keeps the sort stable. For 0,
        // 64, 32 the 64 moves up one slot and 32 lands in slot 1.
        for (; j > 0 && buffer[j - 1].getTimeStamp() > e.getTimeStamp(); --j)
            buffer[j] = buffer[j - 1];

        buffer[j] = e;
    }
}

bool OrvoEventBuffer::timeStampsAreSorted() const noexcept
{
    for (int i = 1; i < numUsed; ++i)
        if (buffer[i].getTimeStamp() < buffer[i - 1].getTimeStamp())
            return false;

    return true;
}

int OrvoEventBuffer::getMinTimeStamp() const noexcept
{
    return numUsed > 0 ? buffer[0].getTimeStamp() : 0;
}

int OrvoEventBuffer::getMaxTimeStamp() const noexcept
{
    return numUsed > 0 ? buffer[numUsed - 1].getTimeStamp() : 0;
}

ORVO_AUDIO_HOT_PATH void OrvoEventBuffer::alignEventsToRaster (int maxTimestamp) noexcept
{
    for (int i = 0; i < numUsed; ++i)
    {
        const auto timeStamp = buffer[i].getTimeStamp();
        const auto remainder = timeStamp % rasterSize;

        auto aligned = timeStamp - remainder;

        // 20 has remainder 4 and goes down to 16, while 21 has remainder 5 and goes up to 24.
        if (remainder > rasterSize / 2)
            aligned += rasterSize;

        // Rounding up can reach the block's end: with a length of 512, 509 becomes 512 and is put
        // back to 504. One step is enough for timestamps that start inside the block.
        if (aligned >= maxTimestamp)
            aligned -= rasterSize;

        buffer[i].setTimeStamp (aligned);
    }
}

//==============================================================================
void OrvoEventBuffer::zeroSlots (int start, int end) noexcept
{
    // The end is exclusive, and equal bounds write nothing. The count is left to the caller.
    std::fill (buffer + start, buffer + end, OrvoEvent());
}

} // namespace orvo
