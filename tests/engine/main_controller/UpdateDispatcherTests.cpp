#include <gtest/gtest.h>

#include "engine/main_controller/AsyncValueTreePropertyListener.h"
#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/main_controller/UpdateDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
struct CountingListener  : public UpdateDispatcher::Listener
{
    using UpdateDispatcher::Listener::Listener;
    void handleAsyncUpdate() override    { ++numCalls; }
    int numCalls = 0;
};

/** Runs the message loop a little longer than one delivery period. */
void runOneTick()
{
    testing::runMessageLoopFor (UpdateDispatcher::timerIntervalMs * 3);
}
}

class UpdateDispatcherTest  : public ::testing::Test
{
protected:
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher { &mc };
};

TEST_F (UpdateDispatcherTest, ManyPostsBetweenTwoTicksDeliverOnce)
{
    CountingListener l (&dispatcher);

    for (int i = 0; i < 1000; ++i)
        l.triggerAsyncUpdate();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls > 0; }));
    runOneTick();
    EXPECT_EQ (l.numCalls, 1);

    l.triggerAsyncUpdate();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls == 2; }));
}

TEST_F (UpdateDispatcherTest, ACancelledUpdateSwallowsPostsUntilTheNextTick)
{
    CountingListener l (&dispatcher);

    l.triggerAsyncUpdate();
    l.cancelPendingUpdate();
    l.triggerAsyncUpdate();     // still pending, so the cancellation holds
    runOneTick();

    EXPECT_EQ (l.numCalls, 0);

    l.triggerAsyncUpdate();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls == 1; }));
}

TEST_F (UpdateDispatcherTest, AListenerDestroyedWhileQueuedIsSkipped)
{
    CountingListener survivor (&dispatcher);

    {
        CountingListener doomed (&dispatcher);
        doomed.triggerAsyncUpdate();
    }

    survivor.triggerAsyncUpdate();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return survivor.numCalls == 1; }));
}

namespace
{
    /** A listener whose delivery takes a while, and which tells when it is entered and when the
        listener is destroyed (through flags that outlive it).
    */
    struct SlowListener  : public UpdateDispatcher::Listener
    {
        SlowListener (UpdateDispatcher* d, std::atomic<bool>& e, std::atomic<bool>& gone, std::atomic<bool>& late)
            : UpdateDispatcher::Listener (d), entered (e), destroyed (gone), calledWhileDestroyed (late) {}

        ~SlowListener() override    { destroyed = true; }

        void handleAsyncUpdate() override
        {
            entered = true;
            juce::Thread::sleep (50);

            if (destroyed.load())
                calledWhileDestroyed = true;
        }

        std::atomic<bool>& entered;
        std::atomic<bool>& destroyed;
        std::atomic<bool>& calledWhileDestroyed;
    };
}

TEST (UpdateDispatcherConcurrency, AListenerReleasedOnTheScriptThreadIsNotDestroyedInTheMiddleOfItsDelivery)
{
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher (&mc);

    // The script thread releases script objects under the script lock, at any moment; here
    // it releases the listener while the message thread delivers to it.
    std::atomic<bool> entered { false }, destroyed { false }, calledWhileDestroyed { false };
    auto* listener = new SlowListener (&dispatcher, entered, destroyed, calledWhileDestroyed);

    std::thread scriptThread ([&]
    {
        while (! entered.load())
            juce::Thread::sleep (1);

        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::ScriptLock);
        delete listener;
    });

    listener->triggerAsyncUpdate();
    const bool done = testing::runMessageLoopUntil ([&] { return destroyed.load(); }, 5000);

    if (! entered.load())
        entered = true;

    scriptThread.join();

    ASSERT_TRUE (done);
    EXPECT_FALSE (calledWhileDestroyed.load());
}

