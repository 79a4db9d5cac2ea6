#include "engine/main_controller/SuspensionBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

struct RecordingListener  : public SuspensionBroadcaster::Listener
{
    void suspendStateChanged (bool s) override      { states.push_back (s); }
    std::vector<bool> states;
};

/** Leaves the broadcaster from its own call. */
struct LeavingListener  : public SuspensionBroadcaster::Listener
{
    explicit LeavingListener (SuspensionBroadcaster& b) : broadcaster (b) {}

    void suspendStateChanged (bool) override
    {
        ++numCalls;
        broadcaster.removeSuspensionListener (this);
    }

    SuspensionBroadcaster& broadcaster;
    int numCalls = 0;
};

} // namespace

TEST (SuspensionBroadcaster, ListenersHearEachChangeOfTheStateOnceAndNothingAfterLeaving)
{
    SuspensionBroadcaster b;
    RecordingListener a, c;
    b.addSuspensionListener (&a);
    b.addSuspensionListener (&a);
    b.addSuspensionListener (nullptr);
    b.addSuspensionListener (&c);
    EXPECT_EQ (b.getNumListeners(), 2);

    for (const bool s : { true, true, false, false, true })
        b.sendSuspendStateChange (s);

    EXPECT_EQ (a.states, (std::vector<bool> { true, false, true }));
    EXPECT_TRUE (b.isSuspended());

    b.removeSuspensionListener (&a);
    b.sendSuspendStateChange (false);
    EXPECT_EQ (a.states.size(), (size_t) 3);
    EXPECT_EQ (c.states, (std::vector<bool> { true, false, true, false }));
}

TEST (SuspensionBroadcaster, AListenerThatLeavesInItsCallSkipsNoOther)
{
    SuspensionBroadcaster b;
    RecordingListener first, last;
    LeavingListener leaving (b);
    b.addSuspensionListener (&first);
    b.addSuspensionListener (&leaving);
    b.addSuspensionListener (&last);

    b.sendSuspendStateChange (true);
    b.sendSuspendStateChange (false);

    EXPECT_EQ (leaving.numCalls, 1);
    EXPECT_EQ (first.states.size(), (size_t) 2);
    EXPECT_EQ (last.states.size(), (size_t) 2);
    EXPECT_EQ (b.getNumListeners(), 2);
}

// Listeners registered and destroyed on a worker thread while the message thread changes the
// state: no call reaches one that has left. Run under ThreadSanitizer.
TEST (SuspensionBroadcasterConcurrency, ListenersComeAndGoOnAnotherThreadWhileTheStateChanges)
{
    SuspensionBroadcaster b;
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        for (int n = 0; n < 2000; ++n)
        {
            auto l = std::make_unique<RecordingListener>();
            b.addSuspensionListener (l.get());
            b.removeSuspensionListener (l.get());
        }

        done = true;
    });

    for (bool s = true; ! done.load(); s = ! s)
        b.sendSuspendStateChange (s);

    worker.join();
    EXPECT_EQ (b.getNumListeners(), 0);
}

} // namespace orvo
