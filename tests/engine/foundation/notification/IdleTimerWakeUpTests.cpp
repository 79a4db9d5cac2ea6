/*
 * Builds one kind of waiting object at a time, lets the message loop settle, then counts how often
 * the timer thread sleeps during one second with nothing posted. A count clearly above the
 * thread's own rate means that some object keeps a timer running while idle. Each case fills in a
 * fresh set of objects, which stays alive until its count has been checked.
 */
#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/dispatch/SourceManager.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "tests/support/TimerThreadWakeUps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
    struct IdleAsyncUpdater  : public orvo::LockfreeAsyncUpdater
    {
        void handleAsyncUpdate() override {}
    };

    struct IdleReceiver
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (IdleReceiver)
    };

    /** The objects of one case, kept alive while the timer thread is watched. */
    struct IdleTimerObjects
    {
        // Declared first and so destroyed last, because the root object and the broadcaster are
        // given its address. The manager likewise goes before the root it was built on.
        orvo::PooledUIUpdater updater;
        std::unique_ptr<orvo::dispatch::RootObject> root;
        std::unique_ptr<orvo::dispatch::SourceManager> manager;
        std::unique_ptr<orvo::LambdaBroadcaster<int>> broadcaster;
        std::unique_ptr<IdleAsyncUpdater> asyncUpdater;
        IdleReceiver receiver;
    };
}

TEST (IdleTimers, NothingThatWaitsForPostsWakesTheTimerThreadWhileNothingIsPosted)
{
    struct Case
    {
        const char* name;
        std::function<void (IdleTimerObjects&)> build;
    };

    // Every case has a pooled updater, so the first one, which adds nothing, measures that updater
    // alone.
    const Case cases[] = {
        { "pooled updater", [] (IdleTimerObjects&) {} },
        { "dispatch manager", [] (IdleTimerObjects& o)
            {
                o.root = std::make_unique<orvo::dispatch::RootObject> (&o.updater);
                o.manager = std::make_unique<orvo::dispatch::SourceManager> (*o.root, orvo::dispatch::HashedCharPtr ("idle"));
            } },
        { "lock-free broadcaster with a listener", [] (IdleTimerObjects& o)
            {
                o.broadcaster = std::make_unique<orvo::LambdaBroadcaster<int>>();
                o.broadcaster->enableLockFreeUpdate (&o.updater);
                o.broadcaster->addListener (o.receiver, [] (IdleReceiver&, int) {}, false);
            } },
        { "lock-free async updater", [] (IdleTimerObjects& o) { o.asyncUpdater = std::make_unique<IdleAsyncUpdater>(); } },
    };

    for (const auto& c : cases)
    {
        IdleTimerObjects objects;
        c.build (objects);
        // Work that the construction itself posted gets done here, outside the measured second.
        orvo::testing::runMessageLoopFor (300);

        // About ten sleeps a second are the timer thread's own; a 30 ms timer adds about a hundred.
        const auto sleeps = orvo::testing::countTimerThreadSleepsWhileRunningFor (1000);
        // A negative count would pass the upper bound below without having measured anything.
        ASSERT_GE (sleeps, 0) << c.name;
        EXPECT_LE (sleeps, orvo::testing::timerThreadOwnWakeUpsPerSecond + 3) << c.name;

        // The receiver is the last member and is destroyed before the broadcaster, so it is taken
        // off the list first.
        if (objects.broadcaster != nullptr)
            objects.broadcaster->removeListener (&objects.receiver);
    }
}
