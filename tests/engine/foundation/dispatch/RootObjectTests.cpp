/*
 * Checks how pausing, resuming and shutting down travel from the root to the listener queues, and
 * what happens to changes sent in the meantime. State is set either through a path that selects
 * queues or through a ScopedGlobalSuspender, which pauses everything for its lifetime. Changes
 * sent during a pause are kept: sync queues deliver them within the resume itself, async ones at
 * the next tick(). Overlapping suspenders, also from two threads, must hold back delivery until
 * the last has ended.
 */
#include "DispatchTestSupport.h"

#include <atomic>
#include <thread>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::testing;

namespace
{
    class DispatchPausing  : public DispatchFixture
    {
    protected:
        // Both listeners watch sender 0 of the first source, one per queue kind, so a test can
        // tell what a resume delivers at once from what waits for a tick.
        void SetUp() override
        {
            syncListener.addWholeSender (first, 0, DispatchType::sync);
            asyncListener.addWholeSender (first, 0, DispatchType::async);
        }

        /** The queues of both sources that are paused, as "source.sender.type". */
        std::vector<std::string> pausedQueues()
        {
            // Entries come out by source, then sender, then type, and the expected lists must keep
            // that order. The last part is the enum's number: "first.alpha.2" is the sync queue.
            // Two sources, two senders and three types make twelve at most.
            std::vector<std::string> result;

            for (auto* s : { &first, &second })
                for (int i = 0; i < 2; ++i)
                    for (auto t : { DispatchType::sync, DispatchType::async, DispatchType::asyncHiPriority })
                        if (s->sender (i).getListenerQueue (t).getState() == State::Paused)
                            result.push_back (s->getDispatchId().toString().toStdString() + "."
                                              + s->sender (i).getDispatchId().toString().toStdString() + "."
                                              + std::to_string ((int) t));

            return result;
        }

        RecordingListener syncListener { root };
        RecordingListener asyncListener { root };
    };
}

TEST_F (DispatchPausing, PathSelectsTheQueuesItPauses)
{
    struct Case { const char* path; std::vector<std::string> paused; };

    const std::vector<std::string> allOfFirst { "first.alpha.2", "first.alpha.3", "first.alpha.4",
                                                "first.beta.2", "first.beta.3", "first.beta.4" };

    // The path levels select manager, source, sender and slot in turn. A name that matches
    // nothing, such as "other" or "nobody", is no error and pauses nothing.
    const Case cases[] = {
        { "test.first.*.*",    allOfFirst },
        { "*.*.beta.*",        { "first.beta.2", "first.beta.3", "first.beta.4",
                                 "second.beta.2", "second.beta.3", "second.beta.4" } },
        { "test.first.*.3",    {} },          // a slot level other than * changes no queue
        { "other.*.*.*",       {} },
        { "test.nobody.*.*",   {} },
    };

    for (const auto& c : cases)
    {
        root.setState (DispatchPath (c.path), State::Paused);
        EXPECT_EQ (pausedQueues(), c.paused) << c.path;

        // A default path is all wildcards, so this resumes everything and the next row starts with
        // no queue paused.
        root.setState (DispatchPath(), State::Running);
        EXPECT_TRUE (pausedQueues().empty());
    }
}

TEST_F (DispatchPausing, ChangesSentWhilePausedArriveAfterResuming)
{
    const DispatchPath path ("test.*.*.*");
    root.setState (path, State::Paused);

    first.sender (0).sendChangeMessage (2, DispatchType::send);
    first.sender (0).sendChangeMessage (6, DispatchType::async);
    // This tick must not use up the pending changes: the paused queues skip it and still hold
    // slots 2 and 6 afterwards.
    tick();

    EXPECT_EQ (syncListener.getNumEvents(), 0u);
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);

    root.setState (path, State::Running);

    ASSERT_EQ (syncListener.getNumEvents(), 1u);    // sync at once
    // Two separate sends, one of type send and one async, are merged into a single event.
    EXPECT_EQ (slotsOf (syncListener.getEvents()[0]), (std::vector<int> { 2, 6 }));
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);

    tick();
    ASSERT_EQ (asyncListener.getNumEvents(), 1u);   // others at the next tick
    EXPECT_EQ (slotsOf (asyncListener.getEvents()[0]), (std::vector<int> { 2, 6 }));
}

TEST_F (DispatchPausing, SuspenderWithTheRootsStateChangesNothing)
{
    {
        const RootObject::ScopedGlobalSuspender same (root, State::Running, CharPtr ("reset main controller"));
        EXPECT_TRUE (pausedQueues().empty());
    }

    // Pauses six queues: two senders with three types each. The root still counts as running, so
    // the suspender below asks for the state the root already has.
    root.setState (DispatchPath ("test.second.*.*"), State::Paused);

    {
        const RootObject::ScopedGlobalSuspender same (root, State::Running, CharPtr ("compile script"));
    }

    // Had the suspender set its state on the whole tree, at its start or its end, these six queues
    // would now be running.
    EXPECT_EQ (pausedQueues().size(), 6u);   // the running suspender restored nothing
}

