#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "tests/engine/foundation/dispatch/DispatchTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr int numWorkers = 4;
    constexpr int numRoundsPerWorker = 40;
    constexpr int deliveryTimeoutMs = 2000;

    /** One sender per worker thread: post() hands over one change, numDelivered counts what
        reached the message thread.
    */
    struct Sender
    {
        virtual ~Sender() = default;
        virtual void post() = 0;

        std::atomic<int> numDelivered { 0 };
    };

    /** Each worker posts, waits until its post arrived, sleeps for a while around the updater's
        tick and posts again, so that posts meet the updater just before, during and after it
        goes to rest. Answers the number of posts that never arrived.
    */
    int countLostPosts (std::vector<std::unique_ptr<Sender>>& senders)
    {
        std::atomic<int> numLost { 0 };
        std::atomic<int> numFinished { 0 };
        std::vector<std::thread> workers;

        for (int w = 0; w < numWorkers; ++w)
        {
            workers.emplace_back ([&, w]
            {
                auto& sender = *senders[(size_t) w];
                std::mt19937 random ((unsigned) w + 1);
                std::uniform_int_distribution<int> pauseUs (0, 35000);

                for (int round = 0; round < numRoundsPerWorker; ++round)
                {
                    const auto before = sender.numDelivered.load();
                    sender.post();

                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (deliveryTimeoutMs);

                    while (sender.numDelivered.load() == before && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));

                    if (sender.numDelivered.load() == before)
                    {
                        ++numLost;
                        break;
                    }

                    if (round % 3 != 0)
                        std::this_thread::sleep_for (std::chrono::microseconds (pauseUs (random)));
                }

                ++numFinished;
            });
        }

        while (numFinished.load() < numWorkers)
            orvo::testing::runMessageLoopFor (5);

        for (auto& t : workers)
            t.join();

        return numLost.load();
    }

    //==============================================================================
    struct BroadcasterSender  : public Sender,
                                public orvo::PooledUIUpdater::Listener
    {
        explicit BroadcasterSender (orvo::PooledUIUpdater& u)
        {
            broadcaster.setHandler (&u);
            broadcaster.addPooledChangeListener (this);
        }

        void post() override                                                 { broadcaster.sendPooledChangeMessage(); }
        void handlePooledUpdate (orvo::PooledUIUpdater::Broadcaster*) override  { ++numDelivered; }

        orvo::PooledUIUpdater::Broadcaster broadcaster;
    };

    struct AsyncUpdaterSender  : public Sender,
                                 public orvo::LockfreeAsyncUpdater
    {
        void post() override                 { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override    { ++numDelivered; }
    };

    struct LambdaSender  : public Sender
    {
        explicit LambdaSender (orvo::PooledUIUpdater& u)
        {
            broadcaster.enableLockFreeUpdate (&u);
            broadcaster.addListener (*this, [] (LambdaSender& self) { ++self.numDelivered; }, false);
        }

        void post() override    { broadcaster.sendMessage (juce::sendNotificationAsync); }

        orvo::LambdaBroadcaster<> broadcaster;

        JUCE_DECLARE_WEAK_REFERENCEABLE (LambdaSender)
    };

    /** A timer that stops itself when it finds no work, as the idle drains do. */
    struct WorkTakingTimer  : public Sender,
                              public orvo::PooledUIUpdater::SimpleTimer
    {
        explicit WorkTakingTimer (orvo::PooledUIUpdater& u) : SimpleTimer (&u, false) {}

        void post() override
        {
            work.store (true);
            requestStart();
        }

        void timerCallback() override
        {
            if (work.exchange (false))
                ++numDelivered;

            if (work.load())
                return;

            stop();
            std::atomic_thread_fence (std::memory_order_seq_cst);

            if (work.load())
                start();
        }

        std::atomic<bool> work { false };
    };
} // namespace

//==============================================================================
TEST (RestingUpdatersConcurrency, NoPostFromSeveralThreadsIsLostWhileTheUpdatersGoToRestAndWakeUp)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<Sender> (orvo::PooledUIUpdater&)> create;
    };

    const Case cases[] = {
        { "pooled broadcaster", [] (orvo::PooledUIUpdater& u) -> std::unique_ptr<Sender> { return std::make_unique<BroadcasterSender> (u); } },
        { "lock-free async updater", [] (orvo::PooledUIUpdater&) -> std::unique_ptr<Sender> { return std::make_unique<AsyncUpdaterSender>(); } },
        { "lambda broadcaster through the pooled updater", [] (orvo::PooledUIUpdater& u) -> std::unique_ptr<Sender> { return std::make_unique<LambdaSender> (u); } },
        { "timer started on request", [] (orvo::PooledUIUpdater& u) -> std::unique_ptr<Sender> { return std::make_unique<WorkTakingTimer> (u); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        orvo::PooledUIUpdater updater;
        std::vector<std::unique_ptr<Sender>> senders;

        for (int i = 0; i < numWorkers; ++i)
            senders.push_back (c.create (updater));

        EXPECT_EQ (countLostPosts (senders), 0);

        // Once everything was delivered, the updater goes back to rest.
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); }, 1000));
    }
}

TEST (RestingUpdatersConcurrency, NoSlotChangeFromSeveralThreadsIsLostWhileTheDispatchManagerGoesToRestAndWakesUp)
{
    using namespace orvo::dispatch;

    orvo::PooledUIUpdater updater;
    RootObject root { &updater };
    SourceManager manager { root, HashedCharPtr ("test") };
    orvo::dispatch::testing::TestSource source { manager, "source" };
    orvo::dispatch::testing::RecordingListener listener { root };
    listener.addWholeSender (source, 0, DispatchType::async);

    /** Each worker changes a slot of its own; the listener counts the changes of each slot. */
    struct SlotChanger  : public Sender
    {
        SlotChanger (SlotSender& s, int slotIndex) : sender (s), slot (slotIndex) {}
        void post() override    { sender.sendChangeMessage ((juce::uint8) slot, DispatchType::async); }

        SlotSender& sender;
        const int slot;
    };

    std::vector<std::unique_ptr<Sender>> senders;

    for (int i = 0; i < numWorkers; ++i)
        senders.push_back (std::make_unique<SlotChanger> (source.sender (0), i));

    listener.onEvent = [&] (const ListenerQueue::EventData& e)
    {
        for (auto slot : orvo::dispatch::testing::slotsOf (e))
            if (slot < numWorkers)
                ++senders[(size_t) slot]->numDelivered;
    };

    EXPECT_EQ (countLostPosts (senders), 0);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! manager.isTimerRunning(); }, 1000));

    listener.onEvent = nullptr;
}
