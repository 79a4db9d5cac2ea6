#include "engine/foundation/notification/MessageThreadWaker.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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
