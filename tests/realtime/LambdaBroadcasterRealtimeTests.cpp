/*
 * Sends 500 synchronous messages from a second thread to maxStackCopy listeners, once with
 * copy-before-call off and once with it on, and expects the watch on that thread to stay clean.
 * The listeners are registered before the thread starts, and the counts and sums are read only
 * after it has been joined, so neither needs a lock.
 */
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

struct CountingReceiver
{
    int sum = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CountingReceiver)
};

} // namespace

TEST (LambdaBroadcasterRealtime, SynchronousSendsToCopyingAndPlainListsDoNotAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // A copying broadcaster copies up to 64 listeners onto the stack; 64 is the edge.
    for (const auto copying : { false, true })
    {
        LambdaBroadcaster<int, int> broadcaster;
        broadcaster.setEnableCopyBeforeCall (copying);
        CountingReceiver receivers[LambdaBroadcaster<int, int>::maxStackCopy];

        for (auto& r : receivers)
            broadcaster.addListener (r, [] (CountingReceiver& self, int a, int b) { self.sum += a + b; }, false);

        testing::RealtimeCounts counts;

        std::thread audioThread ([&]
        {
            const testing::RealtimeWatch watch;

            for (int i = 0; i < 500; ++i)
                broadcaster.sendMessage (juce::sendNotificationSync, i, 1);

            counts = watch.getCounts();
        });

        audioThread.join();

        EXPECT_TRUE (counts.isClean()) << (copying ? "copying" : "plain") << ": " << counts.allocations << " allocations, "
                                       << counts.deallocations << " deallocations, " << counts.blockingLocks << " blocking locks";

        // Message i adds i + 1 to each receiver: 0 to 499 add up to 124750 and the 500 ones make
        // it 125250, so a lost or doubled call shows here.
        for (auto& r : receivers)
            EXPECT_EQ (r.sum, 500 * 499 / 2 + 500);
    }
}

} // namespace orvo
