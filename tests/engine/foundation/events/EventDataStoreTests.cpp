#include "engine/foundation/events/EventDataStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

namespace orvo
{
namespace
{

TEST (EventDataStoreConcurrency, AReaderOnAnotherThreadSeesOnlyValuesThatWereWritten)
{
    EventDataStore store;
    std::atomic<bool> done { false };
    std::atomic<int> numFound { 0 };

    // Every value written for an event id is the id itself, in slot 7.
    std::thread writer ([&]
    {
        for (int round = 0; round < 200; ++round)
            for (int id = 1; id < 2 * EventDataStore::numEvents; id += 3)
                store.setValue ((std::uint16_t) id, 7, (double) id);

        done = true;
    });

    int numWrong = 0;

    while (! done)
    {
        for (int id = 1; id < 2 * EventDataStore::numEvents; id += 3)
        {
            double value = 0.0;

            if (store.getValue ((std::uint16_t) id, 7, value))
            {
                ++numFound;

                // Ids 1024 apart share an entry: the value may be the other id's.
                if (value != (double) id && value != (double) (id ^ EventDataStore::numEvents))
                    ++numWrong;
            }
        }
    }

    writer.join();
    EXPECT_EQ (numWrong, 0);
    EXPECT_GT (numFound.load(), 0);
}


TEST (EventDataStoreConcurrency, AReaderNeverTakesTheValueOfAnotherIdSharingTheEntry)
{
    // Two ids 1024 apart take turns in one entry while another thread reads both: each value
    // read must be the one written for the id asked about, never the other id's.
    EventDataStore store;
    constexpr std::uint16_t first = 5, second = first + EventDataStore::numEvents;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 300000; ++i)
        {
            store.setValue (first, 2, (double) first);
            store.setValue (second, 2, (double) second);
        }

        done = true;
    });

    int numWrong = 0, numFound = 0;

    while (! done)
    {
        for (const auto id : { first, second })
        {
            double value = 0.0;

            if (store.getValue (id, 2, value))
            {
                ++numFound;

                if (value != (double) id)
                    ++numWrong;
            }
        }
    }

    writer.join();
    EXPECT_EQ (numWrong, 0);
    EXPECT_GT (numFound, 0);
}

TEST (EventDataStoreConcurrency, TwoWritersOfIdsSharingAnEntryNeverMixTheirIdsAndValues)
{
    // Each id is written by a thread of its own; every value names the id it was written for
    // (id * 1000000 + count), so a value taken with the other write's id shows at once.
    EventDataStore store;
    constexpr std::uint16_t first = 1023, second = first + EventDataStore::numEvents;
    constexpr int numWrites = 200000;
    std::atomic<int> numRunning { 2 };

    auto writeAll = [&] (std::uint16_t id)
    {
        for (int i = 0; i < numWrites; ++i)
            store.setValue (id, 15, (double) id * 1000000.0 + (double) i);

        --numRunning;
    };

    std::thread firstWriter (writeAll, first);
    std::thread secondWriter (writeAll, second);

    int numWrong = 0, numFound = 0;

    while (numRunning.load() > 0)
    {
        for (const auto id : { first, second })
        {
            double value = 0.0;

            if (store.getValue (id, 15, value))
            {
                ++numFound;

                if ((int) (value / 1000000.0) != (int) id)
                    ++numWrong;
            }
        }
    }

    firstWriter.join();
    secondWriter.join();

    // The last write of each id is found once both are done, unless the other one took the entry.
    double last = 0.0;
    const auto firstKept = store.getValue (first, 15, last) && last == first * 1000000.0 + (numWrites - 1);
    const auto secondKept = store.getValue (second, 15, last) && last == second * 1000000.0 + (numWrites - 1);

    EXPECT_EQ (numWrong, 0);
    EXPECT_GT (numFound, 0);
    EXPECT_NE (firstKept, secondKept);
}

} // namespace
} // namespace orvo
