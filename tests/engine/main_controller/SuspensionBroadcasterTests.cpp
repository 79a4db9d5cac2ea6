#include "engine/main_controller/SuspensionBroadcaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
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

/** Records its calls; in its first one sends the opposite state and removes the listeners it
    was given, when told to. */
struct ActingListener  : public RecordingListener
{
    explicit ActingListener (SuspensionBroadcaster& b) : broadcaster (b) {}

    void suspendStateChanged (bool s) override
    {
        RecordingListener::suspendStateChanged (s);

        if (std::exchange (acted, true))
            return;

        if (sendsOpposite)
            broadcaster.sendSuspendStateChange (! s);

        for (auto* l : toRemove)
            broadcaster.removeSuspensionListener (l);
    }

    SuspensionBroadcaster& broadcaster;
    bool sendsOpposite = false, acted = false;
    std::vector<SuspensionBroadcaster::Listener*> toRemove;
};

// Listener 3 sends the opposite state from its call; listener 2 removes others in that inner
// send. The outer walk goes on where it was: no listener is heard twice for one state, and
// each still registered hears both states.
TEST (SuspensionBroadcaster, ARemovalInsideANestedSendLeavesTheOuterSendCallingEachListenerOnce)
{
    // listeners 0..4 called from the back: 4, 3 (inner send: 4, 3, 2, 1, 0), then 2, 1, 0
    struct Case { std::vector<int> removed; std::vector<size_t> callsPerListener; };

    const Case cases[] = {
        { { 1 },    { 2, 0, 2, 2, 2 } },    // not yet called by either walk
        { { 0 },    { 0, 2, 2, 2, 2 } },
        { { 1, 0 }, { 0, 0, 2, 2, 2 } },
        { { 2 },    { 2, 2, 1, 2, 2 } },    // the remover itself, below the outer position
        { { 3 },    { 2, 2, 2, 2, 2 } },    // the one whose call sent the inner state
        { { 4 },    { 2, 2, 2, 2, 2 } },    // already called by both
    };

    for (const auto& c : cases)
    {
        SuspensionBroadcaster b;
        std::vector<std::unique_ptr<ActingListener>> all;

        for (int i = 0; i < 5; ++i)
        {
            all.push_back (std::make_unique<ActingListener> (b));
            all.back()->acted = i != 2 && i != 3;
            b.addSuspensionListener (all.back().get());
        }

        all[3]->sendsOpposite = true;

        for (auto i : c.removed)
            all[2]->toRemove.push_back (all[(size_t) i].get());

        b.sendSuspendStateChange (true);

        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto& states = all[i]->states;
            EXPECT_EQ (states.size(), c.callsPerListener[i]) << "listener " << i << " in case " << (&c - cases);
            EXPECT_LE (std::count (states.begin(), states.end(), true), 1) << "listener " << i << " in case " << (&c - cases);
        }

        EXPECT_FALSE (b.isSuspended());
    }
}

/** Takes the state at registration the way an updater does, then follows every change. */
struct StateFollower  : public SuspensionBroadcaster::Listener
{
    void suspendStateChanged (bool s) override      { state = s; }
    std::atomic<bool> state { false };
};

// Listeners joining on a worker thread while the message thread toggles the state: each ends
// with the broadcaster's last state, none with one it missed between reading and joining.
// Run under ThreadSanitizer.
TEST (SuspensionBroadcasterConcurrency, AListenerJoiningDuringChangesEndsWithTheCurrentState)
{
    SuspensionBroadcaster b;
    std::vector<std::unique_ptr<StateFollower>> followers;
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        for (int n = 0; n < 500; ++n)
        {
            followers.push_back (std::make_unique<StateFollower>());
            b.addSuspensionListenerAndGetState (followers.back().get(), followers.back()->state);
        }

        done = true;
    });

    for (bool s = true; ! done.load(); s = ! s)
        b.sendSuspendStateChange (s);

    worker.join();

    for (auto& f : followers)
        EXPECT_EQ (f->state.load(), b.isSuspended());

    for (auto& f : followers)
        b.removeSuspensionListener (f.get());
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
