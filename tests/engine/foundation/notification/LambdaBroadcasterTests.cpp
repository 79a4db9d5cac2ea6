/*
 * Exercises the broadcaster through its ways of delivering: at once, through an async updater or
 * through a pooled updater, the latter two with or without a queue. Most tests register receivers
 * that record their values, send, run the message loop where delivery is deferred, and compare the
 * record. Others cover the listener list, whose entries refer weakly to their objects and may
 * outlive them until a later send or registration. The concurrency tests at the end send, cancel,
 * read or change the list on several threads while the test's own thread runs the deliveries.
 */
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using orvo::LambdaBroadcaster;

namespace
{
    struct Receiver
    {
        std::vector<int> values;

        // Lets the broadcaster notice that a receiver has been destroyed instead of calling it.
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    };

    // Passes false for the initial value unless told otherwise, so that values holds only what was
    // sent after the registration. The function records through self, so it captures nothing that
    // could go out of scope.
    void listen (LambdaBroadcaster<int>& b, Receiver& r, bool sendWithInitialValue = false)
    {
        b.addListener (r, [] (Receiver& self, int v) { self.values.push_back (v); }, sendWithInitialValue);
    }
}

TEST (LambdaBroadcaster, MessageWithoutNotificationOnlyUpdatesTheValueALateListenerGets)
{
    LambdaBroadcaster<juce::String, float> b;
    b.sendMessage (juce::dontSendNotification, "gain", 0.5f);

    juce::String receivedId;
    float receivedValue = 0.0f;
    Receiver r;
    // The last argument is left out, and the stored message then arrives during the call itself:
    // the checks below run no message loop.
    b.addListener (r, [&] (Receiver&, juce::String id, float v) { receivedId = id; receivedValue = v; });

    EXPECT_EQ (receivedId, "gain");
    EXPECT_EQ (receivedValue, 0.5f);
}

TEST (LambdaBroadcaster, SynchronousMessagesReachEveryListenerInOrderAtOnce)
{
    // Plain sendNotification counts as synchronous here. The second listener multiplies by ten, so
    // the expected 4, 40 shows both the order and that each was called once.
    for (auto n : { juce::sendNotification, juce::sendNotificationSync })
    {
        LambdaBroadcaster<int> b;
        std::vector<int> order;
        Receiver first, second;
        b.addListener (first, [&] (Receiver&, int v) { order.push_back (v); }, false);
        b.addListener (second, [&] (Receiver&, int v) { order.push_back (v * 10); }, false);

        b.sendMessage (n, 4);
        EXPECT_EQ (order, (std::vector<int> { 4, 40 }));
    }
}

TEST (LambdaBroadcaster, AsynchronousMessagesCoalesceUnlessTheQueueIsEnabled)
{
    struct Case { const char* name; bool lockFree; bool queue; std::vector<int> expected; };
    // Without a queue only the latest of the values 1, 2, 3 survives until the delivery; with one,
    // all three arrive in the order they were sent.
    const Case cases[] = { { "async updater", false, false, { 3 } },
                           { "async updater with queue", false, true, { 1, 2, 3 } },
                           { "pooled updater", true, false, { 3 } },
                           { "pooled updater with queue", true, true, { 1, 2, 3 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the broadcaster, which is given its address, so that it is destroyed
        // after it.
        orvo::PooledUIUpdater pooled;
        LambdaBroadcaster<int> b;

        if (c.lockFree)
            b.enableLockFreeUpdate (&pooled);

        if (c.queue)
            b.setEnableQueue();

        Receiver r;
        listen (b, r);

        // Lets a start request of the pooled timer arrive before the messages are sent.
        orvo::testing::runMessageLoopFor (5);

        for (int v : { 1, 2, 3 })
            b.sendMessage (juce::sendNotificationAsync, v);

        // Nothing may arrive inside sendMessage itself.
        EXPECT_TRUE (r.values.empty());
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! r.values.empty(); }, 500));
        // The wait above ends at the first value. This extra time lets a repeated or late delivery
        // show up before the exact comparison.
        orvo::testing::runMessageLoopFor (70);
        EXPECT_EQ (r.values, c.expected);
    }
}

