/*
 * Checks that an event stack pops the newest record first, keeps a fixed capacity, and finds or
 * removes records by event id. Comparing whole records rather than ids alone shows which of
 * several records came back.
 */
#include "engine/foundation/events/OrvoEventStack.h"

#include <gtest/gtest.h>

using orvo::OrvoEvent;
using orvo::OrvoEventStack;

namespace
{
    OrvoEvent noteWithId (int id)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60 + id % 12, 100, 1);
        e.setEventId ((std::uint16_t) id);
        return e;
    }
}

TEST (OrvoEventStack, PopReturnsRecordsInReverseOrderThenEmptyRecords)
{
    OrvoEventStack stack;
    EXPECT_EQ (stack.getLast(), nullptr);

    stack.insert (noteWithId (1));
    stack.insert (noteWithId (2));
    ASSERT_NE (stack.getLast(), nullptr);
    EXPECT_EQ (stack.getLast()->getEventId(), 2);

    EXPECT_EQ (stack.pop(), noteWithId (2));
    EXPECT_EQ (stack.pop(), noteWithId (1));
    EXPECT_TRUE (stack.pop().isEmpty());
    EXPECT_EQ (stack.size(), 0);
}

TEST (OrvoEventStack, InsertOnAFullStackReplacesTheTop)
{
    OrvoEventStack stack;

    for (int i = 0; i < OrvoEventStack::stackSize; ++i)
        stack.insert (noteWithId (i));

    // The overflowing insert overwrites the record with id stackSize - 1, so the size stays put
    // and the next pop after 99 gives stackSize - 2.
    stack.insert (noteWithId (99));

    EXPECT_EQ (stack.size(), OrvoEventStack::stackSize);
    EXPECT_EQ (stack.pop(), noteWithId (99));
    EXPECT_EQ (stack.pop(), noteWithId (OrvoEventStack::stackSize - 2));
}

TEST (OrvoEventStack, LookupByIdFindsTheLowestMatchAndRemovalClosesTheGap)
{
    OrvoEventStack stack;

    auto first = noteWithId (5);
    // The odd velocity tells this record from the later one that shares id 5; without it, the test
    // couldn't see which was found.
    first.setVelocity (1);

    for (auto e : { first, noteWithId (7), noteWithId (5), noteWithId (9) })
        stack.insert (e);

    OrvoEvent found;
    EXPECT_TRUE (stack.peekEventWithId (5 + 65536, found));   // ids compare as 16-bit values
    EXPECT_EQ (found, first);
    EXPECT_EQ (stack.size(), 4);

    EXPECT_TRUE (stack.removeEventWithId (5, found));
    EXPECT_EQ (found, first);
    EXPECT_EQ (stack.size(), 3);

    // Removing the bottom record leaves 7, 5, 9, so the second record with id 5 survives, in
    // order.
    EXPECT_EQ (stack.pop(), noteWithId (9));
    EXPECT_EQ (stack.pop(), noteWithId (5));
    EXPECT_EQ (stack.pop(), noteWithId (7));

    EXPECT_FALSE (stack.peekEventWithId (5, found));
    EXPECT_FALSE (stack.removeEventWithId (5, found));
}
