#pragma once

#include "engine/foundation/events/EventDataStore.h"

namespace orvo
{

/** How the event-data modulator and envelope pick their slot of the event-data store and read
    a note's value from it, so that both take the same slot for the same attribute and treat a
    script's number alike.
*/
struct EventDataSlot
{
    /** The highest slot: the store keeps slots 0 to 15 of each event. */
    static constexpr int maxIndex = EventDataStore::numSlots - 1;

    /** The slot for an attribute value: truncated, taken as an unsigned byte (-1 gives 255) and
        limited to the last slot. NaN and infinities count as 0.
    */
    static juce::uint8 fromAttribute (float newValue) noexcept;

    /** The number stored for the event in the slot, or the default value when nothing was
        written. NaN and infinities read as 0. Audio thread.
    */
    static float read (const EventDataStore& store, std::uint16_t eventId,
                       juce::uint8 slot, float defaultValue) noexcept;
};

} // namespace orvo
