/*
 * Drives an updater that gathers change messages and serves them, along with its timers, in ticks
 * on the message thread. Fixture tests call a tick themselves to place it exactly, while the
 * others mostly let the message loop bring it. Broadcasters post and timers ask to start or stop,
 * from the message thread or from workers, and counting listeners and timers record what arrives.
 * The concurrent tests race such requests and deletions against the ticks, then compare the counts
 * or the final running states.
 */
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orvo::PooledUIUpdater;

namespace
{
    // Sets the count and the broadcaster before it runs onUpdate, so a hook can read numCalls to
    // tell the first call from a later one, as the test that posts from inside a listener does.
    struct CountingListener  : public PooledUIUpdater::Listener
    {
        void handlePooledUpdate (PooledUIUpdater::Broadcaster* b) override
        {
            ++numCalls;
            lastBroadcaster = b;

            if (onUpdate)
                onUpdate();
        }

        int numCalls = 0;
        PooledUIUpdater::Broadcaster* lastBroadcaster = nullptr;
        std::function<void()> onUpdate;
    };

    struct CountingTimer  : public PooledUIUpdater::SimpleTimer
    {
        using SimpleTimer::SimpleTimer;

        void timerCallback() override
        {
            ++numCalls;

            // Comes last because a hook may delete this very timer; no member may be used once it
            // has returned.
            if (onTick)
                onTick();
        }

        std::atomic<int> numCalls { 0 };
        std::function<void()> onTick;
    };

    /** An updater whose ticks the test drives itself. */
    struct PooledUIUpdaterTest  : public ::testing::Test
    {
        PooledUIUpdaterTest()
        {
            broadcaster.setHandler (&updater);
            broadcaster.addPooledChangeListener (&listener);
        }

        // Runs one tick directly on the calling thread, so a test can expect exact counts without
        // waiting for the message loop.
        void tick()    { updater.timerCallback(); }

        // Declared first and so destroyed last: the listener and the broadcaster go while their
        // updater still exists.
        PooledUIUpdater updater;
        PooledUIUpdater::Broadcaster broadcaster;
        CountingListener listener;
    };
}

TEST_F (PooledUIUpdaterTest, PostsBeforeATickCoalesceIntoOneCallPerListener)
{
    CountingListener second;
    broadcaster.addPooledChangeListener (&second);

    for (int i = 0; i < 10; ++i)
        broadcaster.sendPooledChangeMessage();

    tick();
    EXPECT_EQ (listener.numCalls, 1);
    EXPECT_EQ (second.numCalls, 1);
    EXPECT_EQ (listener.lastBroadcaster, &broadcaster);

    // Nothing was posted since the last tick, which used up the pending message, so the count
    // stays at 1.
    tick();
    EXPECT_EQ (listener.numCalls, 1);
}

TEST_F (PooledUIUpdaterTest, PostFromInsideAListenerIsDeliveredAgainInTheSameTick)
{
    listener.onUpdate = [this]
    {
        // Ends the chain after two calls. A post on every call would keep feeding the tick that is
        // delivering it.
        if (listener.numCalls == 1)
            broadcaster.sendPooledChangeMessage();
    };

    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 2);
}

TEST_F (PooledUIUpdaterTest, BroadcasterWithoutHandlerPostsOnlyOnceItHasOne)
{
    EXPECT_TRUE (broadcaster.isHandlerInitialised());
    broadcaster.setHandler (nullptr);
    EXPECT_FALSE (broadcaster.isHandlerInitialised());

    // Without a handler this post leads to no call; the one made after reconnecting gives exactly
    // one.
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 0);

    broadcaster.setHandler (&updater);
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 1);
}

TEST_F (PooledUIUpdaterTest, ObjectsDestroyedWhileReferencedAreSkipped)
{
    auto doomedBroadcaster = std::make_unique<PooledUIUpdater::Broadcaster>();
    doomedBroadcaster->setHandler (&updater);
    doomedBroadcaster->addPooledChangeListener (&listener);
    doomedBroadcaster->sendPooledChangeMessage();
    // Goes while its message is still waiting: the tick must pass over it and still reach the
    // message of the surviving broadcaster.
    doomedBroadcaster.reset();

    auto doomedListener = std::make_unique<CountingListener>();
    broadcaster.addPooledChangeListener (doomedListener.get());
    // Deleted without removePooledChangeListener, which leaves the broadcaster to pass over it
    // when it calls its listeners.
    doomedListener.reset();

    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 1);
    EXPECT_EQ (listener.lastBroadcaster, &broadcaster);
}