TEST (UpdateDispatcherConcurrency, DeliveriesWaitWhileAnotherThreadHoldsTheScriptLock)
{
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher (&mc);
    CountingListener l (&dispatcher);
    std::atomic<bool> holding { false }, release { false };

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::ScriptLock);
        holding = true;

        while (! release.load())
            juce::Thread::sleep (1);
    });

    while (! holding.load())
        juce::Thread::sleep (1);

    l.triggerAsyncUpdate();
    runOneTick();
    const auto callsWhileHeld = l.numCalls;

    release = true;
    scriptThread.join();

    EXPECT_EQ (callsWhileHeld, 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls == 1; }));
}

namespace
{
    struct BlockingListener  : public UpdateDispatcher::Listener
    {
        using UpdateDispatcher::Listener::Listener;

        void handleAsyncUpdate() override
        {
            ++numCalls;
            entered = true;

            while (! release.load())
                juce::Thread::sleep (1);
        }

        std::atomic<int> numCalls { 0 };
        std::atomic<bool> entered { false }, release { false };
    };
}

TEST (UpdateDispatcherConcurrency, AShutDownOffTheMessageThreadWaitsForARunningTickAndEndsTheDeliveries)
{
    // A host deletes the instrument on its own thread while the message thread delivers; the
    // delivery reads the controller's services, which the teardown removes after this call.
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher (&mc);
    BlockingListener l (&dispatcher);
    std::atomic<bool> shutDownReturned { false }, returnedWhileDelivering { false };

    std::thread hostThread ([&]
    {
        while (! l.entered.load())
            juce::Thread::sleep (1);

        std::thread releaser ([&]
        {
            // Still inside the delivery: the shutdown must not have come back.
            juce::Thread::sleep (100);
            returnedWhileDelivering = shutDownReturned.load();
            l.release = true;
        });

        dispatcher.shutDown();
        shutDownReturned = true;
        releaser.join();
    });

    l.triggerAsyncUpdate();
    const bool done = testing::runMessageLoopUntil ([&] { return shutDownReturned.load(); }, 5000);

    l.release = true;
    hostThread.join();

    ASSERT_TRUE (done);
    EXPECT_FALSE (returnedWhileDelivering.load());

    // Nothing is delivered after the shutdown, not even once the timer is asked for again.
    l.triggerAsyncUpdate();
    dispatcher.setTimerSuspended (false);
    runOneTick();
    EXPECT_EQ (l.numCalls.load(), 1);
}

TEST_F (UpdateDispatcherTest, SuspendedTimerHoldsDeliveriesBack)
{
    CountingListener l (&dispatcher);

    dispatcher.setTimerSuspended (true);
    l.triggerAsyncUpdate();
    runOneTick();
    EXPECT_EQ (l.numCalls, 0);

    dispatcher.setTimerSuspended (false);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls == 1; }));
}

TEST_F (UpdateDispatcherTest, AListenerOutlivingItsDispatcherPostsNothing)
{
    auto ownDispatcher = std::make_unique<UpdateDispatcher> (&mc);
    CountingListener l (ownDispatcher.get());

    l.triggerAsyncUpdate();
    ownDispatcher.reset();
    runOneTick();

    l.cancelPendingUpdate();
    l.triggerAsyncUpdate();
    EXPECT_EQ (l.numCalls, 0);
}

TEST (UpdateDispatcherConcurrency, PostsFromManyThreadsCoalesce)
{
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher (&mc);
    CountingListener l (&dispatcher);

    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] { for (int i = 0; i < 500; ++i) l.triggerAsyncUpdate(); });

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return l.numCalls > 0; }));
    runOneTick();
    EXPECT_EQ (l.numCalls, 1);
}

