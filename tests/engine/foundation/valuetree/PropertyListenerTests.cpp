/*
 * Checks how property changes of a juce::ValueTree reach a callback: which ids get through, in
 * which order, how often, and at once or from the message loop. Most tests point a listener at a
 * small tree and compare the "id=value" strings a Recorder collects. setCallback can itself send
 * the current values, so tests of later changes clear that record first. The last test runs stores
 * on a second thread against deliveries from the message loop.
 */
#include "engine/foundation/valuetree/PropertyListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    const juce::Identifier a ("a"), b ("b"), c ("c");

    /** Records every call of a property callback as "id=value". */
    struct Recorder
    {
        // The returned function points at this Recorder, which must therefore outlive the
        // listener; the tests declare it first, so it is destroyed later.
        PropertyListener::Callback callback()
        {
            return [this] (const juce::Identifier& id, const juce::var& v) { calls.add (id.toString() + "=" + v.toString()); };
        }

        juce::StringArray calls;
    };

    juce::ValueTree makeTree()
    {
        juce::ValueTree t ("T");
        t.setProperty (a, 1, nullptr);
        t.setProperty (b, 2, nullptr);
        return t;
    }

    void flushAsyncUpdates()
    {
        orvo::testing::runMessageLoopFor (20);
    }
}

TEST (PropertyListener, SynchronousInitialMessageFollowsTheIdListOrTheTree)
{
    struct Case { juce::Array<juce::Identifier> ids; juce::StringArray expected; };
    // The ids {b, a} are answered in list order, not tree order. An empty list stands for all
    // properties of the tree. c is not in the tree, so its void value prints as nothing: "c=".
    const Case cases[] = { { { b, a }, { "b=2", "a=1" } },
                           { {}, { "a=1", "b=2" } },
                           { { c }, { "c=" } } };

    for (const auto& tc : cases)
    {
        auto tree = makeTree();
        Recorder r;
        PropertyListener l;
        l.setCallback (tree, tc.ids, AsyncMode::Synchronously, r.callback());

        EXPECT_EQ (r.calls, tc.expected);
    }
}

TEST (PropertyListener, DeliversOnlyTheWatchedIds)
{
    struct Case { juce::Array<juce::Identifier> ids; juce::StringArray expected; };
    const Case cases[] = { { { a }, { "a=5" } },
                           { {}, { "a=5", "b=6" } } };

    for (const auto& tc : cases)
    {
        auto tree = makeTree();
        Recorder r;
        PropertyListener l;
        l.setCallback (tree, tc.ids, AsyncMode::Synchronously, r.callback());
        r.calls.clear();

        tree.setProperty (a, 5, nullptr);
        tree.setProperty (b, 6, nullptr);

        EXPECT_EQ (r.calls, tc.expected);
    }
}

TEST (PropertyListener, IgnoresChangesOfDescendants)
{
    auto tree = makeTree();
    juce::ValueTree child ("Child");
    tree.appendChild (child, nullptr);

    Recorder r;
    PropertyListener l;
    l.setCallback (tree, {}, AsyncMode::Synchronously, r.callback());
    r.calls.clear();

    // A ValueTree also tells its listeners about changes in its subtrees, so the listener has to
    // compare the changed tree with its own.
    child.setProperty (a, 9, nullptr);
    EXPECT_TRUE (r.calls.isEmpty());
}

TEST (PropertyListener, RepeatedValuesAreSkippedPerProperty)
{
    auto tree = makeTree();
    Recorder r;
    PropertyListener l;
    l.setCallback (tree, {}, AsyncMode::Synchronously, r.callback());
    r.calls.clear();

    tree.setProperty (a, 7, nullptr);
    // setProperty notifies nobody when the value is equal, so the repeat has to be sent
    // explicitly.
    tree.sendPropertyChangeMessage (a);     // a forced repeat of the delivered value
    tree.setProperty (b, 7, nullptr);       // the same value in another property is a change

    EXPECT_EQ (r.calls, juce::StringArray ({ "a=7", "b=7" }));
}

TEST (PropertyListener, AsynchronousChangesOfOneIdArriveOnceWithTheFinalValue)
{
    auto tree = makeTree();
    Recorder r;
    PropertyListener l;
    l.setCallback (tree, { a }, AsyncMode::Asynchronously, r.callback());
    flushAsyncUpdates();
    EXPECT_EQ (r.calls, juce::StringArray ({ "a=1" }));
    r.calls.clear();

    tree.setProperty (a, 3, nullptr);
    tree.setProperty (a, 4, nullptr);
    tree.setProperty (a, 5, nullptr);
    EXPECT_TRUE (r.calls.isEmpty());

    // The three stores left one pending delivery, which carries the last value; 3 and 4 are never
    // seen.
    flushAsyncUpdates();
    EXPECT_EQ (r.calls, juce::StringArray ({ "a=5" }));
}

