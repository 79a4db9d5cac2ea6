#include "engine/foundation/events/EventDataStore.h"

namespace orvo
{

EventDataStore::EventDataStore()
    : entries (std::make_unique<Entry[]> ((size_t) numEntries))
{
}

EventDataStore::~EventDataStore() = default;

bool EventDataStore::setValue (std::uint16_t eventId, int slot, double value) noexcept
{
    if (eventId == 0 || ! isValidSlot (slot))
        return false;

    auto& e = entries[(size_t) getEntryIndex (eventId, slot)];
    e.value.store (value, std::memory_order_relaxed);
    e.eventId.store (eventId, std::memory_order_relaxed);
    return true;
}

bool EventDataStore::getValue (std::uint16_t eventId, int slot, double& value) const noexcept
{
    if (eventId == 0 || ! isValidSlot (slot))
        return false;

    const auto& e = entries[(size_t) getEntryIndex (eventId, slot)];

    if (e.eventId.load (std::memory_order_relaxed) != eventId)
        return false;

    value = e.value.load (std::memory_order_relaxed);
    return true;
}

void EventDataStore::clear() noexcept
{
    for (int i = 0; i < numEntries; ++i)
    {
        entries[(size_t) i].eventId.store (0, std::memory_order_relaxed);
        entries[(size_t) i].value.store (0.0, std::memory_order_relaxed);
    }
}

} // namespace orvo