TEST_F (PooledUIUpdaterTest, ListenerAddedTwiceIsCalledOnceAndRemovedByOneRemove)
{
    // The fixture has already added this listener, so this is the second time; the single remove
    // below must be enough to silence it.
    broadcaster.addPooledChangeListener (&listener);
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 1);

    broadcaster.removePooledChangeListener (&listener);
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 1);
}

TEST_F (PooledUIUpdaterTest, TimersAreServedBeforeMessagesAndOnlyWhileRunning)
{
    std::string order;
    CountingTimer timer (&updater);
    timer.onTick = [&] { order += "t"; };
    listener.onUpdate = [&] { order += "l"; };
    EXPECT_TRUE (timer.isTimerRunning());

    // Posted before the tick begins, yet the timer's "t" comes ahead of the listener's "l": within
    // a tick the kind decides, not the time of asking.
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (order, "tl");

    timer.stop();
    EXPECT_FALSE (timer.isTimerRunning());
    tick();
    EXPECT_EQ (timer.numCalls.load(), 1);

    CountingTimer notStarted (&updater, false);
    tick();
    EXPECT_EQ (notStarted.numCalls.load(), 0);
}

TEST_F (PooledUIUpdaterTest, TimerCallbacksMayStopTimersAndDestroyedTimersDropOut)
{
    CountingTimer selfStopping (&updater);
    // Stops the timer while the tick is still going through the timers. The rest must be served in
    // spite of it, and the second tick must not call this one again.
    selfStopping.onTick = [&] { selfStopping.stop(); };

    auto doomed = std::make_unique<CountingTimer> (&updater);
    CountingTimer survivor (&updater);
    doomed.reset();

    tick();
    tick();
    EXPECT_EQ (selfStopping.numCalls.load(), 1);
    EXPECT_GE (survivor.numCalls.load(), 1);
}

TEST_F (PooledUIUpdaterTest, StartRequestFromAWorkerTakesEffectOnTheMessageThread)
{
    struct Case { const char* name; bool destroyBeforeMessageThreadRuns; };
    const Case cases[] = { { "timer alive", false }, { "timer destroyed", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto timer = std::make_unique<CountingTimer> (&updater, false);

        // Off the message thread start() only leaves a request. The loop doesn't run between the
        // join and the check, so the timer must still count as stopped there.
        std::thread worker ([&] { timer->start(); });
        worker.join();
        EXPECT_FALSE (timer->isTimerRunning());

        if (c.destroyBeforeMessageThreadRuns)
        {
            // Deletes the timer while its start request is waiting, then runs the loop so that the
            // updater meets a request whose timer is gone. The case has nothing to compare; it
            // passes by getting through.
            timer.reset();
            orvo::testing::runMessageLoopFor (50);
            continue;
        }

        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer->isTimerRunning(); }));
        tick();
        // At least one rather than exactly one, as the loop that ran above may already have ticked
        // the timer.
        EXPECT_GE (timer->numCalls.load(), 1);
    }
}

TEST (PooledUIUpdater, WithoutAnUpdaterNothingStartsOrPosts)
{
    auto updater = std::make_unique<PooledUIUpdater>();
    PooledUIUpdater::Broadcaster broadcaster;
    broadcaster.setHandler (updater.get());
    updater.reset();

    // The broadcaster has to notice by itself that its updater has died, as nobody called
    // setHandler (nullptr).
    EXPECT_FALSE (broadcaster.isHandlerInitialised());
    broadcaster.sendPooledChangeMessage();

    // This constructor asks for a running timer, but with a null updater there is nothing to tick
    // it, so it must report that it isn't running.
    CountingTimer orphan (nullptr);
    EXPECT_FALSE (orphan.isTimerRunning());
}

TEST (PooledUIUpdater, WhileSuspendedNothingIsCalledAndResumingDeliversWhatWasPosted)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster broadcaster;
    CountingListener listener;
    CountingTimer timer (&updater);
    broadcaster.setHandler (&updater);
    broadcaster.addPooledChangeListener (&listener);

    // Suspended before the loop has run at all, so neither the timer started in its constructor
    // nor the post has had a chance to be served.
    updater.suspendTimer (true);
    broadcaster.sendPooledChangeMessage();
    orvo::testing::runMessageLoopFor (100);
    EXPECT_EQ (listener.numCalls, 0);
    EXPECT_EQ (timer.numCalls.load(), 0);

    updater.suspendTimer (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numCalls == 1; }, 500));
    // Asks for two calls, which shows that ticking goes on after resuming and not just that one
    // tick caught up.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer.numCalls.load() >= 2; }, 500));
}