TEST (LambdaBroadcaster, CancelledAsynchronousMessagesAreNeverDeliveredButLaterOnesAre)
{
    struct Case { const char* name; bool lockFree; bool queue; std::vector<int> expected; };
    const Case cases[] = { { "async updater", false, false, { 4 } },
                           { "async updater with queue", false, true, { 4 } },
                           { "pooled updater", true, false, { 4 } },
                           { "pooled updater with queue", true, true, { 4 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        orvo::PooledUIUpdater pooled;
        LambdaBroadcaster<int> b;

        if (c.lockFree)
            b.enableLockFreeUpdate (&pooled);

        if (c.queue)
            b.setEnableQueue();

        Receiver r;
        listen (b, r);
        orvo::testing::runMessageLoopFor (5);

        for (int v : { 1, 2, 3 })
            b.sendMessage (juce::sendNotificationAsync, v);

        // Runs before the message loop gets a turn, so all three messages are still undelivered.
        b.cancelPendingMessages();
        orvo::testing::runMessageLoopFor (100);
        EXPECT_TRUE (r.values.empty());

        // Receiving exactly 4 proves two things: the cancel did not block later deliveries, and
        // the queue did not bring back 1, 2 or 3.
        b.sendMessage (juce::sendNotificationAsync, 4);
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! r.values.empty(); }, 2000));
        orvo::testing::runMessageLoopFor (70);
        EXPECT_EQ (r.values, c.expected);
    }
}

TEST (LambdaBroadcaster, ListenerWhoseObjectDiedIsSkippedAndDropped)
{
    LambdaBroadcaster<int> b;
    Receiver survivor;
    int callsOfTheDead = 0;

    {
        // Registered ahead of the survivor, so the delivery has to get past the dead entry to
        // reach the living one.
        Receiver doomed;
        b.addListener (doomed, [&] (Receiver&, int) { ++callsOfTheDead; }, false);
        listen (b, survivor);
        EXPECT_EQ (b.getNumListeners(), 2);
    }

    b.sendMessage (juce::sendNotificationSync, 9);
    EXPECT_EQ (callsOfTheDead, 0);
    EXPECT_EQ (survivor.values, (std::vector<int> { 9 }));
    // The send dropped the dead entry; the object's destruction alone does not change the count.
    EXPECT_EQ (b.getNumListeners(), 1);
}

TEST (LambdaBroadcaster, RemoveListenerRemovesEveryFunctionOfTheObject)
{
    LambdaBroadcaster<int> b;
    Receiver removed, kept;
    // Registering the same object twice makes two entries, and the single removal below has to
    // take out both.
    listen (b, removed);
    listen (b, removed);
    listen (b, kept);

    EXPECT_TRUE (b.removeListener (&removed));
    b.sendMessage (juce::sendNotificationSync, 1);

    EXPECT_TRUE (removed.values.empty());
    EXPECT_EQ (kept.values, (std::vector<int> { 1 }));
    EXPECT_EQ (b.getNumListeners(), 1);

    b.removeAllListeners();
    EXPECT_EQ (b.getNumListeners(), 0);
}

TEST (LambdaBroadcaster, PooledDeliveryResumesWhenAListenerIsAddedAfterTheLastWasRemoved)
{
    orvo::PooledUIUpdater pooled;
    LambdaBroadcaster<int> b;
    b.enableLockFreeUpdate (&pooled);
    Receiver r;

    struct Step { const char* name; std::function<void()> action; bool deliveredAfter; };
    // The steps build on each other: each starts from the list that the one before left behind.
    const Step steps[] = {
        { "first listener added", [&] { listen (b, r); }, true },
        { "last listener removed", [&] { b.removeListener (&r); }, false },
        { "listener added again", [&] { listen (b, r); }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        // Forgets what earlier steps delivered, so that only this step's message can make the list
        // non-empty.
        r.values.clear();
        b.sendMessage (juce::sendNotificationAsync, 5);
        orvo::testing::runMessageLoopFor (100);
        EXPECT_EQ (! r.values.empty(), step.deliveredAfter);
    }
}

TEST (LambdaBroadcaster, MessageSentWithoutListenersIsNeverQueued)
{
    LambdaBroadcaster<int> b;
    b.setEnableQueue();
    // With the queue on, a stored 1 would reach the listener added below, and the result would be
    // 1, 2 instead of 2.
    b.sendMessage (juce::sendNotificationAsync, 1);

    Receiver r;
    listen (b, r);
    b.sendMessage (juce::sendNotificationAsync, 2);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! r.values.empty(); }, 500));
    EXPECT_EQ (r.values, (std::vector<int> { 2 }));
    EXPECT_EQ (std::get<0> (b.getLastValue()), 2);
}

