#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvo
{

/** Numbers that scripts attach to a playing note, read back by the event-data modulators.

    The store has 16 slots for each of 1024 event ids; the entry of (event id, slot) sits at
    (event id mod 1024) * 16 + slot and remembers the full id it was written for, so that ids
    sharing a row are told apart when reading. The main controller owns one.

    Reads and writes take no lock and never allocate. Each entry carries a version that is odd
    while a write is under way, so a reader on another thread takes the id and the value of one
    and the same write, or nothing: never the value of another id that shares the entry.
*/
class EventDataStore
{
public:
    static constexpr int numEvents = 1024;
    static constexpr int numSlots = 16;
    static constexpr int numEntries = numEvents * numSlots;

    EventDataStore();
    ~EventDataStore();

    /** The position of the entry of (event id, slot). The slot is not masked: the store holds
        only slots 0 to 15, so callers must keep it there.
    */
    static int getEntryIndex (std::uint16_t eventId, int slot) noexcept
    {
        return ((int) eventId % numEvents) * numSlots + slot;
    }

    /** Writes the value for the event id and slot; refuses event id 0 and slots outside 0 to 15.
        Any thread.
    */
    bool setValue (std::uint16_t eventId, int slot, double value) noexcept;

    /** The value written for exactly this event id and slot, or false when there is none (also
        for event id 0 and slots outside 0 to 15, and when writes to the entry keep overlapping
        the read). Any thread.
    */
    bool getValue (std::uint16_t eventId, int slot, double& value) const noexcept;

    /** Forgets every value. */
    void clear() noexcept;

private:
    struct Entry
    {
        std::atomic<std::uint32_t> version { 0 };
        std::atomic<std::uint16_t> eventId { 0 };
        std::atomic<double> value { 0.0 };
    };

    /** How often a read starts again while writes overlap it before it gives up. */
    static constexpr int maxReadAttempts = 16;

    static void write (Entry& e, std::uint16_t eventId, double value) noexcept;

    static bool isValidSlot (int slot) noexcept     { return juce::isPositiveAndBelow (slot, numSlots); }

    std::unique_ptr<Entry[]> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventDataStore)
};

} // namespace orvo
