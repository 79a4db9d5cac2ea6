#include "DispatchTestSupport.h"

#include <atomic>
#include <thread>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::testing;

namespace
{
    constexpr int numSenderThreads = 4;
    constexpr int slotsPerThread = maxSlotsPerSender / numSenderThreads;
    constexpr juce::uint32 allSlots = 0xffffffffu;

    /** Collects the union of the slots it was sent, from any thread. */
    class UnionListener  : public Listener
    {
    public:
        explicit UnionListener (RootObject& r) : Listener (r, nullptr) {}
        ~UnionListener() override    { disconnectAllSignals(); }

        void slotChanged (const EventData& e) override
        {
            juce::uint32 bits = 0;

            for (int i = 0; i < maxSlotsPerSender; ++i)
                if (e.changedSlots.isBitSet (i))
                    bits |= 1u << i;

            received.fetch_or (bits);
        }

        std::atomic<juce::uint32> received { 0 };
    };

    /** A source with 32 slots per sender, sync and async listeners on "alpha", and a helper
        that runs sender threads while the test thread (the message thread) keeps flushing.
    */
    class DispatchConcurrency  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            syncListener.addWholeSender (source, 0, DispatchType::sync);
            asyncListener.addWholeSender (source, 0, DispatchType::async);
        }

        /** Runs one sender function per thread; meanwhile calls whileRunning on this thread. */
        template <typename SendFunction, typename MessageThreadFunction>
        void runSenders (SendFunction send, MessageThreadFunction whileRunning)
        {
            std::atomic<bool> go { false };
            std::atomic<int> finished { 0 };
            std::vector<std::thread> threads;

            for (int t = 0; t < numSenderThreads; ++t)
            {
                threads.emplace_back ([&, t]
                {
                    while (! go.load())
                        std::this_thread::yield();

                    send (t);
                    ++finished;
                });
            }

            go = true;

            while (finished.load() < numSenderThreads)
                whileRunning();

            for (auto& th : threads)
                th.join();
        }

        SlotSender& alpha()    { return source.sender (0); }
        void tick()            { manager.timerCallback(); }

        PooledUIUpdater updater;
        RootObject root { &updater };
        SourceManager manager { root, HashedCharPtr ("test") };
        TestSource source { manager, "source", maxSlotsPerSender };
        UnionListener syncListener { root };
        UnionListener asyncListener { root };
    };
}

TEST_F (DispatchConcurrency, SendersOnSeveralThreadsLoseNoChangeWhileTheMessageThreadFlushes)
{
    const DispatchType typePerThread[] = { DispatchType::async, DispatchType::send,
                                           DispatchType::sync, DispatchType::asyncHiPriority };

    for (int round = 0; round < 40; ++round)
    {
        syncListener.received = 0;
        asyncListener.received = 0;

        runSenders ([&] (int t)
        {
            for (int s = 0; s < slotsPerThread; ++s)
                alpha().sendChangeMessage ((juce::uint8) (t * slotsPerThread + s), typePerThread[t]);
        },
        [&] { tick(); });

        tick();

        ASSERT_EQ (syncListener.received.load(), allSlots) << "round " << round;
        ASSERT_EQ (asyncListener.received.load(), allSlots) << "round " << round;
    }
}

TEST_F (DispatchConcurrency, PausingAndResumingWhileSendingLosesNothing)
{
    const DispatchPath path ("test.*.*.*");

    for (int round = 0; round < 30; ++round)
    {
        syncListener.received = 0;
        asyncListener.received = 0;
        bool paused = false;

        runSenders ([&] (int t)
        {
            for (int s = 0; s < slotsPerThread; ++s)
                alpha().sendChangeMessage ((juce::uint8) (t * slotsPerThread + s),
                                           s % 2 == 0 ? DispatchType::async : DispatchType::sync);
        },
        [&]
        {
            paused = ! paused;
            root.setState (path, paused ? State::Paused : State::Running);
            tick();
        });

        root.setState (path, State::Running);
        tick();

        ASSERT_EQ (syncListener.received.load(), allSlots) << "round " << round;
        ASSERT_EQ (asyncListener.received.load(), allSlots) << "round " << round;
    }
}