TEST (LambdaBroadcaster, AListenerAddedWithTheInitialValueOfANeverSentBroadcasterGetsTheDefaults)
{
    LambdaBroadcaster<int, juce::String> b;
    Receiver r;
    int calls = 0;
    b.addListener (r, [&] (Receiver&, int v, juce::String text)
    {
        ++calls;
        EXPECT_EQ (v, 0);
        EXPECT_TRUE (text.isEmpty());
    }, true);

    // The checks inside the callback prove nothing unless it ran, so the call is counted as well.
    EXPECT_EQ (calls, 1);
}

TEST (LambdaBroadcaster, AListenerWithoutAnObjectIsNeverCalledAndGoesAtTheNextRegistration)
{
    LambdaBroadcaster<int> b;
    int calls = 0;
    // The cast gives the null pointer a type from which the receiver type can be deduced. Even
    // with the initial value requested, the function is not called.
    b.addListener (static_cast<Receiver*> (nullptr), [&] (Receiver&, int) { ++calls; }, true);
    b.sendMessage (juce::dontSendNotification, 5);
    // The entry without an object still counts until the next registration drops it, which is why
    // the count stays at 1 once r is added.
    EXPECT_EQ (b.getNumListeners(), 1);

    Receiver r;
    listen (b, r);
    EXPECT_EQ (b.getNumListeners(), 1);

    b.sendMessage (juce::sendNotificationSync, 6);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (r.values, (std::vector<int> { 6 }));
}

TEST (LambdaBroadcaster, AnObjectRegisteredTwiceIsCalledTwiceInRegistrationOrder)
{
    LambdaBroadcaster<int> b;
    Receiver r;
    b.addListener (r, [] (Receiver& self, int v) { self.values.push_back (v); }, false);
    // Negating the value tells the two functions apart: 3 comes from the first and -3 from the
    // second.
    b.addListener (r, [] (Receiver& self, int v) { self.values.push_back (-v); }, false);

    b.sendMessage (juce::sendNotificationSync, 3);
    EXPECT_EQ (r.values, (std::vector<int> { 3, -3 }));
}

TEST (LambdaBroadcaster, ADeadListenerDisappearsAtTheNextRegistration)
{
    LambdaBroadcaster<int> b;

    {
        Receiver doomed;
        listen (b, doomed);
    }

    // The dead entry is still counted here. If the next registration kept it, the count would rise
    // to 2.
    EXPECT_EQ (b.getNumListeners(), 1);
    Receiver r;
    listen (b, r);
    EXPECT_EQ (b.getNumListeners(), 1);
}

TEST (LambdaBroadcaster, WithTheCopyListenersMayAddAndRemoveListenersFromTheirCallback)
{
    struct Case { const char* name; juce::NotificationType n; bool queue; };
    const Case cases[] = { { "synchronous", juce::sendNotificationSync, false },
                           { "synchronous with queue", juce::sendNotificationSync, true },
                           { "asynchronous", juce::sendNotificationAsync, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LambdaBroadcaster<int> b;
        // Deliveries now walk a copy of the list, which is what allows the callback below to
        // change the list itself.
        b.setEnableCopyBeforeCall();

        if (c.queue)
            b.setEnableQueue();

        Receiver first, removed, added;
        std::vector<int> order;

        b.addListener (first, [&] (Receiver&, int v)
        {
            order.push_back (v);

            // Only the first message changes the list; the second one, with value 2, shows the
            // outcome.
            if (v == 1)
            {
                // Both change the list that this delivery walks: neither may wait or free
                // the item that is called next.
                b.removeListener (&removed);
                b.addListener (added, [&] (Receiver&, int w) { order.push_back (w * 100); }, false);
            }
        }, false);
        b.addListener (removed, [&] (Receiver&, int v) { order.push_back (v * 10); }, false);

        // The first listener records 1 and the removed one 10. A 100 would mean that the listener
        // added during the delivery was already part of it.
        b.sendMessage (c.n, 1);

        if (c.n == juce::sendNotificationAsync)
        {
            EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! order.empty(); }, 500));
        }

        // The removed listener still gets the call of the delivery that removed it.
        EXPECT_EQ (order, (std::vector<int> { 1, 10 }));
        EXPECT_EQ (b.getNumListeners(), 2);

        order.clear();
        // The first listener gives 2 and the added one 2 * 100 = 200; a 20 would come from the
        // removed one. This send is synchronous in every case.
        b.sendMessage (juce::sendNotificationSync, 2);
        EXPECT_EQ (order, (std::vector<int> { 2, 200 }));
    }
}

