#include "engine/foundation/notification/MessageThreadWaker.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

using orvo::MessageThreadWaker;

TEST (MessageThreadWaker, RequestsFromAnotherThreadBeforeTheCallbackGiveOneCallOnTheMessageThread)
{
    int numCalls = 0;
    bool calledOnMessageThread = true;

    MessageThreadWaker waker ([&]
    {
        ++numCalls;
        calledOnMessageThread &= juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    ASSERT_TRUE (waker.isAttached());

    std::thread worker ([&waker]
    {
        for (int i = 0; i < 100; ++i)
            waker.requestWakeUp();
    });

    worker.join();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls > 0; }, 500));
    orvo::testing::runMessageLoopFor (50);
    EXPECT_EQ (numCalls, 1);
    EXPECT_TRUE (calledOnMessageThread);

    // A request after the call wakes again, also one made from inside the callback.
    waker.requestWakeUp();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 2; }, 500));
}

#if JUCE_LINUX
// The message loop polls every descriptor it watches on each of its many wake-ups a second:
// however many updaters an instrument holds, they cost it one descriptor.
TEST (MessageThreadWaker, ManyWakersAddAtMostOneDescriptorToTheMessageLoopAndEachHearsItsOwnRequests)
{
    const auto numBefore = juce::LinuxEventLoopInternal::getRegisteredFds().size();

    constexpr int numWakers = 40;
    std::vector<int> numCalls (numWakers, 0);
    std::vector<std::unique_ptr<MessageThreadWaker>> wakers;

    for (int i = 0; i < numWakers; ++i)
        wakers.push_back (std::make_unique<MessageThreadWaker> ([&numCalls, i] { ++numCalls[(size_t) i]; }));

    EXPECT_LE (juce::LinuxEventLoopInternal::getRegisteredFds().size(), numBefore + 1);

    std::thread worker ([&wakers]
    {
        for (int i = 0; i < numWakers; i += 3)
            wakers[(size_t) i]->requestWakeUp();
    });

    worker.join();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls[39] == 1; }, 500));
    orvo::testing::runMessageLoopFor (50);

    for (int i = 0; i < numWakers; ++i)
        EXPECT_EQ (numCalls[(size_t) i], i % 3 == 0 ? 1 : 0) << "waker " << i;
}
#endif

TEST (MessageThreadWaker, ARequestMadeDuringTheCallbackWakesAgain)
{
    int numCalls = 0;
    std::unique_ptr<MessageThreadWaker> waker;

    waker = std::make_unique<MessageThreadWaker> ([&]
    {
        if (++numCalls == 1)
            waker->requestWakeUp();
    });

    waker->requestWakeUp();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 2; }, 500));
}

TEST (MessageThreadWaker, NoCallbackComesAfterTheWakerIsGone)
{
    int numCalls = 0;

    {
        MessageThreadWaker waker ([&] { ++numCalls; });
        waker.requestWakeUp();
    }

    orvo::testing::runMessageLoopFor (50);
    EXPECT_EQ (numCalls, 0);
}

// The owners of wakers (async updaters, the interface's update dispatcher) go on the script
// thread while the message thread may be inside the callback, which reaches into the owner:
// the deletion must wait for that call to end.
TEST (MessageThreadWakerConcurrency, DeletingTheWakerOnAnotherThreadWaitsForARunningCallback)
{
    std::atomic<bool> callbackStarted { false }, callbackFinished { false };
    std::atomic<bool> finishedWhenDeleted { false }, workerDone { false };

    auto waker = std::make_unique<MessageThreadWaker> ([&]
    {
        callbackStarted.store (true);
        juce::Thread::sleep (200);
        callbackFinished.store (true);
    });

    ASSERT_TRUE (waker->isAttached());

    std::thread worker ([&]
    {
        waker->requestWakeUp();

        while (! callbackStarted.load())
            juce::Thread::sleep (1);

        waker.reset();
        finishedWhenDeleted.store (callbackFinished.load());
        workerDone.store (true);
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return workerDone.load(); }, 10000));
    worker.join();
    EXPECT_TRUE (finishedWhenDeleted.load());
}

