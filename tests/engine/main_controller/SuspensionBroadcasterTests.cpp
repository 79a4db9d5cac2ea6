#include "engine/main_controller/SuspensionBroadcaster.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/** Records its calls and, in its first one, removes the listeners it was given. */
struct RemovingListener  : public RecordingListener
{
    explicit RemovingListener (SuspensionBroadcaster& b) : broadcaster (b) {}

    void suspendStateChanged (bool s) override
    {
        RecordingListener::suspendStateChanged (s);

        for (auto* l : toRemove)
            broadcaster.removeSuspensionListener (l);

        toRemove.clear();
    }

    SuspensionBroadcaster& broadcaster;
    std::vector<SuspensionBroadcaster::Listener*> toRemove;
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

// A listener that removes others from its call: each listener still registered hears the
// change once, and one removed before its turn not at all.
TEST (SuspensionBroadcaster, AListenerThatRemovesOthersInItsCallLeavesEveryOtherHeardOnce)
{
    // listeners 0..3 registered in order; the remover is number 2; which it removes
    struct Case { std::vector<int> removed; };

    const Case cases[] = {
        { { 2, 0 } },       // itself and one not yet called
        { { 0, 2 } },
        { { 1 } },          // one not yet called
        { { 0, 1 } },       // two not yet called
        { { 3 } },          // one already called
        { { 3, 2, 1 } },
    };

    for (const auto& c : cases)
    {
        SuspensionBroadcaster b;
        RecordingListener l0, l1, l3;
        RemovingListener remover (b);
        SuspensionBroadcaster::Listener* all[] = { &l0, &l1, &remover, &l3 };

        for (auto* l : all)
            b.addSuspensionListener (l);

        for (auto i : c.removed)
            remover.toRemove.push_back (all[i]);

        b.sendSuspendStateChange (true);

        const RecordingListener* recorders[] = { &l0, &l1, &remover, &l3 };

        for (int i = 0; i < 4; ++i)
        {
            const auto wasRemovedBeforeItsTurn = i < 2 && std::find (c.removed.begin(), c.removed.end(), i) != c.removed.end();
            EXPECT_EQ (recorders[i]->states.size(), wasRemovedBeforeItsTurn ? 0u : 1u)
                << "listener " << i << " in case " << (&c - cases);
        }
    }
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
