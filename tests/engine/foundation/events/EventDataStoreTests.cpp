#include "engine/foundation/events/EventDataStore.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

TEST (EventDataStore, AValueIsReadOnlyForTheEventIdAndSlotItWasWrittenFor)
{
    EventDataStore store;
    double value = -1.0;

    EXPECT_FALSE (store.getValue (5, 3, value)) << "nothing written yet";
    EXPECT_TRUE (store.setValue (5, 3, 0.5));

    struct Case { std::uint16_t eventId; int slot; bool found; };

    const Case cases[] = {
        { 5, 3, true },
        { 5, 4, false },
        { 6, 3, false },
        { 5 + EventDataStore::numEvents, 3, false },     // shares the entry, but not the id
    };

    for (const auto& c : cases)
    {
        value = -1.0;
        EXPECT_EQ (store.getValue (c.eventId, c.slot, value), c.found) << c.eventId << "/" << c.slot;
        EXPECT_EQ (value, c.found ? 0.5 : -1.0) << c.eventId << "/" << c.slot;
    }

    // An id 1024 further takes the entry over.
    EXPECT_TRUE (store.setValue (5 + EventDataStore::numEvents, 3, 0.25));
    EXPECT_FALSE (store.getValue (5, 3, value));

    store.clear();
    EXPECT_FALSE (store.getValue (5 + EventDataStore::numEvents, 3, value));
}

TEST (EventDataStore, EventIdZeroAndSlotsOutsideTheStoreAreRefused)
{
    EventDataStore store;
    double value = -1.0;

    for (const int slot : { -1, 16, 17, 255 })
    {
        EXPECT_FALSE (store.setValue (1023, slot, 1.0)) << slot;
        EXPECT_FALSE (store.getValue (1023, slot, value)) << slot;
    }

    EXPECT_FALSE (store.setValue (0, 0, 1.0));
    EXPECT_FALSE (store.getValue (0, 0, value));

    EXPECT_TRUE (store.setValue (1023, 15, 1.0)) << "the last entry";
    EXPECT_EQ (EventDataStore::getEntryIndex (1023, 15), EventDataStore::numEntries - 1);
}

} // namespace
} // namespace orvo