TEST_F (PooledUIUpdaterTest, FullQueueDropsAPostThatSucceedsAfterTheNextTick)
{
    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> others;
    CountingListener othersListener;

    // Takes a different broadcaster for each post, since repeated posts of a single one collapse
    // into one call and wouldn't show that the queue had filled up.
    for (int i = 0; i < PooledUIUpdater::queueCapacity; ++i)
    {
        others.push_back (std::make_unique<PooledUIUpdater::Broadcaster>());
        others.back()->setHandler (&updater);
        others.back()->addPooledChangeListener (&othersListener);
        others.back()->sendPooledChangeMessage();
    }

    // One post more than the queue holds, so it is dropped. The broadcaster must not stay marked
    // as pending because of it, or its next post would pass for a duplicate and be lost as well.
    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (othersListener.numCalls, PooledUIUpdater::queueCapacity);
    EXPECT_EQ (listener.numCalls, 0);

    broadcaster.sendPooledChangeMessage();
    tick();
    EXPECT_EQ (listener.numCalls, 1);
}

//==============================================================================
TEST (PooledUIUpdaterConcurrency, PostsAndTimerRequestsFromSeveralThreadsAreAllServed)
{
    constexpr int numBroadcasters = 32, numThreads = 4, numRounds = 300;

    PooledUIUpdater updater;
    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> broadcasters;
    std::vector<std::unique_ptr<CountingTimer>> timers;
    CountingListener listener;

    for (int i = 0; i < numBroadcasters; ++i)
    {
        broadcasters.push_back (std::make_unique<PooledUIUpdater::Broadcaster>());
        broadcasters.back()->setHandler (&updater);
        broadcasters.back()->addPooledChangeListener (&listener);
    }

    for (int i = 0; i < numThreads; ++i)
        timers.push_back (std::make_unique<CountingTimer> (&updater, false));

    std::atomic<int> numFinished { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < numRounds; ++round)
            {
                for (auto& b : broadcasters)
                    b->sendPooledChangeMessage();

                // Asks for a start in even rounds and a stop in odd ones. The last round, 299,
                // asks for a stop, so the start after the loop is what decides the final state.
                timers[(size_t) t]->startOrStop (round % 2 == 0);
            }

            timers[(size_t) t]->start();
            ++numFinished;
        });

    // Lets ticks run in short turns while the workers post. Joining straight away would hold up
    // the message thread until the posting was over, and the two would never meet.
    while (numFinished.load() < numThreads)
        orvo::testing::runMessageLoopFor (2);

    for (auto& thread : threads)
        thread.join();

    // Every requested start has arrived, and no broadcaster is left stuck as pending.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&]
    {
        for (auto& timer : timers)
            if (! timer->isTimerRunning())
                return false;

        return true;
    }));

    // Serves whatever the race left behind, so that the next tick delivers only the 32 posts made
    // below.
    updater.timerCallback();
    const int callsBefore = listener.numCalls;

    for (auto& b : broadcasters)
        b->sendPooledChangeMessage();

    updater.timerCallback();
    // Each broadcaster must count once: one whose pending mark had survived the race would ignore
    // its post and make the difference smaller than 32.
    EXPECT_EQ (listener.numCalls - callsBefore, numBroadcasters);

    for (auto& timer : timers)
        EXPECT_GE (timer->numCalls.load(), 1);
}

//==============================================================================
TEST (PooledUIUpdater, RestsWhileIdleAndAPostFromAnotherThreadIsStillDelivered)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster broadcaster;
    CountingListener listener;
    broadcaster.setHandler (&updater);
    broadcaster.addPooledChangeListener (&listener);

    // With no timer running and nothing posted, the updater stops ticking by itself. The worker's
    // post further down then has to wake it, as no tick is coming that would find the message.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); }, 500));

    // Long idle, then a post from a worker.
    orvo::testing::runMessageLoopFor (100);
    std::thread worker ([&] { broadcaster.sendPooledChangeMessage(); });
    worker.join();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numCalls == 1; }, 500));
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); }, 500));
}

