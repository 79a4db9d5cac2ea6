/*
 * Checks that a listener on a root hears changes of the listed properties in the root and at any
 * depth below it, and gets the tree that changed. The fixture chains three trees and records each
 * call as "Type.id".
 */
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    const juce::Identifier a ("a"), b ("b");

    void flushAsyncUpdates()
    {
        orvo::testing::runMessageLoopFor (20);
    }

    struct RecursiveFixture  : public ::testing::Test
    {
        RecursiveFixture()
        {
            root.appendChild (child, nullptr);
            child.appendChild (grandChild, nullptr);
        }

        RecursivePropertyListener::Callback callback()
        {
            return [this] (juce::ValueTree& t, const juce::Identifier& id) { calls.add (t.getType().toString() + "." + id.toString()); };
        }

        juce::ValueTree root { "Root" }, child { "Child" }, grandChild { "GrandChild" };
        juce::StringArray calls;
    };
}

TEST_F (RecursiveFixture, SynchronousChangesAnywhereBelowTheRootArriveWithTheirTree)
{
    RecursivePropertyListener l;
    l.setCallback (root, { a }, AsyncMode::Synchronously, callback());
    EXPECT_TRUE (calls.isEmpty());

    grandChild.setProperty (a, 1, nullptr);
    child.setProperty (b, 1, nullptr);
    root.setProperty (a, 1, nullptr);

    EXPECT_EQ (calls, juce::StringArray ({ "GrandChild.a", "Root.a" }));
}

TEST_F (RecursiveFixture, AnEmptyIdListWatchesNothing)
{
    RecursivePropertyListener l;
    l.setCallback (root, {}, AsyncMode::Synchronously, callback());

    // Unlike PropertyListener, where an empty list means all properties, here it lets nothing
    // through.
    grandChild.setProperty (a, 1, nullptr);
    EXPECT_TRUE (calls.isEmpty());
}

TEST_F (RecursiveFixture, AsynchronousChangesArriveInOrderAndCoalescedOnesOnce)
{
    struct Case { AsyncMode mode; juce::StringArray expected; };
    // Both modes wait for the message loop. Coalesced merges repeats of the same tree and id, so
    // the second Child.a is dropped, while Child and GrandChild stay separate and keep their
    // order.
    const Case cases[] = { { AsyncMode::Asynchronously, { "Child.a", "GrandChild.a", "Child.a" } },
                           { AsyncMode::Coalesced, { "Child.a", "GrandChild.a" } } };

    // Keeps rising across both rounds (1 to 3, then 4 to 6), because storing an equal value would
    // send no notification.
    int value = 0;

    for (const auto& tc : cases)
    {
        calls.clear();
        RecursivePropertyListener l;
        l.setCallback (root, { a }, tc.mode, callback());

        child.setProperty (a, ++value, nullptr);
        grandChild.setProperty (a, ++value, nullptr);
        child.setProperty (a, ++value, nullptr);
        EXPECT_TRUE (calls.isEmpty());

        flushAsyncUpdates();
        EXPECT_EQ (calls, tc.expected);
    }
}
