#include "engine/foundation/notification/PooledUIUpdater.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvo
{
namespace
{

struct CountingTimer  : public PooledUIUpdater::SimpleTimer
{
    explicit CountingTimer (PooledUIUpdater* u) : SimpleTimer (u, false) {}

    void timerCallback() override   { ++numCalls; }

    std::atomic<int> numCalls { 0 };
};

} // namespace

// The audio thread asks a timer to start after other threads filled the request queue between
// two ticks: the start neither allocates nor takes a lock there, and it is not lost, though
// no further call comes.
TEST (PooledUIUpdaterRealtime, AStartAskedOnTheAudioThreadWithTheRequestQueueFullIsNotLost)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    PooledUIUpdater updater;
    std::vector<std::unique_ptr<CountingTimer>> filling;

    for (int i = 0; i < PooledUIUpdater::stateRequestCapacity; ++i)
        filling.push_back (std::make_unique<CountingTimer> (&updater));

    // No tick runs in between: the message loop is not run until the end.
    for (auto& t : filling)
        t->requestStart();

    CountingTimer late (&updater);
    testing::RealtimeCounts counts;
    testing::RenderThread audioThread;

    audioThread.run ([&]
    {
        testing::RealtimeWatch::forgetCallSites();
        const testing::RealtimeWatch watch;
        late.requestStart();
        late.requestStart();
        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_FALSE (late.isTimerRunning());

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return late.numCalls.load() > 0; }, 2000));
    EXPECT_TRUE (late.isTimerRunning());

    int running = 0;

    for (auto& t : filling)
        running += t->isTimerRunning() ? 1 : 0;

    EXPECT_EQ (running, PooledUIUpdater::stateRequestCapacity);
}

} // namespace orvo