TEST (PooledUIUpdater, KeepsTickingWhileATimerRunsAndRestsOnceItStops)
{
    PooledUIUpdater updater;
    CountingTimer timer (&updater);

    orvo::testing::runMessageLoopFor (150);
    // One running timer is enough to keep the updater awake, although no message was posted.
    EXPECT_TRUE (updater.isTicking());
    EXPECT_GE (timer.numCalls.load(), 2);

    timer.stop();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); }, 500));

    // On the message thread a start takes effect before the call returns and sets a resting
    // updater ticking again, unlike a worker's request, which waits for the message loop.
    timer.start();
    EXPECT_TRUE (updater.isTicking());
    const auto callsBefore = timer.numCalls.load();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer.numCalls.load() > callsBefore; }, 500));
}

TEST (PooledUIUpdaterConcurrency, AStartRequestedFromAWorkerWakesARestingUpdater)
{
    PooledUIUpdater updater;
    CountingTimer timer (&updater, false);

    // Waits until the updater rests; while it was still ticking, the next tick could pick up the
    // request without any wake-up and the test would prove nothing.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); }, 500));

    std::thread worker ([&]
    {
        // Asks again and again while the message thread is held up in the join, so the resting
        // updater meets many requests for the same start and must still end up running.
        for (int i = 0; i < 50; ++i)
            timer.requestStart();
    });

    worker.join();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer.numCalls.load() > 0; }, 500));
    EXPECT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (updater.isTicking());
}

TEST (PooledUIUpdaterConcurrency, AWorkerHandingWorkToATimerThatStopsWhenIdleNeverLeavesItUnseen)
{
    // The timer takes the work and stops when there is none; the worker hands work over and
    // then asks for a start. However the two meet, every piece of work is taken.
    struct WorkTaker  : public PooledUIUpdater::SimpleTimer
    {
        using SimpleTimer::SimpleTimer;

        void timerCallback() override
        {
            // Reads and clears in one step: a piece the worker adds at that moment is either in
            // this batch or stays for the next look, and is never wiped out uncounted.
            taken += work.exchange (0);

            // More has arrived since the exchange, so the timer stays on and takes it at the next
            // tick.
            if (work.load() != 0)
                return;

            // Stopping comes before the second look because a stop on the message thread overrides
            // a start the worker asked for earlier. If a piece and its request both land just
            // before the stop, the request is cancelled, but the piece is already there for the
            // load below, which starts the timer again. A request that comes after the stop still
            // counts.
            stop();
            // Keeps the load below from being carried out ahead of what stop() writes.
            std::atomic_thread_fence (std::memory_order_seq_cst);

            if (work.load() != 0)
                start();
        }

        std::atomic<int> work { 0 };
        // A plain int will do, as only the message thread uses it: in the callback and in the
        // test's own conditions.
        int taken = 0;
    };

    constexpr int numPieces = 200;

    PooledUIUpdater updater;
    WorkTaker taker (&updater, false);
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        for (int i = 0; i < numPieces; ++i)
        {
            // The work must go in before the start is asked for. The other way round, the tick
            // could answer the request, find nothing and stop, and the piece would lie there with
            // no request to follow it.
            taker.work.fetch_add (1);
            taker.requestStart();
            // Pauses for 3000 microseconds after pieces 0, 7, 14 and so on, and for 50 after the
            // others, so that handovers fall at changing points against the ticks and the stops.
            std::this_thread::sleep_for (std::chrono::microseconds (i % 7 == 0 ? 3000 : 50));
        }

        done = true;
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return done.load() && taker.taken == numPieces; }, 10000));
    worker.join();
    EXPECT_EQ (taker.taken, numPieces);
}

TEST (PooledUIUpdaterConcurrency, RequestsFromAWorkerEndInTheLastOneAsked)
{
    // Starts and stops asked for off the message thread take effect at a later tick; however
    // many come before it, the last one counts.
    struct Case { const char* name; std::vector<bool> requests; bool startsRunning; };
    // Where the last request equals the starting state, an earlier one that wrongly won would
    // show: "start then stop" begins and must end stopped, "stop then start" begins and must end
    // running.
    const Case cases[] = {
        { "start",                  { true },               false },
        { "start then stop",        { true, false },        false },
        { "stop then start",        { false, true },        true  },
        { "stop, start, stop",      { false, true, false }, true  },
        { "many, ending in start",  { true, false, false, true, false, true }, false },
    };

    PooledUIUpdater updater;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingTimer timer (&updater, c.startsRunning);

        std::thread worker ([&]
        {
            for (auto r : c.requests)
                timer.startOrStop (r);
        });

        worker.join();
        // Gives the updater a few ticks in which to carry out the requests before the state is
        // read.
        orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 4);
        EXPECT_EQ (timer.isTimerRunning(), c.requests.back());
    }
}