TEST (LambdaBroadcaster, ACopyingDeliveryReachesListsLongerThanItsStackCopy)
{
    LambdaBroadcaster<int> b;
    b.setEnableCopyBeforeCall();
    std::vector<std::unique_ptr<Receiver>> receivers;

    // Three more listeners than the stack copy has room for, so the delivery cannot make do with
    // it. Each must be reached exactly once.
    for (int i = 0; i < LambdaBroadcaster<int>::maxStackCopy + 3; ++i)
    {
        receivers.push_back (std::make_unique<Receiver>());
        listen (b, *receivers.back());
    }

    b.sendMessage (juce::sendNotificationSync, 7);

    for (auto& r : receivers)
        EXPECT_EQ (r->values, (std::vector<int> { 7 }));
}

TEST (LambdaBroadcasterConcurrency, ACopyingDeliveryKeepsItemsAliveThatAnotherThreadRemoves)
{
    struct Counter
    {
        std::atomic<int> calls { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (Counter)
    };

    LambdaBroadcaster<int> b;
    b.setEnableCopyBeforeCall();

    Counter kept;
    std::vector<std::unique_ptr<Counter>> churn;

    for (int i = 0; i < 8; ++i)
        churn.push_back (std::make_unique<Counter>());

    b.addListener (kept, [] (Counter& c, int) { c.calls++; }, false);

    std::atomic<bool> done { false };

    // Adds and removes listeners while the other thread delivers from its copies of the list;
    // the objects stay alive, only the items come and go.
    std::thread writer ([&]
    {
        // Entries pile up between removals: within 24 rounds each of the eight objects is added
        // three times and removed once, which takes out all its entries at that moment.
        for (int round = 0; round < 2000; ++round)
        {
            auto& c = *churn[(size_t) (round % 8)];
            b.addListener (c, [] (Counter& x, int) { x.calls++; }, false);

            if (round % 3 == 0)
                b.removeListener (&c);
        }

        done = true;
    });

    int sent = 0;

    // Sends as long as the writer works, and at least 100 times should the writer finish early.
    while (! done.load() || sent < 100)
    {
        b.sendMessage (juce::sendNotificationSync, sent);
        ++sent;
    }

    writer.join();

    // A delivery that met the writer at work went to the message thread instead: on a slow
    // machine every one of them may have, so the loop runs until the deferred ones arrive.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return kept.calls.load() > 0; }, 5000));
    // No message may reach the listener twice. Fewer calls than sends are fine, since deferred
    // messages can merge into one.
    EXPECT_LE (kept.calls.load(), sent);
}

TEST (LambdaBroadcasterConcurrency, ACancelFromAnotherThreadWhileMessagesAreSentAndDeliveredLeavesNothingPending)
{
    // Without a queue a delivery reads the last value a send writes, so only queued messages
    // come from another thread; the others are sent between the deliveries of this thread.
    struct Case { const char* name; bool lockFree; bool queue; };
    const Case cases[] = { { "async updater", false, false },
                           { "async updater with queue", false, true },
                           { "pooled updater", true, false },
                           { "pooled updater with queue", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        orvo::PooledUIUpdater pooled;
        LambdaBroadcaster<int> b;

        if (c.lockFree)
            b.enableLockFreeUpdate (&pooled);

        if (c.queue)
            b.setEnableQueue();

        Receiver r;
        listen (b, r);

        constexpr int numMessages = 3000;
        std::atomic<bool> done { false };

        std::thread sender ([&]
        {
            // Without a queue the condition fails at once and this thread sends nothing.
            for (int i = 0; c.queue && i < numMessages; ++i)
                b.sendMessage (juce::sendNotificationAsync, i);
        });

        std::thread canceller ([&]
        {
            while (! done.load())
                b.cancelPendingMessages();
        });

        // With a queue the rounds only give deliveries time to run; without one they also send,
        // hence the larger number. The loop gets one millisecond in every tenth round and zero in
        // the others.
        for (int i = 0; i < (c.queue ? 300 : numMessages); ++i)
        {
            if (! c.queue)
                b.sendMessage (juce::sendNotificationAsync, i);

            orvo::testing::runMessageLoopFor (i % 10 == 0 ? 1 : 0);
        }

        // The canceller is stopped only after the sender has finished, so cancels compete with the
        // sends right to the end.
        sender.join();
        done = true;
        canceller.join();

        // The owner's last cancel, from another thread, with no delivery under way.
        std::thread ([&] { b.cancelPendingMessages(); }).join();
        // How many messages got through before the last cancel depends on timing, so the test only
        // requires that this number stops growing.
        const auto numDelivered = r.values.size();
        orvo::testing::runMessageLoopFor (100);
        EXPECT_EQ (r.values.size(), numDelivered);

        // The earlier values run from 0 to 2999, so -1 can only be this message. Its arrival shows
        // that the many cancels did not leave the delivery stuck.
        b.sendMessage (juce::sendNotificationAsync, -1);
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! r.values.empty() && r.values.back() == -1; }, 5000));
    }
}