// A script or audio thread suspends and resumes the deliveries while the message thread ticks
// and posts arrive: the flag is never torn, and the last word counts once the message thread
// has looked at it (a resumption delivers, a suspension holds the posts back).
TEST (UpdateDispatcherConcurrency, SuspendingAndResumingFromAnotherThreadEndsWithTheLastWord)
{
    for (const bool endSuspended : { false, true })
    {
        SCOPED_TRACE (endSuspended ? "ends suspended" : "ends resumed");

        testing::SpineTestController mc;
        UpdateDispatcher dispatcher (&mc);
        CountingListener l (&dispatcher);
        std::atomic<bool> done { false };

        std::thread other ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                dispatcher.setTimerSuspended (i % 2 == 0);
                l.triggerAsyncUpdate();
            }

            dispatcher.setTimerSuspended (endSuspended);
            done.store (true);
        });

        while (! done.load())
            testing::runMessageLoopFor (2);

        other.join();
        runOneTick();

        const auto callsAfterTheLastWord = l.numCalls;
        l.triggerAsyncUpdate();
        runOneTick();
        runOneTick();

        EXPECT_EQ (dispatcher.isTimerSuspended(), endSuspended);
        EXPECT_EQ (l.numCalls > callsAfterTheLastWord, ! endSuspended);
    }
}

// A script that shows itself as the interface in every note callback resumes the deliveries
// far more often than they tick: a resumption of running deliveries must not start their
// period again, or no delivery would ever come while the notes play.
TEST (UpdateDispatcherConcurrency, RepeatedResumptionsFromAnotherThreadDoNotHoldBackTheDeliveries)
{
    testing::SpineTestController mc;
    UpdateDispatcher dispatcher (&mc);
    CountingListener l (&dispatcher);
    std::atomic<bool> stop { false }, done { false };

    l.triggerAsyncUpdate();

    std::thread other ([&]
    {
        for (int i = 0; i < 2000 && ! stop.load(); ++i)
        {
            dispatcher.setTimerSuspended (false);
            juce::Thread::sleep (1);
        }

        done.store (true);
    });

    testing::runMessageLoopUntil ([&] { return l.numCalls > 0 || done.load(); }, 10000);
    const auto deliveredWhileResuming = l.numCalls > 0 && ! done.load();
    stop.store (true);

    while (! done.load())
        testing::runMessageLoopFor (2);

    other.join();
    EXPECT_TRUE (deliveredWhileResuming);
}

//==============================================================================
namespace
{
struct RecordingTreeListener  : public AsyncValueTreePropertyListener
{
    using AsyncValueTreePropertyListener::AsyncValueTreePropertyListener;

    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        changes.add (property.toString() + "=" + tree[property].toString());

        // A change made while replaying is delivered in the same pass.
        if (property == juce::Identifier ("chain"))
            tree.setProperty ("followUp", 1, nullptr);
    }

    juce::StringArray changes;
};
}

TEST_F (UpdateDispatcherTest, PropertyChangesAreReplayedOncePerPropertyInFirstChangeOrder)
{
    juce::ValueTree tree ("Component");
    RecordingTreeListener l (tree, &dispatcher);

    tree.setProperty ("value", 1, nullptr);
    tree.setProperty ("text", "a", nullptr);
    tree.setProperty ("value", 2, nullptr);

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! l.changes.isEmpty(); }));
    runOneTick();

    EXPECT_EQ (l.changes, juce::StringArray ({ "value=2", "text=a" }));
}

TEST_F (UpdateDispatcherTest, ChangesPostedWhileReplayingArriveInTheSamePass)
{
    juce::ValueTree tree ("Component");
    RecordingTreeListener l (tree, &dispatcher);

    tree.setProperty ("chain", 1, nullptr);
    l.handlePendingChanges();

    EXPECT_EQ (l.changes, juce::StringArray ({ "chain=1", "followUp=1" }));
}

//==============================================================================
TEST (DelayedFunctionCaller, CallsOnceAfterTheDelayAndDeletesItself)
{
    int numCalls = 0;
    new DelayedFunctionCaller ([&] { ++numCalls; }, 20);

    EXPECT_EQ (numCalls, 0);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return numCalls == 1; }));

    testing::runMessageLoopFor (60);
    EXPECT_EQ (numCalls, 1);
}

} // namespace orvo