TEST_F (DispatchPausing, NestedSuspendersPauseEverythingUntilTheOutermostEnds)
{
    {
        const RootObject::ScopedGlobalSuspender outer (root, State::Paused, CharPtr ("processor added / removed"));
        EXPECT_EQ (root.getState(), State::Paused);
        EXPECT_EQ (pausedQueues().size(), 12u);

        {
            const RootObject::ScopedGlobalSuspender inner (root, State::Paused, CharPtr ("compile script"));
            // Even a sync send is held back here, and it stays held when the inner suspender ends,
            // because the outer one is still open.
            first.sender (0).sendChangeMessage (1, DispatchType::sync);
        }

        EXPECT_EQ (pausedQueues().size(), 12u);
        EXPECT_EQ (syncListener.getNumEvents(), 0u);
    }

    EXPECT_EQ (root.getState(), State::Running);
    EXPECT_TRUE (pausedQueues().empty());
    // The change arrived from the end of the outer suspender alone; no tick was needed for the
    // sync queue.
    EXPECT_EQ (syncListener.getNumEvents(), 1u);
}

// A compile on the script thread and an interface rebuild on the message thread overlap
// without nesting: the one that started first may end first.
TEST_F (DispatchPausing, OverlappingSuspendersPauseEverythingUntilTheLastOneEnds)
{
    // Held by pointers so that the test can end the first one first, which nested scopes can't do.
    auto rebuild = std::make_unique<RootObject::ScopedGlobalSuspender> (root, State::Paused, CharPtr ("rebuild scripting UI"));
    auto compile = std::make_unique<RootObject::ScopedGlobalSuspender> (root, State::Paused, CharPtr ("compile script"));

    rebuild.reset();
    EXPECT_EQ (root.getState(), State::Paused);
    EXPECT_EQ (pausedQueues().size(), 12u);

    // Sent after the first suspender has ended but while the second is open, so it has to be held
    // back as well.
    first.sender (0).sendChangeMessage (1, DispatchType::sync);
    EXPECT_EQ (syncListener.getNumEvents(), 0u);

    compile.reset();
    EXPECT_EQ (root.getState(), State::Running);
    EXPECT_TRUE (pausedQueues().empty());
    EXPECT_EQ (syncListener.getNumEvents(), 1u);
}

TEST_F (DispatchPausing, ShutdownStateReachesTheRootAndStopsTheTickFlush)
{
    // The all-wildcard path reaches the root and the sources, not just the queues.
    root.setState (DispatchPath(), State::Shutdown);
    EXPECT_EQ (root.getState(), State::Shutdown);
    EXPECT_EQ (first.getState(), State::Shutdown);

    first.sender (0).sendChangeMessage (1, DispatchType::async);
    tick();
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);
}

TEST_F (DispatchPausing, ResumingFlushesTheSyncQueuesAtOnceEvenWhenTheyWereRunning)
{
    // An async send marks the slot for every queue; the sync one waits for the tick.
    first.sender (0).sendChangeMessage (4, DispatchType::async);
    ASSERT_EQ (syncListener.getNumEvents(), 0u);

    // Nothing was paused, so this doesn't change any state; it is the flush that comes with
    // setting Running that delivers slot 4.
    root.setState (DispatchPath ("test.*.*.*"), State::Running);

    ASSERT_EQ (syncListener.getNumEvents(), 1u);
    EXPECT_EQ (slotsOf (syncListener.getEvents()[0]), (std::vector<int> { 4 }));
    EXPECT_EQ (asyncListener.getNumEvents(), 0u);    // async waits for its regular flush

    tick();
    EXPECT_EQ (asyncListener.getNumEvents(), 1u);
}

// A listener called by the resume of one suspender starts another suspender on a second
// thread: the changes still held in the tree are not delivered while that one is open.
TEST_F (DispatchPausing, AResumeDeliversNothingOnceASuspenderStartedByItsListenerIsOpen)
{
    RecordingListener secondListener { root };
    secondListener.addWholeSender (second, 0, DispatchType::sync);

    // otherOpen is set once the second thread's suspender exists, releaseOther lets it end, and
    // deliveredWhileOpen records any delivery made between the two.
    std::atomic<bool> otherOpen { false }, releaseOther { false }, deliveredWhileOpen { false };
    std::atomic<int> numStarted { 0 };
    std::thread other;

    const auto onDelivery = [&] (const ListenerQueue::EventData&)
    {
        if (otherOpen.load() && ! releaseOther.load())
            deliveredWhileOpen = true;

        // Only the first delivery sees 0 and goes on. Later ones must return here, since assigning
        // to a std::thread that is still joinable ends the program.
        if (numStarted++ != 0)
            return;

        other = std::thread ([&]
        {
            const RootObject::ScopedGlobalSuspender compile (root, State::Paused, CharPtr ("compile script"));
            otherOpen = true;

            while (! releaseOther.load())
                std::this_thread::yield();
        });

        // Holds the delivery until the other suspender is open, so the rest of this resume is sure
        // to meet it. This also requires that a suspender can be opened while a delivery is in
        // progress; otherwise both threads would wait for ever.
        while (! otherOpen.load())
            std::this_thread::yield();
    };

    // Both listeners share the hook, so the test doesn't depend on which source the resume reaches
    // first.
    syncListener.onEvent = onDelivery;
    secondListener.onEvent = onDelivery;

    {
        const RootObject::ScopedGlobalSuspender rebuild (root, State::Paused, CharPtr ("rebuild scripting UI"));
        first.sender (0).sendChangeMessage (1, DispatchType::sync);
        second.sender (0).sendChangeMessage (1, DispatchType::sync);
    }

    // Read before the release, when the resume has returned and the other suspender is still open.
    EXPECT_FALSE (deliveredWhileOpen.load());
    releaseOther = true;

    // The thread exists only if some delivery took place, and join() throws on one that was never
    // started. Joining also makes sure the second suspender has ended before the root's state is
    // checked.
    if (other.joinable())
        other.join();

    EXPECT_EQ (root.getState(), State::Running);
}
