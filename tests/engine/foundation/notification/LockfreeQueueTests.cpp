/*
 * Exercises a fixed-capacity first-in, first-out queue, on one thread and then with four producers
 * against one consumer. The single-threaded tests cover a refused push, order around the ring, the
 * release of stored entries and draining, in full or cut short. The concurrent one tags each value
 * with its producer, so that loss, repetition and reordering show up.
 */
#include "engine/foundation/notification/LockfreeQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using orvo::LockfreeQueue;

TEST (LockfreeQueue, RefusesAPushWhenFullAndKeepsOrderAcrossWrapArounds)
{
    LockfreeQueue<int> queue (3);
    EXPECT_EQ (queue.getCapacity(), 3);
    EXPECT_TRUE (queue.isEmpty());

    int next = 0, expected = 0;

    // The first round pushes 0, 1, 2 and takes 0, 1; later rounds have room for two more. After
    // ten rounds 21 values went in and 20 came out, so 20 is the one left.
    for (int round = 0; round < 10; ++round)
    {
        while (queue.push (next))
            ++next;

        EXPECT_EQ (queue.size(), 3);

        // Take two, leaving one behind, so the positions move around the ring.
        for (int i = 0; i < 2; ++i)
        {
            int value = -1;
            ASSERT_TRUE (queue.pop (value));
            EXPECT_EQ (value, expected++);
        }
    }

    int value = -1;
    ASSERT_TRUE (queue.pop (value));
    EXPECT_EQ (value, expected);
    EXPECT_FALSE (queue.pop (value));
    EXPECT_TRUE (queue.isEmpty());
}

TEST (LockfreeQueue, ReleasesEntriesWhenTakenOrWhenDestroyed)
{
    auto shared = std::make_shared<int> (7);

    {
        LockfreeQueue<std::shared_ptr<int>> queue (4);
        queue.push (shared);
        queue.push (shared);
        EXPECT_EQ (shared.use_count(), 3);

        std::shared_ptr<int> taken;
        ASSERT_TRUE (queue.pop (taken));
        taken.reset();
        // One reference is shared itself, the other the entry still queued: pop must leave no copy
        // in the slot it emptied.
        EXPECT_EQ (shared.use_count(), 2);
    }

    EXPECT_EQ (shared.use_count(), 1);
}

TEST (LockfreeQueue, DrainTakesEverythingOldestFirst)
{
    LockfreeQueue<int> queue (8);

    for (int i = 0; i < 5; ++i)
        queue.push (i);

    std::vector<int> taken;
    EXPECT_EQ (queue.drain ([&] (int v) { taken.push_back (v); }), 5);
    EXPECT_EQ (taken, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (queue.isEmpty());
}

TEST (LockfreeQueue, ADrainStoppedByItsFunctionLeavesTheRestQueued)
{
    LockfreeQueue<int> queue (8);

    for (int i = 0; i < 5; ++i)
        queue.push (i);

    std::vector<int> taken;
    // The value that makes the function return false, here 2, counts as taken, so the next call
    // begins at 3.
    EXPECT_FALSE (queue.callForEveryElementInQueue ([&] (int v) { taken.push_back (v); return v < 2; }));
    EXPECT_EQ (taken, (std::vector<int> { 0, 1, 2 }));

    taken.clear();
    EXPECT_TRUE (queue.callForEveryElementInQueue ([&] (int v) { taken.push_back (v); return true; }));
    EXPECT_EQ (taken, (std::vector<int> { 3, 4 }));
    EXPECT_TRUE (queue.callForEveryElementInQueue ([] (int) { return false; }));
}

TEST (LockfreeQueueConcurrency, EveryPushOfSeveralProducersArrivesOnceInProducerOrder)
{
    // The producer sits above bit 20 and its counter below: producer 2 with counter 5 gives
    // 2097157, which the consumer splits back into 2 and 5. Counters stay under 5000, so the two
    // parts can't overlap.
    constexpr int numProducers = 4, numPerProducer = 5000, shift = 20;

    LockfreeQueue<int> queue (256);
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&queue, p]
        {
            for (int i = 0; i < numPerProducer; ++i)
                while (! queue.push ((p << shift) | i))
                    std::this_thread::yield();
        });

    std::vector<int> nextExpected (numProducers, 0);
    int numReceived = 0, numOutOfOrder = 0;

    while (numReceived < numProducers * numPerProducer)
    {
        int value = 0;

        if (! queue.pop (value))
        {
            std::this_thread::yield();
            continue;
        }

        const auto producer = (size_t) (value >> shift);

        if ((value & ((1 << shift) - 1)) != nextExpected[producer])
            ++numOutOfOrder;

        // Counts up instead of following the received value, so a lost or repeated one puts its
        // successors out of step too.
        ++nextExpected[producer];
        ++numReceived;
    }

    for (auto& t : producers)
        t.join();

    EXPECT_EQ (numOutOfOrder, 0);

    int value = 0;
    EXPECT_FALSE (queue.pop (value));
}
