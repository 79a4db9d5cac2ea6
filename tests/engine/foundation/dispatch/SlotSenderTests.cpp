/*
 * Checks when a sender's slot changes reach the listeners in its sync, high-priority and async
 * queues: at once, at a tick, or on a pass of the high-priority thread. The fixture puts one
 * listener in each queue of the same sender, so the event counts show which queues a step has
 * flushed. A sent change stays pending separately for each queue until that queue is flushed, and
 * changes that pile up merge into one event. The threaded tests join or stop their thread before
 * reading the events it may have caused.
 */
#include "DispatchTestSupport.h"

#include "tests/support/MessageLoop.h"

#include <optional>
#include <thread>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::testing;

namespace
{
    /** Three whole-sender listeners on "alpha" of the first source, one per queue. */
    class SlotSenderDelivery  : public DispatchFixture
    {
    protected:
        void SetUp() override
        {
            syncListener.addWholeSender (first, 0, DispatchType::sync);
            hiListener.addWholeSender (first, 0, DispatchType::asyncHiPriority);
            asyncListener.addWholeSender (first, 0, DispatchType::async);
        }

        SlotSender& alpha()    { return first.sender (0); }

        RecordingListener syncListener { root, "sync" };
        RecordingListener hiListener { root, "hi" };
        RecordingListener asyncListener { root, "async" };
    };
}

TEST (VoiceBitMap, KeepsSlotNInBitNMod8OfByteNDiv8AndTracksEmptiness)
{
    // Slot 11 lands in byte 11 / 8 = 1, bit 11 % 8 = 3. Valid slots are 0 to 31; both setting and
    // reading throw outside that range.
    SlotBitMap map;
    EXPECT_TRUE (map.isEmpty());

    map.setBit (11);
    EXPECT_FALSE (map.isEmpty());
    EXPECT_EQ (map.getData()[1], 1 << 3);

    map.setBit (11, false);
    EXPECT_TRUE (map.isEmpty());

    EXPECT_THROW (map.setBit (32), std::out_of_range);
    EXPECT_THROW ((void) map.isBitSet (-1), std::out_of_range);
}

TEST_F (SlotSenderDelivery, EachTypeFlushesTheSyncQueueAtOnceOrLeavesAllQueuesForTheTick)
{
    struct Case { DispatchType type; bool sent; size_t syncBeforeTick; size_t eachQueueAfterTick; };

    // send and sync flush the sync queue inside the call, and the other two queues wait for the
    // tick. Both async types leave even the sync queue waiting. ignore reports false and leaves
    // nothing pending.
    const Case cases[] = {
        { DispatchType::ignore,          false, 0, 0 },
        { DispatchType::send,            true,  1, 1 },
        { DispatchType::sync,            true,  1, 1 },
        { DispatchType::async,           true,  0, 1 },
        { DispatchType::asyncHiPriority, true,  0, 1 },
    };

    // The cases share one sender and its listeners, so counts are cleared first, and the closing
    // tick empties the queues for the next case.
    for (const auto& c : cases)
    {
        for (auto* l : { &syncListener, &hiListener, &asyncListener })
            l->clear();

        const auto label = "type " + std::to_string ((int) c.type);

        EXPECT_EQ (alpha().sendChangeMessage (3, c.type), c.sent) << label;
        EXPECT_EQ (syncListener.getNumEvents(), c.syncBeforeTick) << label;
        EXPECT_EQ (hiListener.getNumEvents(), 0u) << label;
        EXPECT_EQ (asyncListener.getNumEvents(), 0u) << label;

        tick();

        for (auto* l : { &syncListener, &hiListener, &asyncListener })
        {
            // Must be an ASSERT: the event at index 0 is read below.
            ASSERT_EQ (l->getNumEvents(), c.eachQueueAfterTick) << label << " " << l->name;

            if (c.eachQueueAfterTick > 0)
            {
                EXPECT_EQ (slotsOf (l->getEvents()[0]), std::vector<int> { 3 }) << label << " " << l->name;
            }
        }
    }
}

