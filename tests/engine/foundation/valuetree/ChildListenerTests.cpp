/*
 * Records child events as short strings and compares them with what ChildListener and
 * RecursiveTypedChildListener should report in synchronous, asynchronous and coalesced mode.
 * Attaching a callback reports the existing children first, so the record is cleared before later
 * changes are checked. Deferred modes deliver from the message loop, which flush runs. The last
 * test adds a second thread and a tree lock to check that writer and delivery don't block each
 * other.
 */
#include "engine/foundation/valuetree/ChildListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    const juce::Identifier name ("name");

    juce::ValueTree makeChild (const juce::String& type, const juce::String& n)
    {
        // Braces matter here: with parentheses this line would declare a function.
        juce::ValueTree t { juce::Identifier (type) };
        t.setProperty (name, n, nullptr);
        return t;
    }

    /** A parent with two children "x" and "y", and a recorder of child events as "+x" / "-x". */
    struct ChildFixture  : public ::testing::Test
    {
        ChildFixture()
        {
            parent.appendChild (makeChild ("Item", "x"), nullptr);
            parent.appendChild (makeChild ("Item", "y"), nullptr);
        }

        ChildListener::Callback callback()
        {
            // The callback captures the fixture, so a listener must not outlive it; the tests keep
            // theirs as locals.
            return [this] (juce::ValueTree& c, bool added) { calls.add ((added ? "+" : "-") + c[name].toString()); };
        }

        static void flush()     { orvo::testing::runMessageLoopFor (20); }

        juce::ValueTree parent { "Parent" };
        juce::StringArray calls;
    };
}

TEST_F (ChildFixture, InitialChildrenAreReportedInEveryMode)
{
    for (auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously, AsyncMode::Coalesced })
    {
        calls.clear();
        ChildListener l;
        l.setCallback (parent, mode, callback());
        flush();

        EXPECT_EQ (calls, juce::StringArray ({ "+x", "+y" })) << (int) mode;
    }
}

TEST_F (ChildFixture, SynchronousEventsRememberTheParentAndRemovalIndex)
{
    ChildListener l;
    l.setCallback (parent, AsyncMode::Synchronously, callback());
    calls.clear();

    parent.appendChild (makeChild ("Item", "z"), nullptr);
    // The children are now x, y, z, so index 1 is "y"; the index stays readable after the removal.
    parent.removeChild (1, nullptr);

    EXPECT_EQ (calls, juce::StringArray ({ "+z", "-y" }));
    EXPECT_EQ (l.getParentTree(), parent);
    EXPECT_EQ (l.getRemoveIndex(), 1);
}

TEST_F (ChildFixture, CoalescedAdditionsReportEveryChildOnce)
{
    ChildListener l;
    l.setCallback (parent, AsyncMode::Coalesced, callback());
    flush();
    calls.clear();

    parent.appendChild (makeChild ("Item", "z"), nullptr);
    parent.appendChild (makeChild ("Item", "w"), nullptr);
    flush();

    // A coalesced update lists the current children again, x and y included, instead of just the
    // two new ones.
    EXPECT_EQ (calls, juce::StringArray ({ "+x", "+y", "+z", "+w" }));
}

TEST_F (ChildFixture, AsynchronousEventsArriveInOrderWithoutDuplicates)
{
    ChildListener l;
    l.setCallback (parent, AsyncMode::Asynchronously, callback());
    flush();
    calls.clear();

    // The same node is added twice. Its second "+z" is merged into the first, so four changes give
    // three events.
    auto z = makeChild ("Item", "z");
    parent.appendChild (z, nullptr);
    parent.removeChild (z, nullptr);
    parent.appendChild (z, nullptr);
    parent.removeChild (0, nullptr);
    EXPECT_TRUE (calls.isEmpty());

    flush();
    EXPECT_EQ (calls, juce::StringArray ({ "+z", "-z", "-x" }));
}

TEST_F (ChildFixture, ChildrenOfDescendantsAreReportedOnlyWhenAskedFor)
{
    for (auto descendants : { false, true })
    {
        ChildListener l;
        l.setReportDescendantChildEvents (descendants);
        l.setCallback (parent, AsyncMode::Synchronously, callback());
        calls.clear();

        auto inner = parent.getChild (0);
        inner.appendChild (makeChild ("Item", "deep"), nullptr);
        inner.removeAllChildren (nullptr);

        // One addition and one removal below "x" make two events, or none when descendants are
        // off.
        EXPECT_EQ (calls.size(), descendants ? 2 : 0);
    }
}

TEST_F (ChildFixture, TypedListenerReportsListedTypesOfTheWholeSubtree)
{
    parent.getChild (0).appendChild (makeChild ("Leaf", "deep"), nullptr);

    RecursiveTypedChildListener l;
    l.setTypesToWatch ({ juce::Identifier ("Leaf") });
    l.setCallback (parent, AsyncMode::Synchronously, callback());
    EXPECT_EQ (calls, juce::StringArray ({ "+deep" }));
    EXPECT_EQ (l.getParentTree(), parent) << "the walk ends on \"y\", a child of the parent";
    EXPECT_EQ (l.getRemoveIndex(), -1);
    calls.clear();

    auto inner = parent.getChild (1);
    inner.appendChild (makeChild ("Item", "ignored"), nullptr);
    inner.appendChild (makeChild ("Leaf", "new"), nullptr);
    // Index 1 counts all children of "y": the unlisted "Item" sits at 0 and the "Leaf" at 1.
    inner.removeChild (1, nullptr);

    EXPECT_EQ (calls, juce::StringArray ({ "+new", "-new" }));
    EXPECT_EQ (l.getParentTree(), inner);
    EXPECT_EQ (l.getRemoveIndex(), 1);
}

