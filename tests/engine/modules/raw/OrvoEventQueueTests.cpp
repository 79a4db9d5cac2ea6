/*
 * Checks a bounded event queue at its limits and across threads: a push into a full queue returns
 * false and leaves the queued events untouched, a pop from an empty one returns false, and events
 * come out in the order they went in.
 */
#include "engine/modules/raw/OrvoEventQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace raw
{
namespace
{

orvo::OrvoEvent note (int number)
{
    return orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, number, 100, 1);
}

TEST (OrvoEventQueue, AFullQueueDropsTheEventAndSaysSo)
{
    OrvoEventQueue queue (3);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (queue.push (note (60 + i))) << i;

    EXPECT_FALSE (queue.push (note (99)));
    EXPECT_EQ (queue.getNumReady(), 3);

    orvo::OrvoEvent e;

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (queue.pop (e));
        EXPECT_EQ (e.getNoteNumber(), 60 + i) << "in order";
    }

    EXPECT_FALSE (queue.pop (e));
    EXPECT_TRUE (queue.push (note (61))) << "room again once emptied";
}

TEST (OrvoEventQueueConcurrency, OneProducerAndOneConsumerPassEveryEventInOrder)
{
    OrvoEventQueue queue (16);
    constexpr int numEvents = 20000;

    std::thread producer ([&queue]
    {
        // The counter rises only after an accepted push, so a full queue makes the producer retry
        // the same event instead of skipping it.
        for (int i = 0; i < numEvents;)
            if (queue.push (note (i % 128)))
                ++i;
    });

    orvo::OrvoEvent e;

    for (int received = 0; received < numEvents;)
    {
        if (queue.pop (e))
        {
            ASSERT_EQ (e.getNoteNumber(), received % 128);
            ++received;
        }
    }

    producer.join();
    EXPECT_FALSE (queue.pop (e));
}

} // namespace
} // namespace raw