TEST_F (SlotSenderDelivery, ManyChangesBetweenTicksArriveAsOneEventPerQueue)
{
    alpha().sendChangeMessage (3, DispatchType::async);
    // Repeating slot 3 sets a bit that is already set, so three calls end as the slot set {3, 5},
    // whichever type each call used.
    alpha().sendChangeMessage (3, DispatchType::async);
    alpha().sendChangeMessage (5, DispatchType::asyncHiPriority);

    EXPECT_EQ (syncListener.getNumEvents(), 0u);

    tick();

    for (auto* l : { &syncListener, &hiListener, &asyncListener })
    {
        ASSERT_EQ (l->getNumEvents(), 1u) << l->name;

        const auto e = l->getEvents()[0];
        EXPECT_EQ (slotsOf (e), (std::vector<int> { 3, 5 })) << l->name;
        EXPECT_EQ (e.source, &first);
        EXPECT_EQ (e.senderIndex, 0);
    }

    tick();
    EXPECT_EQ (asyncListener.getNumEvents(), 1u);   // nothing pending any more
}

TEST_F (SlotSenderDelivery, TickDeliversHighPriorityBeforeAsync)
{
    std::vector<std::string> order;
    hiListener.onEvent = [&] (auto&) { order.push_back ("hi"); };
    asyncListener.onEvent = [&] (auto&) { order.push_back ("async"); };

    alpha().sendChangeMessage (1, DispatchType::send);
    // The fixture has no listener on sender 1, so this change adds no entry to the order.
    first.sender (1).sendChangeMessage (1, DispatchType::send);
    tick();

    EXPECT_EQ (order, (std::vector<std::string> { "hi", "async" }));
}

TEST_F (SlotSenderDelivery, SlotNotBelowTheSlotCountIsRefused)
{
    EXPECT_EQ (alpha().getNumSlots(), 8);
    // With eight slots the valid indexes are 0 to 7. The refused 8 must leave no trace, which the
    // single slot 7 in the event below confirms.
    EXPECT_FALSE (alpha().sendChangeMessage (8, DispatchType::send));
    EXPECT_TRUE (alpha().sendChangeMessage (7, DispatchType::async));

    alpha().setMinNumSlots (4);
    EXPECT_EQ (alpha().getNumSlots(), 8);   // never lowered

    tick();
    ASSERT_EQ (asyncListener.getNumEvents(), 1u);
    EXPECT_EQ (slotsOf (asyncListener.getEvents()[0]), std::vector<int> { 7 });
}

TEST_F (SlotSenderDelivery, ChangesWithoutListenersAreDroppedAtTheFlush)
{
    // The listeners were added with three different types, yet send is passed for each removal,
    // and afterwards no queue has a listener left.
    syncListener.removeFromSource (first, DispatchType::send);
    hiListener.removeFromSource (first, DispatchType::send);
    asyncListener.removeFromSource (first, DispatchType::send);

    alpha().sendChangeMessage (2, DispatchType::async);
    // A flush that finds no listener returns false and still clears the pending slot. Otherwise
    // the listener added next would receive a change older than its registration.
    EXPECT_FALSE (alpha().flush (DispatchType::async));

    asyncListener.addWholeSender (first, 0, DispatchType::async);
    tick();
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);
}

TEST_F (SlotSenderDelivery, PooledUpdaterTickFlushesTheQueuesOnTheMessageThread)
{
    alpha().sendChangeMessage (4, DispatchType::async);

    // No tick is called by hand here: the updater's timer has to run through the message loop. The
    // high-priority queue goes first, so its event is already there once the async one arrives.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return asyncListener.getNumEvents() == 1; }));
    EXPECT_EQ (hiListener.getNumEvents(), 1u);
}

TEST_F (SlotSenderDelivery, TheManagerRestsWhileNothingIsPendingAndAChangeFromAWorkerWakesIt)
{
    // Waits for the timer to stop, so that the worker's change has to start it again rather than
    // ride on a tick that was due anyway.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! manager.isTimerRunning(); }, 500));
    orvo::testing::runMessageLoopFor (100);

    std::thread worker ([this] { alpha().sendChangeMessage (5, DispatchType::async); });
    // Joined before the loop runs, so the change is pending by then and its delivery is left to
    // the message loop.
    worker.join();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return asyncListener.getNumEvents() == 1; }, 500));
    EXPECT_EQ (slotsOf (asyncListener.getEvents().front()), std::vector<int> ({ 5 }));
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! manager.isTimerRunning(); }, 500));
}