TEST (PropertyListener, CoalescedChangesArriveAsOneMarkerCall)
{
    auto tree = makeTree();
    Recorder r;
    PropertyListener l;
    l.setCallback (tree, {}, AsyncMode::Coalesced, r.callback());
    flushAsyncUpdates();
    // Coalesced mode names no property: the callback gets this fixed id, spelled exactly so, and a
    // void value. The initial message has the same form.
    EXPECT_EQ (r.calls, juce::StringArray ({ "Coallescated=" }));
    r.calls.clear();

    tree.setProperty (a, 3, nullptr);
    tree.setProperty (b, 4, nullptr);
    flushAsyncUpdates();

    EXPECT_EQ (r.calls, juce::StringArray ({ "Coallescated=" }));
}

TEST (PropertyListener, ForwardsAcceptedChangesToAListenerOfTheSameKind)
{
    auto tree = makeTree();
    Recorder first, second;
    PropertyListener l1, l2;
    l1.setCallback (tree, { a }, AsyncMode::Synchronously, first.callback());
    l2.setCallback (tree, { a }, AsyncMode::Synchronously, second.callback());
    tree.removeListener (&l2);      // l2 only hears what l1 forwards
    l1.setForwardTarget (&l2);
    first.calls.clear();
    second.calls.clear();

    tree.setProperty (a, 8, nullptr);
    tree.setProperty (b, 8, nullptr);

    EXPECT_EQ (first.calls, juce::StringArray ({ "a=8" }));
    EXPECT_EQ (second.calls, juce::StringArray ({ "a=8" }));
}

TEST (PropertyListener, ResetStopsDeliveryAndDropsPendingChanges)
{
    auto tree = makeTree();
    Recorder r;
    PropertyListener l;
    l.setCallback (tree, {}, AsyncMode::Asynchronously, r.callback());
    tree.setProperty (a, 3, nullptr);

    // Two deliveries are pending here, the initial message and a=3. The store after the reset
    // would expose a listener still attached.
    l.reset();
    tree.setProperty (a, 4, nullptr);
    flushAsyncUpdates();

    EXPECT_TRUE (r.calls.isEmpty());
}

TEST (AnyPropertyListener, InitialMessageIsSentAtOnceInEveryMode)
{
    for (auto mode : { AsyncMode::Synchronously, AsyncMode::Asynchronously, AsyncMode::Coalesced })
    {
        auto tree = makeTree();
        Recorder r;
        AnyPropertyListener l;
        // No loop runs before the comparison: with true as the last argument, the initial values
        // arrive inside setCallback.
        l.setCallback (tree, mode, r.callback(), true);

        EXPECT_EQ (r.calls, juce::StringArray ({ "a=1", "b=2" }));
    }
}

TEST (AnyPropertyListener, DeliversEveryPropertyOfItsTree)
{
    auto tree = makeTree();
    Recorder r;
    AnyPropertyListener l;
    // With false no initial values are sent. c is new to the tree and is delivered all the same.
    l.setCallback (tree, AsyncMode::Asynchronously, r.callback(), false);

    tree.setProperty (c, 3, nullptr);
    tree.setProperty (a, 4, nullptr);
    flushAsyncUpdates();

    EXPECT_EQ (r.calls, juce::StringArray ({ "c=3", "a=4" }));
}

#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// A delivery that reads the tree under its lock, while another thread stores under the write
// side: the store's report must not wait for a delivery that waits for the store.
TEST (PropertyListenerConcurrency, DeliveryThatReadsUnderTheTreeLockDoesNotDeadlockAStore)
{
    auto lock = std::make_shared<orvo::SpinReadWriteLock>();
    juce::ValueTree tree ("Node");
    const juce::Identifier value ("Value");
    std::atomic<int> delivered { 0 };
    std::atomic<bool> writerDone { false }, finished { false };

    orvo::valuetree::PropertyListener l;
    l.setTreeLock (lock);
    l.setCallback (tree, { value }, orvo::valuetree::AsyncMode::Asynchronously, [&] (const juce::Identifier&, const juce::var&)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const orvo::SpinReadWriteLock::ScopedReadLock rl (*lock);
        ++delivered;
    });

    std::thread watchdog ([&]
    {
        // Waits at most 500 times 10 ms, about five seconds. A deadlocked main thread never
        // reaches an expectation, so the process is aborted instead.
        for (int i = 0; i < 500 && ! finished.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! finished.load())
        {
            std::fprintf (stderr, "deadlock: delivery and store wait for each other\n");
            std::abort();
        }
    });

    std::thread writer ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            {
                const orvo::SpinReadWriteLock::ScopedWriteLock wl (*lock);
                // The tree notifies its listeners inside setProperty, so the report runs on the
                // writer thread with the write lock held. Waiting there for a delivery that wants
                // the read lock would block both for good.
                tree.setProperty (value, i, nullptr);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        writerDone = true;
    });

    // Deliveries come from this loop, so it has to keep turning while the writer stores; joining
    // first would remove the overlap.
    while (! writerDone.load())
        orvo::testing::runMessageLoopFor (5);

    writer.join();
    orvo::testing::runMessageLoopFor (20);
    finished = true;
    watchdog.join();

    // Pending changes of one id merge, so the exact count depends on timing.
    EXPECT_GT (delivered.load(), 0);
}