TEST (PooledUIUpdaterConcurrency, TimersMadeAndDeletedOnAnotherThreadAreNeverCalledOnceDetached)
{
    // A plug-in host makes and deletes instruments on a thread of its own while the message
    // thread ticks their timers.
    struct OwnedTimer  : public PooledUIUpdater::SimpleTimer
    {
        OwnedTimer (PooledUIUpdater* u, std::atomic<bool>& late) : SimpleTimer (u), calledLate (late) {}

        ~OwnedTimer() override
        {
            // Has to be called here and not left to the base class, whose destructor runs only
            // after the members below are gone. It must not return while this timer's callback is
            // running on the message thread, or that callback would wake from its sleep and find
            // gone set.
            detachFromUpdater();
            gone = true;
        }

        void timerCallback() override
        {
            // Slow enough that deletions meet running callbacks.
            juce::Thread::sleep (1);

            // Looked at after the sleep, so that a deletion which got through while the callback
            // was running is noticed.
            if (gone.load())
                calledLate = true;

            numCalls.fetch_add (1);
        }

        std::atomic<bool>& calledLate;
        std::atomic<bool> gone { false };
        std::atomic<int> numCalls { 0 };
    };

    constexpr int numTimers = 40;

    PooledUIUpdater updater;
    std::atomic<bool> calledLate { false }, done { false };
    std::atomic<int> numTicked { 0 };

    std::thread host ([&]
    {
        for (int i = 0; i < numTimers; ++i)
        {
            auto timer = std::make_unique<OwnedTimer> (&updater, calledLate);
            // Waits two seconds at most for the first call, so a timer that is never ticked leaves
            // numTicked short of 40 and doesn't hang the test.
            const auto deadline = juce::Time::getMillisecondCounter() + 2000;

            while (timer->numCalls.load() == 0 && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);

            if (timer->numCalls.load() > 0)
                numTicked.fetch_add (1);

            // Half of them go at once, inside a tick more often than not.
            if (i % 2 == 0)
                juce::Thread::sleep (i % 5);

            timer.reset();
        }

        done = true;
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return done.load(); }, 60000));
    host.join();

    EXPECT_EQ (numTicked.load(), numTimers);
    EXPECT_FALSE (calledLate.load());
}

TEST (PooledUIUpdater, AnUpdaterHeldBackCallsNothingUntilItStartsAndNothingOnceShutDown)
{
    // Passing false holds back the ticks, although a timer is started and a message posted below,
    // until startTicking is called.
    PooledUIUpdater updater (false);
    PooledUIUpdater::Broadcaster broadcaster;
    CountingListener listener;
    CountingTimer timer (&updater);
    broadcaster.setHandler (&updater);
    broadcaster.addPooledChangeListener (&listener);

    broadcaster.sendPooledChangeMessage();
    orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 4);
    EXPECT_EQ (timer.numCalls.load(), 0);
    EXPECT_EQ (listener.numCalls, 0);

    updater.startTicking();
    // Both must arrive: the message posted and the timer started while the updater was held back
    // were kept, not dropped.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numCalls == 1 && timer.numCalls.load() > 0; }, 1000));

    updater.shutDown();
    const auto callsAtShutDown = timer.numCalls.load();
    broadcaster.sendPooledChangeMessage();
    // A start after shutDown must not bring the ticks back, so the post just made stays
    // undelivered and both counts stand still.
    updater.startTicking();
    orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 4);

    EXPECT_EQ (timer.numCalls.load(), callsAtShutDown);
    EXPECT_EQ (listener.numCalls, 1);
}