TEST (LambdaBroadcasterConcurrency, TextsSentOnOneThreadAreReadWholeWhereTheyAreDeliveredAndLookedAt)
{
    struct TextReceiver
    {
        int numBroken = 0, numReceived = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TextReceiver)
    };

    // Accepts exactly what the sender produces, 1 to 64 times the letter x. A text mixed from two
    // messages or read from freed memory is likely to fail this.
    auto isWhole = [] (const juce::String& s) { return s.length() >= 1 && s.length() <= 64 && s.containsOnly ("x"); };

    LambdaBroadcaster<juce::String> b;
    // Stores a valid text before anyone looks: the default would be an empty string, which isWhole
    // rejects.
    b.sendMessage (juce::dontSendNotification, "x");

    TextReceiver r;
    b.addListener (r, [&isWhole] (TextReceiver& self, const juce::String& s)
    {
        ++self.numReceived;
        self.numBroken += isWhole (s) ? 0 : 1;
    }, false);

    std::atomic<bool> done { false };

    // Texts longer than a short-string buffer, so that each replaced one is freed.
    std::thread sender ([&]
    {
        // Even rounds notify and odd ones only replace the stored text, so the value also changes
        // without a delivery being requested.
        for (int i = 0; i < 20000; ++i)
            b.sendMessage (i % 2 == 0 ? juce::sendNotificationAsync : juce::dontSendNotification,
                           juce::String::repeatedString ("x", 1 + i % 64));

        done = true;
    });

    int numBrokenLooks = 0;

    // Each pass reads the text in three ways while the sender overwrites it: directly, as the
    // initial value of a new listener, and through deliveries in the message loop.
    while (! done.load())
    {
        numBrokenLooks += isWhole (std::get<0> (b.getLastValue())) ? 0 : 1;

        TextReceiver late;
        b.addListener (late, [&numBrokenLooks, &isWhole] (TextReceiver&, const juce::String& s)
        {
            numBrokenLooks += isWhole (s) ? 0 : 1;
        }, true);
        // The late receiver ends with this pass, so its entry is removed before it is destroyed.
        b.removeListener (&late);

        orvo::testing::runMessageLoopFor (0);
    }

    sender.join();
    orvo::testing::runMessageLoopFor (10);

    EXPECT_EQ (numBrokenLooks, 0);
    EXPECT_EQ (r.numBroken, 0);
    // Without at least one delivery, a count of zero broken texts would mean nothing.
    EXPECT_GT (r.numReceived, 0);
}