TEST_F (DispatchConcurrency, ListenersComeAndGoWhileSendersDeliverOnTheirThreads)
{
    /** Writes to itself in every call, so a call after its destruction shows up under the
        sanitizers.
    */
    struct CountingListener  : public Listener
    {
        explicit CountingListener (RootObject& r) : Listener (r, nullptr) {}
        ~CountingListener() override    { disconnectAllSignals(); }
        void slotChanged (const EventData&) override    { ++calls; }
        std::atomic<int> calls { 0 };
    };

    std::atomic<bool> stop { false };
    std::atomic<int> totalCalls { 0 };
    std::atomic<int> numSending { 0 };

    std::vector<std::thread> senders;

    for (int t = 0; t < numSenderThreads; ++t)
    {
        senders.emplace_back ([&, t]
        {
            int i = 0;

            while (! stop.load())
            {
                alpha().sendChangeMessage ((juce::uint8) ((t * slotsPerThread + i++) % maxSlotsPerSender), DispatchType::sync);

                if (i == 1)
                    ++numSending;
            }
        });
    }

    // On a busy machine the loop below can end before a sender thread has run at all.
    while (numSending.load() < numSenderThreads)
        std::this_thread::yield();

    for (int i = 0; i < 150; ++i)
    {
        auto l = std::make_unique<CountingListener> (root);
        l->addWholeSender (source, 0, DispatchType::sync);
        l->addSingleSlot (source, 0, (juce::uint8) (i % maxSlotsPerSender), DispatchType::sync);
        l->addWholeSender (source, 0, DispatchType::async);

        std::this_thread::yield();
        tick();

        if (i % 3 == 0)
            l->removeFromSource (source, DispatchType::send);

        totalCalls += l->calls.load();
    }

    stop = true;

    for (auto& th : senders)
        th.join();

    EXPECT_GT (totalCalls.load(), 0);
    EXPECT_EQ (alpha().getListenerQueue (DispatchType::sync).getNumListeners(), 1);   // the fixture's own
}

// Suspenders open and close on several threads at once, in any order: while any one is open
// the tree stays paused, and when the last one closes it runs again.
TEST_F (DispatchConcurrency, SuspendersOnSeveralThreadsKeepTheTreePausedWhileAnyIsOpen)
{
    std::atomic<int> sawRunningWhileOpen { 0 };

    runSenders ([&] (int t)
    {
        for (int i = 0; i < 500; ++i)
        {
            const RootObject::ScopedGlobalSuspender suspender (root, State::Paused, CharPtr (t % 2 == 0 ? "compile script" : "rebuild scripting UI"));

            for (int k = 0; k < 3; ++k)
            {
                if (root.getState() != State::Paused)
                    ++sawRunningWhileOpen;

                std::this_thread::yield();
            }
        }
    },
    [] { std::this_thread::yield(); });

    EXPECT_EQ (sawRunningWhileOpen.load(), 0);
    EXPECT_EQ (root.getState(), State::Running);
    EXPECT_EQ (source.getState(), State::Running);
}

// A resume on one thread and a new suspender on another overlap: the resume must not put a
// source back to running after the new suspender paused it, not even for a moment.
TEST_F (DispatchConcurrency, NoSourceRunsWhileASuspenderThatStartedDuringAResumeIsOpen)
{
    // More sources make the resume's walk over the tree longer.
    std::vector<std::unique_ptr<TestSource>> others;

    for (auto* id : { "o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9", "o10", "o11", "o12" })
        others.push_back (std::make_unique<TestSource> (manager, id, maxSlotsPerSender));

    std::atomic<int> sawRunningWhileOpen { 0 };

    runSenders ([&] (int t)
    {
        for (int i = 0; i < 400; ++i)
        {
            const RootObject::ScopedGlobalSuspender suspender (root, State::Paused, CharPtr (t % 2 == 0 ? "compile script" : "rebuild scripting UI"));

            for (auto* s : { &source, others.front().get(), others.back().get() })
                if (s->getState() != State::Paused || s->sender (0).getListenerQueue (DispatchType::sync).getState() != State::Paused)
                    ++sawRunningWhileOpen;
        }
    },
    [] { std::this_thread::yield(); });

    EXPECT_EQ (sawRunningWhileOpen.load(), 0);
    EXPECT_EQ (source.getState(), State::Running);

    for (auto& s : others)
        EXPECT_EQ (s->getState(), State::Running);
}
