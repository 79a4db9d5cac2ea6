#pragma once

#include "engine/foundation/events/OrvoEvent.h"

namespace orvo
{

/** A fixed container for the events of one audio block: 256 records and a count, kept in
    ascending timestamp order.

    The main controller fills one master buffer per block from the incoming MIDI and each
    sound generator processes its own copy; events of later blocks wait in further buffers
    and move across by timestamp. Nothing here allocates or locks, so every operation may run
    on the audio thread. A full buffer drops further records silently.
*/
class OrvoEventBuffer
{
public:
    static constexpr int bufferSize = 256;

    /** The grid in samples that alignEventsToRaster() snaps timestamps to. */
    static constexpr int rasterSize = 8;

    OrvoEventBuffer() noexcept = default;

    //==============================================================================
    /** Inserts behind every record with the same or a lower timestamp (arrival order is kept
        among equal timestamps); dropped when the buffer is full.
    */
    void addEvent (const OrvoEvent& e) noexcept;

    /** Converts the message, stamps it with the sample position and inserts it sorted; an
        unsupported message is added as an Empty record.
    */
    void addEvent (const juce::MidiMessage& message, int samplePosition) noexcept;

    /** Replaces the content with the block's MIDI messages, in the MIDI buffer's order and
        stamped with their sample positions. Unsupported messages are skipped and messages
        beyond the 256th dropped. Nothing allocates, also for system-exclusive data.
    */
    void addEvents (const juce::MidiBuffer& midiBuffer) noexcept;

    /** Adds each record of the other buffer, in its order, with the sorted insert. */
    void addEvents (const OrvoEventBuffer& otherBuffer) noexcept;

    /** Inserts the record at the position, moving the later records up by one. The position
        is clamped into 0..count, and the record is dropped when the buffer is full.
    */
    void insertEventAtPosition (const OrvoEvent& e, int positionInBuffer) noexcept;

    /** Zeroes the used slots and empties the buffer. */
    void clear() noexcept;

    /** Copies the other buffer's records and count; slots beyond its count are left as they
        were.
    */
    void copyFrom (const OrvoEventBuffer& otherBuffer) noexcept;

    /** Equal counts and equal used records (all 16 bytes of each). */
    bool operator== (const OrvoEventBuffer& other) const noexcept;
    bool operator!= (const OrvoEventBuffer& other) const noexcept { return ! operator== (other); }

    //==============================================================================
    /** A copy of the record at the index; an Empty record for indexes outside 0..255. */
    OrvoEvent getEvent (int index) const noexcept;

    /** Removes and returns the record at the index, moving the later ones down; an Empty
        record when the index is not below the count.
    */
    OrvoEvent popEvent (int index) noexcept;

    int getNumUsed() const noexcept     { return numUsed; }
    bool isEmpty() const noexcept       { return numUsed == 0; }

    //==============================================================================
    /** Subtracts the delta from every timestamp, clamping into the valid range. */
    void subtractFromTimeStamps (int delta) noexcept;

    /** Multiplies every timestamp by the factor, clamping into the valid range. */
    void multiplyTimeStamps (int factor) noexcept;

    /** Moves the leading records with a timestamp below the limit into the target (sorted;
        dropped when the target is full).
    */
    void moveEventsBelow (OrvoEventBuffer& targetBuffer, int highestTimestamp) noexcept;

    /** Moves every record from the first one with a timestamp at or above the limit into the
        target (sorted; dropped when the target is full).
    */
    void moveEventsAbove (OrvoEventBuffer& targetBuffer, int lowestTimestamp) noexcept;

    /** Sorts the used records by ascending timestamp; records with equal timestamps keep their
        order. Audio-thread safe.
    */
    void sortTimeStamps() noexcept;

    bool timeStampsAreSorted() const noexcept;

    /** The first record's timestamp, 0 when empty. */
    int getMinTimeStamp() const noexcept;

    /** The last used record's timestamp, 0 when empty. */
    int getMaxTimeStamp() const noexcept;

    /** Snaps every timestamp to the nearest multiple of rasterSize (a remainder of exactly
        half rounds down) and keeps it below maxTimestamp, the block length.
    */
    void alignEventsToRaster (int maxTimestamp) noexcept;

    //==============================================================================
    /** Walks the records of a buffer from the front, optionally skipping ignored or
        artificial ones. It reads the count on every step, so records inserted behind the
        current position while iterating are visited. Safe on the audio thread.
    */
    template <typename BufferType>
    class IteratorBase
    {
    public:
        using EventType = std::conditional_t<std::is_const_v<BufferType>, const OrvoEvent, OrvoEvent>;

        explicit IteratorBase (BufferType& bufferToIterate) noexcept
            : buffer (bufferToIterate)
        {
        }

        /** Copies the next record that is not skipped and its timestamp; false at the end. */
        bool getNextEvent (OrvoEvent& out, int& samplePosition, bool skipIgnoredEvents, bool skipArtificialEvents) noexcept
        {
            if (auto* e = getNextEventPointer (skipIgnoredEvents, skipArtificialEvents))
            {
                out = *e;
                samplePosition = e->getTimeStamp();
                return true;
            }

            return false;
        }

        /** The next record that is not skipped, in place in the buffer; null at the end. */
        EventType* getNextEventPointer (bool skipIgnoredEvents, bool skipArtificialEvents) noexcept
        {
            while (index < buffer.numUsed)
            {
                auto& e = buffer.buffer[index];

                if ((skipIgnoredEvents && e.isIgnored()) || (skipArtificialEvents && e.isArtificial()))
                {
                    ++index;
                    continue;
                }

                ++index;
                return &e;
            }

            return nullptr;
        }

    private:
        BufferType& buffer;
        int index = 0;
    };

    /** Iterates a buffer whose records may be changed in place. */
    using Iterator = IteratorBase<OrvoEventBuffer>;

    /** Iterates a buffer that is only read. */
    using ConstIterator = IteratorBase<const OrvoEventBuffer>;

private:
    //==============================================================================
    void zeroSlots (int start, int end) noexcept;

    OrvoEvent buffer[bufferSize];
    int numUsed = 0;
};

} // namespace orvo
