/*
 * Checks that a thread can switch host notification off and back on without allocating or
 * blocking, first with no other thread silencing the host, then with maxHostSilencingThreads
 * others doing so. The others silence first and spin until released; the watched thread then runs
 * from start to end, and only after it is joined do they switch notification on again.
 */
#include "engine/main_controller/MainController.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{

TEST (HostNotificationRealtime, TheAudioThreadSilencesTheHostWithoutAllocatingEvenWhenEveryPlaceIsTaken)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::TestMainController mc;

    // With 0 others the audio thread gets a place; with every place taken by other threads
    // (a host calling from many at once) its changes are still reported, and nothing allocates.
    for (const auto others : { 0, MainController::maxHostSilencingThreads })
    {
        SCOPED_TRACE (others);
        std::atomic<int> silenced { 0 };
        std::atomic<bool> release { false };
        std::vector<std::thread> threads;

        for (int i = 0; i < others; ++i)
            threads.emplace_back ([&]
            {
                mc.setShouldNotifyHost (false);
                // Raised only after the switch, so a full count means each helper has already
                // silenced the host.
                silenced.fetch_add (1);

                while (! release.load())
                    std::this_thread::yield();

                mc.setShouldNotifyHost (true);
            });

        while (silenced.load() < others)
            std::this_thread::yield();

        testing::RealtimeCounts counts;
        bool heardWhileSilenced = false, heardAfterwards = false;

        std::thread audioThread ([&]
        {
            // Starts before this new thread's first call into the controller, so the cost of a
            // first use is counted too.
            const testing::RealtimeWatch watch;
            const auto previous = mc.shouldNotifyHost();
            mc.setShouldNotifyHost (false);
            heardWhileSilenced = mc.shouldNotifyHost();
            mc.setShouldNotifyHost (previous);
            heardAfterwards = mc.shouldNotifyHost();
            counts = watch.getCounts();
        });

        audioThread.join();
        release.store (true);

        for (auto& t : threads)
            t.join();

        EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.blockingLocks << " blocking locks";
        // With 0 others the thread hears false after switching off; with every place taken it
        // still hears true.
        EXPECT_EQ (heardWhileSilenced, others == MainController::maxHostSilencingThreads);
        EXPECT_TRUE (heardAfterwards);
        EXPECT_TRUE (mc.shouldNotifyHost());
    }
}

} // namespace orvo
