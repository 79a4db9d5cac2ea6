#include "engine/foundation/notification/MessageThreadWaker.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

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
