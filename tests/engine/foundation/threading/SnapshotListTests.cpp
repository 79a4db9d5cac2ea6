#include "engine/foundation/threading/SnapshotList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using orvo::SnapshotList;

namespace
{
    // Long enough for a change to have returned if it were not waiting.
    void giveAChangeTimeToReturn()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }

    /** Counts its live copies, so that a test sees when a list holding it is deleted. */
    struct TrackedElement
    {
        explicit TrackedElement (std::shared_ptr<int> c) : liveCount (std::move (c))   { ++*liveCount; }
        TrackedElement (const TrackedElement& other) : liveCount (other.liveCount)             { ++*liveCount; }
        ~TrackedElement()                                                               { --*liveCount; }

        std::shared_ptr<int> liveCount;
    };
}

TEST (SnapshotList, AReaderKeepsTheListItSawWhileAChangeWaitsForItToLeave)
{
    SnapshotList<int> list;
    list.add (1);

    std::atomic<bool> changed { false };
    std::unique_ptr<std::thread> writer;

    {
        const SnapshotList<int>::Reader reader (list);

        writer = std::make_unique<std::thread> ([&]
        {
            list.change ([] (auto& l) { l.push_back (2); l.erase (l.begin()); });
            changed = true;
        });

        // The new list is published before the change waits: readers made now see it.
        while (*SnapshotList<int>::Reader (list) != std::vector<int> { 2 })
            std::this_thread::yield();

        giveAChangeTimeToReturn();
        EXPECT_FALSE (changed.load()) << "the old list is still read";
        EXPECT_EQ (*reader, std::vector<int> { 1 });
    }

    writer->join();
    EXPECT_TRUE (changed.load());
    EXPECT_EQ (*SnapshotList<int>::Reader (list), std::vector<int> { 2 });
}

TEST (SnapshotList, AReplacedListIsDeletedOnceAndTheLastWithTheOwner)
{
    auto liveCount = std::make_shared<int> (0);

    {
        SnapshotList<TrackedElement> list;

        for (int n = 0; n < 5; ++n)
            list.add (TrackedElement (liveCount));

        EXPECT_EQ (*liveCount, 5) << "only the published list holds elements";
        list.change ([] (auto& l) { l.clear(); });
        EXPECT_EQ (*liveCount, 0);

        list.add (TrackedElement (liveCount));
    }

    EXPECT_EQ (*liveCount, 0);
}

// Readers on several threads while one thread keeps changing the list: every reader sees a
// whole list (all its values in order), and no list is deleted under a reader. Run under
// ThreadSanitizer and AddressSanitizer.
TEST (SnapshotListConcurrency, ReadersOnManyThreadsSeeWholeListsWhileOneThreadChangesIt)
{
    SnapshotList<int> list;
    std::atomic<bool> stop { false };
    std::atomic<int> numBrokenLists { 0 }, numReads { 0 };

    std::vector<std::thread> readers;

    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back ([&]
        {
            while (! stop.load())
            {
                const SnapshotList<int>::Reader r (list);

                for (size_t i = 0; i < r->size(); ++i)
                    if ((*r)[i] != (int) i)
                        numBrokenLists.fetch_add (1);

                numReads.fetch_add (1);
            }
        });
    }

    // a loaded machine may not run the readers at all during a fixed number of changes: the
    // writer goes on until they have read many times (or the time is up)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    for (int n = 0; n < 2000 || (numReads.load() < 1000 && std::chrono::steady_clock::now() < deadline); ++n)
    {
        if (n % 7 == 6)
            list.change ([] (auto& l) { l.clear(); });
        else
            list.change ([] (auto& l) { l.push_back ((int) l.size()); });
    }

    stop = true;

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (numBrokenLists.load(), 0);
    EXPECT_GT (numReads.load(), 0);
}