// A waker deleted on another thread while its wake-up is on its way: the message thread must
// not read the descriptor while the deletion closes it (the number could already belong to a
// file opened elsewhere), and the callback must not run afterwards.
TEST (MessageThreadWakerConcurrency, WakersDeletedOnAnotherThreadWhileTheirWakeUpsArriveLeaveTheirDescriptorsAlone)
{
    constexpr int numWakers = 200;
    std::atomic<int> numCallsAfterDeletion { 0 };
    std::atomic<bool> workerDone { false };

    std::vector<std::unique_ptr<MessageThreadWaker>> wakers;
    std::vector<std::unique_ptr<std::atomic<bool>>> deleted;

    for (int i = 0; i < numWakers; ++i)
    {
        deleted.push_back (std::make_unique<std::atomic<bool>> (false));
        auto* flag = deleted.back().get();

        wakers.push_back (std::make_unique<MessageThreadWaker> ([flag, &numCallsAfterDeletion]
        {
            if (flag->load())
                ++numCallsAfterDeletion;
        }));
    }

    std::thread worker ([&]
    {
        for (int i = 0; i < numWakers; ++i)
        {
            wakers[(size_t) i]->requestWakeUp();
            std::this_thread::yield();
            wakers[(size_t) i].reset();
            deleted[(size_t) i]->store (true);
        }

        workerDone.store (true);
    });

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return workerDone.load(); }, 20000));
    worker.join();
    orvo::testing::runMessageLoopFor (50);
    EXPECT_EQ (numCallsAfterDeletion.load(), 0);
}

// Plug-in hosts and test runs delete JUCE's message manager and make a new one, often at the
// same address: a waker that outlives the old one must not tie wakers made afterwards to the
// old, no longer polled loop.
TEST (MessageThreadWaker, AWakerMadeForANewMessageManagerIsCalledWhileOneMadeForTheOldLives)
{
    auto survivor = std::make_unique<MessageThreadWaker> ([] {});
    ASSERT_TRUE (survivor->isAttached());

    juce::MessageManager::deleteInstance();
    juce::MessageManager::getInstance();

    int numCalls = 0;
    MessageThreadWaker waker ([&] { ++numCalls; });
    ASSERT_TRUE (waker.isAttached());

    waker.requestWakeUp();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 1; }, 2000));

    // The old one going leaves the new loop's wakers alone.
    survivor.reset();
    waker.requestWakeUp();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 2; }, 2000));
}

// A callback that runs a modal loop lets the message loop serve the other wakers inside it;
// one served there has had its call, and the round that ran the modal loop must not call it
// a second time for the same request.
TEST (MessageThreadWaker, AWakerServedInsideAnotherWakersModalLoopIsCalledOnceForItsRequest)
{
    int numCallsOfWaiting = 0, numCallsOfRinging = 0;
    bool modalLoopDone = false;
    std::unique_ptr<MessageThreadWaker> modal, waiting, ringing;

    modal = std::make_unique<MessageThreadWaker> ([&]
    {
        // A request from inside the modal loop wakes the message loop in it.
        ringing->requestWakeUp();
        orvo::testing::runMessageLoopUntil ([&] { return numCallsOfRinging > 0; }, 2000);
        orvo::testing::runMessageLoopFor (20);
        modalLoopDone = true;
    });

    waiting = std::make_unique<MessageThreadWaker> ([&] { ++numCallsOfWaiting; });
    ringing = std::make_unique<MessageThreadWaker> ([&] { ++numCallsOfRinging; });

    // Both due in the same round, the modal one first.
    modal->requestWakeUp();
    waiting->requestWakeUp();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return modalLoopDone; }, 5000));
    orvo::testing::runMessageLoopFor (50);

    EXPECT_EQ (numCallsOfRinging, 1);
    EXPECT_EQ (numCallsOfWaiting, 1);
}