TEST_F (SlotSenderDelivery, ShutdownDropsPendingChangesAndDisconnectsListeners)
{
    alpha().sendChangeMessage (1, DispatchType::async);
    // Drops the pending slot 1 and empties the listener queues, so neither the next tick nor a
    // later send produces an event.
    alpha().shutdown();

    EXPECT_EQ (alpha().getListenerQueue (DispatchType::async).getNumListeners(), 0);

    tick();
    alpha().sendChangeMessage (1, DispatchType::send);
    tick();

    EXPECT_EQ (asyncListener.getNumEvents(), 0u);
    EXPECT_EQ (syncListener.getNumEvents(), 0u);
}

TEST_F (SlotSenderDelivery, TheHighPriorityThreadFlushesTheHighPriorityQueuesWithoutATick)
{
    EXPECT_FALSE (root.isUsingHighPriorityThread());
    root.setUseHighPriorityThread (true);
    root.setUseHighPriorityThread (true);   // replaces the first one
    ASSERT_TRUE (root.isUsingHighPriorityThread());

    // The type is plain async, but the slot is pending in the high-priority queue as well, which
    // is what the thread flushes.
    alpha().sendChangeMessage (2, DispatchType::async);

    // A pass every 500 ms; stopping the thread joins it before the queues are read here.
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    root.setUseHighPriorityThread (false);
    EXPECT_FALSE (root.isUsingHighPriorityThread());

    // A high-priority flush takes the sync queue first, as the tick's does; async waits.
    ASSERT_EQ (hiListener.getNumEvents(), 1u);
    EXPECT_EQ (slotsOf (hiListener.getEvents()[0]), (std::vector<int> { 2 }));
    EXPECT_EQ (syncListener.getNumEvents(), 1u);
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);

    // The async queue kept its own pending slot through the thread's passes. The high-priority
    // queue is already empty, so its count stays at one.
    tick();
    EXPECT_EQ (asyncListener.getNumEvents(), 1u);
    EXPECT_EQ (hiListener.getNumEvents(), 1u);
}

TEST (DispatchRoot, AHighPriorityThreadStopsWithItsRoot)
{
    auto root = std::make_unique<RootObject> (nullptr);
    root->setUseHighPriorityThread (true);
    // Gives the thread time to start, so that the root is destroyed while it is running.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    root.reset();    // stops the thread first: no hang, nothing left running
}

TEST_F (SlotSenderDelivery, TheHighPriorityThreadSkipsAManagerRemovedFromACallbackOnItsPass)
{
    // The removed manager's storage is handed to a manager of another root before the walk
    // goes on: a walk that kept the old list's end would flush that stranger too.
    PooledUIUpdater otherUpdater;
    RootObject otherRoot { &otherUpdater };
    // reset followed by emplace builds the second manager at the same address, so a stale pointer
    // to the first would point at a live object.
    std::optional<SourceManager> extra;
    std::optional<TestSource> otherSource;
    RecordingListener otherListener { otherRoot, "other" };
    std::atomic<bool> swapped { false };

    extra.emplace (root, HashedCharPtr ("extra"));

    // Runs on the high-priority thread and refers to locals of this test, so that thread must be
    // stopped before they go out of scope.
    hiListener.onEvent = [&] (const ListenerQueue::EventData&)
    {
        // Swaps once, however many events arrive. The flag is atomic because the test thread polls
        // it.
        if (swapped.exchange (true))
            return;

        extra.reset();
        extra.emplace (otherRoot, HashedCharPtr ("stranger"));
        otherSource.emplace (*extra, "o");
        otherListener.addWholeSender (*otherSource, 0, DispatchType::asyncHiPriority);
        otherSource->sender (0).sendChangeMessage (1, DispatchType::asyncHiPriority);
    };

    alpha().sendChangeMessage (2, DispatchType::asyncHiPriority);
    root.setUseHighPriorityThread (true);

    // Polls for about one second at most, so a callback that does not come ends in the ASSERT
    // below instead of a hang.
    for (int i = 0; i < 200 && ! swapped; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    // The flag is set before the swap is done; this leaves time for the rest of the callback and
    // of the walk.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    root.setUseHighPriorityThread (false);

    ASSERT_TRUE (swapped.load());
    EXPECT_EQ (root.getNumSourceManagers(), 1);
    // The stranger has a pending high-priority change and a listener for it, so a flush by the
    // wrong root's thread would show up as an event.
    EXPECT_EQ (otherListener.getNumEvents(), 0u);
}
