/*
 * Drives a SuspendableTimer with a real message loop and counts its callbacks while it is
 * suspended, resumed and stopped. Nothing fires unless the loop runs, so a test that expects
 * silence has to run it for several intervals before the count means anything.
 */
#include "engine/foundation/notification/SuspendableTimer.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct CountingTimer  : public orvo::SuspendableTimer
    {
        void timerCallback() override    { ++numCalls; }
        int numCalls = 0;
    };
}

TEST (SuspendableTimer, StartWhileSuspendedWaitsForTheResume)
{
    CountingTimer timer;
    timer.suspendTimer (true);
    // The wait of 150 ms spans three 50 ms intervals, enough for a timer that ignored the
    // suspension to fire.
    timer.start (50);

    orvo::testing::runMessageLoopFor (150);
    EXPECT_EQ (timer.numCalls, 0);
    EXPECT_TRUE (timer.isSuspended());

    timer.suspendTimer (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer.numCalls >= 2; }, 500));
}

TEST (SuspendableTimer, SuspendingKeepsTheIntervalAndStopForgetsIt)
{
    struct Case { const char* name; bool stopWhileSuspended; bool runsAfterResume; };
    const Case cases[] = { { "suspend and resume", false, true },
                           { "stopped while suspended", true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingTimer timer;
        timer.start (20);
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return timer.numCalls > 0; }, 500));

        timer.suspendTimer (true);
        timer.suspendTimer (true); // unchanged state: nothing happens

        if (c.stopWhileSuspended)
            timer.stop();

        // Callbacks from before the suspension are dropped from the count here.
        timer.numCalls = 0;
        orvo::testing::runMessageLoopFor (80);
        EXPECT_EQ (timer.numCalls, 0);

        timer.suspendTimer (false);
        orvo::testing::runMessageLoopFor (100);
        EXPECT_EQ (timer.numCalls > 0, c.runsAfterResume);
    }
}
