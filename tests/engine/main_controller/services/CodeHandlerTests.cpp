/*
 * Checks the controller's console message queue by posting messages and then visiting the queue
 * with a callback that copies or counts what it finds. The single-threaded tests cover the content
 * of each entry and the separate clear flag. The concurrency test lets several producers post at
 * once and inspects the queue only after they have all been joined, so its counts need no locking.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/CodeHandler.h"
#include "tests/engine/main_controller/support/ManagerTestProcessor.h"
#include "tests/engine/main_controller/support/SpineTestController.h"

#include <thread>

namespace orvo
{

TEST (CodeHandler, QueuesMessagesWithTheirLevelAndSenderUntilSomeoneDrainsThem)
{
    testing::SpineTestController mc;
    testing::ManagerTestProcessor processor (&mc, "Script");
    MainController::CodeHandler console (mc);

    EXPECT_FALSE (console.hasPendingMessages());

    console.postConsoleMessage ("first", 0, &processor);
    console.postConsoleMessage ("second", 2, nullptr);

    EXPECT_TRUE (console.hasPendingMessages());

    juce::StringArray texts;
    juce::Array<int> levels;
    juce::Array<Processor*> senders;

    console.getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        texts.add (m.message);
        levels.add (m.warningLevel);
        // The entry holds its sender in a wrapper, so the raw pointer is taken out with get(); a
        // message posted without a sender yields nullptr here.
        senders.add (m.processor.get());
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_EQ (texts, juce::StringArray ("first", "second"));
    EXPECT_EQ (levels, juce::Array<int> (0, 2));
    EXPECT_EQ (senders, juce::Array<Processor*> (&processor, nullptr));
}

TEST (CodeHandler, AClearRequestIsKeptWithoutTouchingTheQueue)
{
    testing::SpineTestController mc;
    MainController::CodeHandler console (mc);

    console.postConsoleMessage ("kept", 0, nullptr);
    console.requestConsoleClear();

    EXPECT_TRUE (console.isClearRequested());

    int numQueued = 0;
    console.getMessageQueue().callForEveryElementInQueue ([&] (auto&) { ++numQueued; return MultithreadedQueueHelpers::ReturnStatus::Continue; });
    EXPECT_EQ (numQueued, 1);
}

TEST (CodeHandlerConcurrency, MessagesFromManyThreadsAreAllQueued)
{
    testing::SpineTestController mc;
    MainController::CodeHandler console (mc);

    constexpr int numThreads = 4;
    constexpr int messagesPerThread = 500;

    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&console, t]
        {
            // The loop index becomes the text and the thread index the warning level, so each
            // entry tells which producer posted it and when in that producer's sequence.
            for (int i = 0; i < messagesPerThread; ++i)
                console.postConsoleMessage (juce::String (i), t, nullptr);
        });

    // Joining first guarantees that every post has finished before the totals are taken.
    for (auto& t : threads)
        t.join();

    // Each producer's messages keep their order.
    std::array<int, numThreads> nextExpected {};
    int total = 0;

    console.getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        // The level picks the producer's counter. Thread 2 posts "0" to "499" with level 2, so
        // nextExpected[2] must run from 0 to 499, however the four producers interleave.
        EXPECT_EQ (m.message.getIntValue(), nextExpected[(size_t) m.warningLevel]++);
        ++total;
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_EQ (total, numThreads * messagesPerThread);
}

} // namespace orvo
