#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// The audio thread's step asks at every chunk whether it runs on the message thread. JUCE's
// own answer takes a mutex, which the message thread holds whenever it asks the same: the step
// must answer without it, also while the message thread keeps asking.
TEST (KillStateHandlerRealtime, TheAudioStepTakesNoLockWhileTheMessageThreadAsksWhoItIs)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestMainController mc;
    auto& handler = mc.getKillStateHandler();
    std::atomic<bool> stop { false };
    testing::RealtimeCounts counts;
    juce::String places;

    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // the first step registers the thread and may take what it needs for good
        handler.handleKillState();

        {
            const testing::RealtimeWatch watch;

            for (int i = 0; i < 2000; ++i)
                handler.handleKillState();

            counts = watch.getCounts();
        }

        stop = true;
    });

    auto* mm = juce::MessageManager::getInstance();

    while (! stop.load())
        (void) mm->isThisTheMessageThread();

    audioThread.join();

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("handleKillState") << "\n";

    EXPECT_EQ (counts.blockingLocks, 0) << places;
    EXPECT_EQ (counts.lockWaits, 0) << places;
    EXPECT_EQ (counts.allocations, 0) << places;
    EXPECT_EQ (handler.getCurrentThread(), KillStateHandler::MessageThread) << "the test's thread is the message thread";
}

} // namespace orvo