TEST (PooledUIUpdaterConcurrency, ATimerDeletedUnderALockAnotherTimersCallbackWaitsForGoesWithoutADeadlock)
{
    // Script objects go under the script lock on the script thread while the message thread
    // ticks a timer whose callback runs a script function, and so waits for that lock.
    juce::CriticalSection scriptLock;
    std::atomic<bool> callbackWaits { false }, callbackStarved { false }, done { false };

    PooledUIUpdater updater;
    CountingTimer waiting (&updater);
    auto deletedUnderTheLock = std::make_unique<CountingTimer> (&updater);

    waiting.onTick = [&]
    {
        // Does two things at once: it tells the script thread that the callback is under way, and
        // through the old value it lets only the first call go on to wait.
        if (callbackWaits.exchange (true))
            return;

        // Tries for the lock against a deadline where a plain enter would block. If the deletion
        // did wait for the tick, the test would then fail after three seconds and not hang for
        // good.
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;

        while (! scriptLock.tryEnter())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                callbackStarved = true;
                return;
            }

            juce::Thread::yield();
        }

        scriptLock.exit();
    };

    std::thread scriptThread ([&]
    {
        {
            const juce::ScopedLock sl (scriptLock);

            // Keeps the lock until the callback is waiting for it, so the deletion falls in the
            // middle of the tick.
            while (! callbackWaits.load())
                juce::Thread::sleep (1);

            // May wait for a callback of this timer but not for another timer's: the one running
            // now can't end until this thread gives up the lock.
            deletedUnderTheLock.reset();
        }

        done = true;
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return done.load(); }, 10000));
    scriptThread.join();
    EXPECT_FALSE (callbackStarved.load()) << "the deletion waited for a tick that waited for the deleting thread";
}

TEST_F (PooledUIUpdaterTest, ATimerThatDeletesItselfInItsCallbackLeavesTheOthersCalled)
{
    CountingTimer before (&updater), after (&updater);
    auto selfDeleting = std::make_unique<CountingTimer> (&updater);
    auto* raw = selfDeleting.get();
    // The deletion happens on the ticking thread, inside the timer's own callback. Detaching can't
    // wait for that callback to end here, as it would be waiting for itself, and the tick must not
    // touch the timer afterwards.
    raw->onTick = [&] { selfDeleting.reset(); };
    juce::ignoreUnused (raw);

    tick();
    tick();

    EXPECT_EQ (selfDeleting, nullptr);
    // Two calls in two ticks: the tick in which a timer vanished skipped neither of the others.
    EXPECT_EQ (before.numCalls.load(), 2);
    EXPECT_EQ (after.numCalls.load(), 2);
}

TEST (PooledUIUpdaterConcurrency, AStartOrStopOnTheMessageThreadOverridesAnEarlierRequestFromAWorker)
{
    struct Case { const char* name; bool workerAsks; bool messageThreadAsks; };
    const Case cases[] = {
        { "worker starts, message thread stops", true,  false },
        { "worker stops, message thread starts", false, true  },
    };

    PooledUIUpdater updater;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Begins in the opposite state to the one the worker asks for, which is also the one the
        // message thread wants. A worker's request carried out late would therefore show.
        CountingTimer timer (&updater, ! c.workerAsks);

        // Joined on the spot with no loop running in between, so the request is still waiting when
        // the message thread makes its own call, and that call has to cancel it.
        std::thread ([&] { timer.startOrStop (c.workerAsks); }).join();
        timer.startOrStop (c.messageThreadAsks);

        orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 4);
        EXPECT_EQ (timer.isTimerRunning(), c.messageThreadAsks);
    }
}

// A script building a large interface on its own thread starts more timers between two ticks
// than the request queue has room for: none of the starts may be lost.
TEST (PooledUIUpdaterConcurrency, MoreTimersStartedFromAWorkerThanTheQueueHoldsAllRun)
{
    PooledUIUpdater updater;
    // One timer more than the request queue has room for. The message thread stands in the join
    // while the worker asks, so no tick empties the queue and at least one start has to survive by
    // another way.
    constexpr int numTimers = PooledUIUpdater::stateRequestCapacity + 1;
    std::vector<std::unique_ptr<CountingTimer>> timers;

    for (int i = 0; i < numTimers; ++i)
        timers.push_back (std::make_unique<CountingTimer> (&updater, false));

    std::thread worker ([&]
    {
        for (auto& t : timers)
            t->startOrStop (true);
    });

    worker.join();
    orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 6);

    int running = 0, called = 0;

    for (auto& t : timers)
    {
        running += t->isTimerRunning() ? 1 : 0;
        // Counted apart from the running state, because a timer could report that it runs without
        // the ticks ever reaching it.
        called += t->numCalls.load() > 0 ? 1 : 0;
    }

    EXPECT_EQ (running, numTimers);
    EXPECT_EQ (called, numTimers);
}

