/*
 * Checks against a running message loop that triggers collapse into one handleAsyncUpdate call,
 * wait out a suspension and can be cancelled. The tests trigger a CountingUpdater from the test's
 * own thread or from a joined worker, then run the loop so that a pending call can arrive before
 * the count is read.
 */
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct CountingUpdater  : public orvo::LockfreeAsyncUpdater
    {
        void handleAsyncUpdate() override    { ++numCalls; }
        int numCalls = 0;
    };
}

TEST (LockfreeAsyncUpdater, TriggersCoalesceAndReportWhetherOneWasPending)
{
    CountingUpdater updater;
    bool wasPending[3] {};

    std::thread worker ([&]
    {
        for (auto& p : wasPending)
            p = updater.triggerAsyncUpdate();
    });

    // Joining first orders the worker's writes before the reads below, so wasPending needs no
    // atomics.
    worker.join();
    EXPECT_FALSE (wasPending[0]);
    EXPECT_TRUE (wasPending[1]);
    EXPECT_TRUE (wasPending[2]);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return updater.numCalls > 0; }, 500));
    // Keeps the loop going after the first call, so that a second delivery would show in the
    // count.
    orvo::testing::runMessageLoopFor (70);
    EXPECT_EQ (updater.numCalls, 1);
    EXPECT_FALSE (updater.triggerAsyncUpdate());
}

TEST (LockfreeAsyncUpdater, TriggerMadeWhileSuspendedIsDeliveredOnceAfterResuming)
{
    CountingUpdater updater;
    updater.suspend (true);
    updater.triggerAsyncUpdate();
    orvo::testing::runMessageLoopFor (80);
    EXPECT_EQ (updater.numCalls, 0);

    updater.suspend (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return updater.numCalls > 0; }, 500));
    orvo::testing::runMessageLoopFor (70);
    EXPECT_EQ (updater.numCalls, 1);
}

TEST (LockfreeAsyncUpdater, CancelledTriggerIsNotDelivered)
{
    CountingUpdater updater;
    updater.triggerAsyncUpdate();
    updater.cancelPendingUpdate();
    orvo::testing::runMessageLoopFor (80);
    EXPECT_EQ (updater.numCalls, 0);
}

TEST (LockfreeAsyncUpdater, ATriggerFromAnotherThreadAfterALongIdleIsStillDelivered)
{
    CountingUpdater updater;
    orvo::testing::runMessageLoopFor (200);

    for (int round = 1; round <= 3; ++round)
    {
        std::thread worker ([&] { updater.triggerAsyncUpdate(); });
        worker.join();

        // Equality ties each delivery to its own trigger: round 2 passes only once the count has
        // gone from 1 to 2.
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return updater.numCalls == round; }, 500));
        orvo::testing::runMessageLoopFor (100);
    }

    EXPECT_EQ (updater.numCalls, 3);
}