TEST_F (ChildFixture, TypedListenerWatchingItsRootsTypeReportsTheRootFirstParentFirst)
{
    juce::ValueTree top ("Top");
    // Gives the root a parent of its own, which getParentTree should return for the root's report.
    top.appendChild (parent, nullptr);
    parent.getChild (0).appendChild (makeChild ("Item", "deep"), nullptr);
    parent.setProperty (name, "root", nullptr);

    RecursiveTypedChildListener l;
    l.setTypesToWatch ({ parent.getType(), juce::Identifier ("Item") });

    juce::Array<juce::ValueTree> parentsSeen;
    l.setCallback (parent, AsyncMode::Synchronously, [&] (juce::ValueTree& c, bool added)
    {
        calls.add ((added ? "+" : "-") + c[name].toString());
        // Read inside the callback, because getParentTree describes the latest event and later
        // ones replace it.
        parentsSeen.add (l.getParentTree());
    });

    // The walk goes depth first: "deep" comes right after its parent "x" and before "y".
    EXPECT_EQ (calls, juce::StringArray ({ "+root", "+x", "+deep", "+y" }));
    ASSERT_EQ (parentsSeen.size(), 4);
    EXPECT_EQ (parentsSeen[0], top);
    EXPECT_EQ (parentsSeen[2], parent.getChild (0));
}

TEST_F (ChildFixture, TypedListenerCoalescedReportsOnlyListedTypes)
{
    parent.getChild (0).appendChild (makeChild ("Leaf", "deep"), nullptr);

    RecursiveTypedChildListener l;
    l.setTypesToWatch ({ juce::Identifier ("Leaf") });
    l.setCallback (parent, AsyncMode::Coalesced, callback());
    flush();

    EXPECT_EQ (calls, juce::StringArray ({ "+deep" }));
}

TEST_F (ChildFixture, ResetStopsDeliveryAndDropsPendingChildrenInEveryMode)
{
    // The fixture's parent carries over between rounds: each round adds two children and removes
    // one, so there are children left to report at the end.
    for (auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously, AsyncMode::Coalesced })
    {
        ChildListener l;
        l.setCallback (parent, mode, callback());
        parent.appendChild (makeChild ("Item", "pending"), nullptr);

        // Synchronous mode has already reported "pending", so the record is cleared before the
        // reset; in the deferred modes that child is still waiting.
        calls.clear();
        l.reset();
        parent.appendChild (makeChild ("Item", "late"), nullptr);
        parent.removeChild (0, nullptr);
        flush();

        EXPECT_TRUE (calls.isEmpty()) << (int) mode << ": " << calls.joinIntoString (",");

        // A reset listener can watch again.
        l.setCallback (parent, AsyncMode::Synchronously, callback());
        EXPECT_FALSE (calls.isEmpty()) << (int) mode;
        calls.clear();
    }
}

#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// A delivery that reads the tree under its lock, while another thread adds children under the
// write side: the writer's report must not wait for a delivery that waits for the writer.
TEST (ChildListenerConcurrency, DeliveryThatReadsUnderTheTreeLockDoesNotDeadlockAWriter)
{
    auto lock = std::make_shared<orvo::SpinReadWriteLock>();
    juce::ValueTree parent ("Parent");
    std::atomic<int> delivered { 0 };
    std::atomic<bool> writerDone { false }, finished { false };

    ChildListener l;
    l.setTreeLock (lock);
    l.setCallback (parent, AsyncMode::Asynchronously, [&] (juce::ValueTree&, bool)
    {
        // Makes the delivery last longer than the writer's 300 microsecond pause, so that the two
        // are likely to meet at the lock.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const orvo::SpinReadWriteLock::ScopedReadLock rl (*lock);
        ++delivered;
    });

    std::thread watchdog ([&]
    {
        // Allows 500 * 10 ms, about 5 seconds. The process is aborted because stuck threads can't
        // be joined, so the test could not fail in the normal way.
        for (int i = 0; i < 500 && ! finished.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! finished.load())
        {
            std::fprintf (stderr, "deadlock: delivery and writer wait for each other\n");
            std::abort();
        }
    });

    std::thread writer ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            {
                // The inner scope releases the lock before the pause, which lets readers in.
                const orvo::SpinReadWriteLock::ScopedWriteLock wl (*lock);
                parent.appendChild (juce::ValueTree ("Item"), nullptr);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        writerDone = true;
    });

    // Deliveries run on this thread, so it has to keep the loop going; joining the writer straight
    // away would mean no delivery runs while it writes.
    while (! writerDone.load())
        orvo::testing::runMessageLoopFor (5);

    writer.join();
    orvo::testing::runMessageLoopFor (20);
    // Must come before the join, or the watchdog would run to its limit and abort.
    finished = true;
    watchdog.join();

    EXPECT_GT (delivered.load(), 0);
}
