#include "engine/foundation/notification/AsyncCallTarget.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{
namespace
{
    /** Counts the posted calls that reach it, and the thread they ran on. */
    struct TargetedCounter
    {
        int calls = 0;
        bool allOnMessageThread = true;
        AsyncCallTarget<TargetedCounter> target { *this };
    };

    void countTargetedCall (TargetedCounter& c)
    {
        ++c.calls;
        c.allOnMessageThread = c.allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
}

TEST (AsyncCallTargetConcurrency, CallsPostedFromAWorkerRunOnTheMessageThreadWithTheObject)
{
    TargetedCounter counted;

    std::thread worker ([&counted]
    {
        for (int i = 0; i < 10; ++i)
            counted.target.callAsync (countTargetedCall);
    });

    worker.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&counted] { return counted.calls == 10; }, 10000));
    EXPECT_TRUE (counted.allOnMessageThread);
}

TEST (AsyncCallTargetConcurrency, CallsPostedBeforeTheObjectWentDoNothing)
{
    // One posted through the target while the object lives, one through a poster that a
    // thread kept after the object went.
    std::atomic<int> calls { 0 };
    auto counted = std::make_unique<TargetedCounter>();
    auto poster = counted->target.makePoster();

    std::thread worker ([&counted, &calls]
    {
        counted->target.callAsync ([&calls] (TargetedCounter&) { ++calls; });
    });

    worker.join();
    counted.reset();

    std::thread late ([poster, &calls]
    {
        poster.callAsync ([&calls] (TargetedCounter&) { ++calls; });
    });

    late.join();

    // Both posted calls are handled (a marker posted last runs after them) and neither ran.
    bool markerRan = false;
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&markerRan] { return markerRan; }, 10000));
    EXPECT_EQ (calls.load(), 0);
}

} // namespace orvo