// Requests from several threads race the message thread, whose callbacks make and delete
// other wakers of the same descriptor meanwhile: every request must be followed by a call that
// starts after it, however the request falls against the rounds.
TEST (MessageThreadWakerConcurrency, EveryRequestFromManyThreadsIsFollowedByACallWhileCallbacksMakeAndDeleteWakers)
{
    constexpr int numWakers = 16, numThreads = 4, numRequestsPerThread = 20000;

    struct Entry
    {
        std::atomic<int> pending { 0 };
        std::atomic<int> numCalls { 0 };
        std::unique_ptr<MessageThreadWaker> waker;
    };

    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<std::unique_ptr<MessageThreadWaker>> transient;
    int numTransientCalls = 0;

    for (int i = 0; i < numWakers; ++i)
    {
        entries.push_back (std::make_unique<Entry>());
        auto* e = entries.back().get();

        e->waker = std::make_unique<MessageThreadWaker> ([e, i, &transient, &numTransientCalls]
        {
            e->pending.store (0);
            e->numCalls.fetch_add (1);

            // Some callbacks make a waker that asks at once, others delete the oldest one.
            if (i % 4 == 0)
            {
                transient.push_back (std::make_unique<MessageThreadWaker> ([&numTransientCalls] { ++numTransientCalls; }));
                transient.back()->requestWakeUp();
            }
            else if (i % 4 == 1 && ! transient.empty())
            {
                transient.erase (transient.begin());
            }
        });

        ASSERT_TRUE (e->waker->isAttached());
    }

    std::atomic<int> numThreadsDone { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&entries, &numThreadsDone, t]
        {
            juce::Random random (t + 1);

            for (int n = 0; n < numRequestsPerThread; ++n)
            {
                auto& e = *entries[(size_t) random.nextInt (numWakers)];
                e.pending.store (1);
                e.waker->requestWakeUp();

                if (n % 64 == 0)
                    std::this_thread::yield();
            }

            numThreadsDone.fetch_add (1);
        });
    }

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numThreadsDone.load() == numThreads; }, 60000));

    for (auto& t : threads)
        t.join();

    auto nonePending = [&]
    {
        for (auto& e : entries)
            if (e->pending.load() != 0)
                return false;

        return true;
    };

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil (nonePending, 5000));

    for (int i = 0; i < numWakers; ++i)
        EXPECT_GT (entries[(size_t) i]->numCalls.load(), 0) << "waker " << i;

    // Each transient waker still alive asked once; the round after this test's last one calls it.
    transient.clear();
    entries.clear();
}

// The last waker of the process deleted on another thread while the message thread makes the
// next one: each new waker must be called when it asks, and no callback may come after a
// deletion.
TEST (MessageThreadWakerConcurrency, WakersMadeWhileTheLastOneIsDeletedOnAnotherThreadAreCalled)
{
    constexpr int numRounds = 200;
    std::atomic<int> numCallsAfterDeletion { 0 };

    for (int round = 0; round < numRounds; ++round)
    {
        SCOPED_TRACE (round);

        auto deleted = std::make_shared<std::atomic<bool>> (false);
        auto old = std::make_unique<MessageThreadWaker> ([deleted, &numCallsAfterDeletion]
        {
            if (deleted->load())
                numCallsAfterDeletion.fetch_add (1);
        });

        std::thread deleter ([&old, deleted]
        {
            old->requestWakeUp();
            std::this_thread::yield();
            old.reset();
            deleted->store (true);
        });

        // Made while the other thread may be deleting the only other waker, and the hub with it.
        int numCalls = 0;
        MessageThreadWaker next ([&numCalls] { ++numCalls; });
        ASSERT_TRUE (next.isAttached());

        deleter.join();

        next.requestWakeUp();
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 1; }, 5000));
    }

    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (numCallsAfterDeletion.load(), 0);
}

#if JUCE_LINUX
// A plug-in's message loop tells the host's run loop of every descriptor it adds or drops, and
// neither JUCE's list of those listeners nor a host's run loop takes calls from other threads.
// Owners of wakers go on script and loading threads, the last one of the process included.
TEST (MessageThreadWakerConcurrency, DeletingTheLastWakerOnAnotherThreadLeavesTheLoopsDescriptorsAlone)
{
    struct Watcher  : public juce::LinuxEventLoopInternal::Listener
    {
        void fdCallbacksChanged() override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                numCallsOffTheMessageThread.fetch_add (1);
        }

        std::atomic<int> numCallsOffTheMessageThread { 0 };
    };

    Watcher watcher;
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (watcher);

    for (int round = 0; round < 3; ++round)
    {
        int numCalls = 0;
        auto waker = std::make_unique<MessageThreadWaker> ([&numCalls] { ++numCalls; });
        waker->requestWakeUp();
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return numCalls == 1; }, 5000));

        std::thread deleter ([&waker] { waker.reset(); });
        deleter.join();
    }

    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (watcher);
    EXPECT_EQ (watcher.numCallsOffTheMessageThread.load(), 0);
}
#endif
