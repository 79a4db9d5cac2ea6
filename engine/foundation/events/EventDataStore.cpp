/*
 * Keeps numbers per event id and slot in a fixed table whose entries each have their own version
 * counter. A writer claims an entry by making its version odd and releases it by making it even
 * again. A reader copies the fields and accepts them only if the version did not move meanwhile
 * and the stored id is the one asked for.
 */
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

    write (entries[(size_t) getEntryIndex (eventId, slot)], eventId, value);
    return true;
}

void EventDataStore::write (Entry& e, std::uint16_t eventId, double value) noexcept
{
    // Make the version odd; a second writer of the same entry waits for the first to finish,
    // which takes only the few stores below.
    auto version = e.version.load (std::memory_order_relaxed);

    for (;;)
    {
        if ((version & 1u) == 0
             && e.version.compare_exchange_weak (version, version + 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;

        version = e.version.load (std::memory_order_relaxed);
    }

    // Orders the odd version before the fields: a reader that picks up a new field also finds the
    // version changed and retries.
    std::atomic_thread_fence (std::memory_order_release);
    e.eventId.store (eventId, std::memory_order_relaxed);
    e.value.store (value, std::memory_order_relaxed);
    // An entry at version 4 is at 5 during the write and at 6 afterwards.
    e.version.store (version + 2, std::memory_order_release);
}

bool EventDataStore::getValue (std::uint16_t eventId, int slot, double& value) const noexcept
{
    if (eventId == 0 || ! isValidSlot (slot))
        return false;

    const auto& e = entries[(size_t) getEntryIndex (eventId, slot)];

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const auto before = e.version.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        const auto storedId = e.eventId.load (std::memory_order_relaxed);
        const auto storedValue = e.value.load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);

        if (e.version.load (std::memory_order_relaxed) != before)
            continue;

        // Ids 5 and 1029 share a row, so a consistent entry may still belong to the other id.
        if (storedId != eventId)
            return false;

        value = storedValue;
        return true;
    }

    return false;
}

void EventDataStore::clear() noexcept
{
    // Id 0 marks an entry as free, since setValue() and getValue() both refuse it.
    for (int i = 0; i < numEntries; ++i)
        write (entries[(size_t) i], 0, 0.0);
}

} // namespace orvo