// Several threads start and stop more timers between two ticks than the request queue holds,
// while another thread makes and deletes timers of the same updater: the ticks that look
// through every timer for waiting requests meet deletions and new timers, and each timer
// ends in the last state its thread asked for.
TEST (PooledUIUpdaterConcurrency, OverflowingRequestsFromSeveralThreadsEndInTheLastOneAskedWhileTimersComeAndGo)
{
    struct ChurnTimer  : public PooledUIUpdater::SimpleTimer
    {
        ChurnTimer (PooledUIUpdater* u, std::atomic<bool>& late) : SimpleTimer (u, false), calledLate (late) {}

        ~ChurnTimer() override
        {
            // Detaching comes first, so that gone is set only when no callback can be running or
            // still to come; a call that sees it is a late one.
            detachFromUpdater();
            gone = true;
        }

        void timerCallback() override
        {
            if (gone.load())
                calledLate = true;
        }

        std::atomic<bool>& calledLate;
        std::atomic<bool> gone { false };
    };

    constexpr int numThreads = 4;
    // Four threads with half a queue each have about twice as many timers asking as the queue has
    // places, even before the churn thread adds its own.
    constexpr int timersPerThread = PooledUIUpdater::stateRequestCapacity / 2;
    constexpr int numRounds = 6;

    PooledUIUpdater updater;
    std::vector<std::vector<std::unique_ptr<CountingTimer>>> timers ((size_t) numThreads);

    for (auto& list : timers)
        for (int i = 0; i < timersPerThread; ++i)
            list.push_back (std::make_unique<CountingTimer> (&updater, false));

    // Works out the wanted end state from the indices alone, so the check at the end can repeat
    // it: thread 1 leaves timers 2, 5 and 8 stopped, for example, and 0, 1, 3 and 4 running.
    const auto lastAsked = [] (int thread, int i) { return (i + thread) % 3 != 0; };

    std::atomic<int> finished { 0 };
    std::atomic<bool> calledLate { false };
    std::vector<std::thread> workers;

    for (int w = 0; w < numThreads; ++w)
    {
        workers.emplace_back ([&, w]
        {
            auto& list = timers[(size_t) w];

            for (int round = 0; round < numRounds; ++round)
            {
                for (int i = 0; i < timersPerThread; ++i)
                {
                    // Every timer asks twice per round, the second time the opposite, so that
                    // a waiting request is overridden while it waits.
                    const bool first = (i + round) % 2 == 0;
                    list[(size_t) i]->startOrStop (first);
                    // In the last round the second request is the wanted end state, which may then
                    // repeat the first one and not oppose it.
                    list[(size_t) i]->startOrStop (round == numRounds - 1 ? lastAsked (w, i) : ! first);
                }

                // Pauses for 0, 7, 14 and up to 35 milliseconds, so the rounds drift against the
                // ticks: some overflow the queue again before it was served, others after.
                std::this_thread::sleep_for (std::chrono::milliseconds (round * 7));
            }

            finished.fetch_add (1);
        });
    }

    std::thread churn ([&]
    {
        // Goes on for as long as a worker is still asking, so the overflowing requests keep
        // meeting timers that come and go.
        for (int i = 0; finished.load() < numThreads; ++i)
        {
            std::vector<std::unique_ptr<ChurnTimer>> batch;

            for (int k = 0; k < 50; ++k)
            {
                batch.push_back (std::make_unique<ChurnTimer> (&updater, calledLate));
                batch.back()->startOrStop (true);
            }

            // Some go at once, with their start still waiting; the rest after a tick or so.
            if (i % 2 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (i % 40));

            batch.clear();
        }
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return finished.load() == numThreads; }, 60000));

    for (auto& w : workers)
        w.join();

    // The message thread stands still here while the last batch may be on its way out, so
    // detaching a timer must not depend on a further tick.
    churn.join();
    // Only now is nobody asking any more: these last ticks carry out what still waits, and the
    // states read below are final.
    orvo::testing::runMessageLoopFor (PooledUIUpdater::tickIntervalMs * 6);

    int wrong = 0;

    for (int w = 0; w < numThreads; ++w)
        for (int i = 0; i < timersPerThread; ++i)
            wrong += timers[(size_t) w][(size_t) i]->isTimerRunning() != lastAsked (w, i) ? 1 : 0;

    EXPECT_EQ (wrong, 0);
    EXPECT_FALSE (calledLate.load());
}
