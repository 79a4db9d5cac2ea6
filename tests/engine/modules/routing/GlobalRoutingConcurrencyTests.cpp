#include "engine/modules/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace lattix::routing
{
namespace
{

using Manager = GlobalRoutingManager;

struct ConcurrencyCountingTarget  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Counter"; }
    void sendValue (double v) override          { last.store (v); count.fetch_add (1); }

    std::atomic<double> last { -1.0 };
    std::atomic<int> count { 0 };
};

Manager::Cable& concurrencyCableOf (Manager& m, const juce::String& id)
{
    return *dynamic_cast<Manager::Cable*> (m.getSlotBase (id, Manager::SlotType::Cable).get());
}

} // namespace

// The audio thread sends values while another thread adds, removes and deletes targets: a
// target list being changed is never walked, and a deleted target is never called.
TEST (GlobalRoutingConcurrency, ValuesSentWhileTargetsComeAndGoReachOnlyLivingTargets)
{
    Manager m;
    auto& cable = concurrencyCableOf (m, "/c");
    ConcurrencyCountingTarget steady;
    cable.addTarget (steady);

    std::atomic<bool> done { false };

    std::thread sender ([&]
    {
        for (int i = 0; i < 20000; ++i)
            cable.sendValue (nullptr, (double) (i % 100) / 100.0);

        done.store (true);
    });

    std::thread changer ([&]
    {
        while (! done.load())
        {
            auto t = std::make_unique<ConcurrencyCountingTarget>();
            cable.addTarget (*t);
            std::this_thread::yield();
            cable.removeTarget (*t);
        }
    });

    sender.join();
    changer.join();

    EXPECT_GE (steady.count.load(), 20000);
    EXPECT_DOUBLE_EQ (steady.last.load(), 0.99);
    EXPECT_EQ (cable.getTargetList().size(), 1);
}

// Incoming OSC messages (on the receiver's thread) look cables up while a script thread makes
// and removes cables, and event data is written on one thread and read on another.
TEST (GlobalRoutingConcurrency, OSCValuesAndEventDataMeetSlotChangesOnOtherThreads)
{
    Manager::Ptr m (new Manager());
    m->connectToOSC (new OSCConnectionData (juce::JSON::parse (R"({"Domain": "/d", "SourcePort": -1})")));
    auto& target = concurrencyCableOf (*m, "/target");
    ConcurrencyCountingTarget heard;
    target.addTarget (heard);

    std::atomic<bool> done { false };

    std::thread oscThread ([&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            m->handleIncomingOSCMessage (juce::OSCMessage ("/d/target", (float) (i % 2)));
            m->setEventData ((juce::uint16) (1 + i % 500), i % 16, (double) i);
        }

        done.store (true);
    });

    std::thread scriptThread ([&]
    {
        int i = 0;

        while (! done.load())
        {
            m->getSlotBase ("/tmp" + juce::String (i++ % 20), Manager::SlotType::Cable);
            m->removeUnusedSlots (Manager::SlotType::Cable);

            const auto v = m->getEventData (7, 6);
            juce::ignoreUnused (v);
        }
    });

    oscThread.join();
    scriptThread.join();

    // The priming value, then every change: the first message repeats the start value 0.
    EXPECT_EQ (heard.count.load(), 5000);
    EXPECT_EQ (m->getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/target" }));
}

// Cables mirrored over OSC are driven from two threads, and datagrams (well formed and not)
// arrive at the receiver, while the connection is replaced again and again: the queued
// output of a sender that goes never outlives its targets, and a receiver's thread stops
// before the receiver goes.
TEST (GlobalRoutingConcurrency, OSCTrafficBothWaysSurvivesTheConnectionBeingReplaced)
{
    juce::DatagramSocket out (false);
    ASSERT_TRUE (out.bindToPort (0, "127.0.0.1"));

    juce::DatagramSocket probe (false);
    ASSERT_TRUE (probe.bindToPort (0, "127.0.0.1"));
    const auto sourcePort = probe.getBoundPort();
    probe.shutdown();

    Manager::Ptr m (new Manager());
    auto makeData = [&] (int targetPort)
    {
        return new OSCConnectionData (juce::JSON::parse ("{\"Domain\": \"/d\", \"SourcePort\": " + juce::String (sourcePort)
                                                         + ", \"TargetURL\": \"127.0.0.1\", \"TargetPort\": " + juce::String (targetPort) + "}"));
    };

    m->connectToOSC (makeData (out.getBoundPort()));
    auto& a = concurrencyCableOf (*m, "/a");
    auto& b = concurrencyCableOf (*m, "/b");

    std::atomic<bool> done { false };
    std::vector<std::thread> senders;

    for (auto* c : { &a, &b })
    {
        senders.emplace_back ([c, &done]
        {
            for (int i = 0; ! done.load(); ++i)
                c->sendValue (nullptr, (double) (i % 100) / 100.0);
        });
    }

    senders.emplace_back ([&done, sourcePort]
    {
        juce::DatagramSocket s (false);
        const char good[] = { '/', 'd', '/', 'a', 0, 0, 0, 0, ',', 'f', 0, 0, 0x3f, 0, 0, 0 };
        const char bad[] = { '/', (char) 0xc7, (char) 0xca, (char) 0x91, 0, 0, 0, 0 };

        for (int i = 0; ! done.load(); ++i)
        {
            if (i % 2 == 0)
                s.write ("127.0.0.1", sourcePort, good, (int) sizeof (good));
            else
                s.write ("127.0.0.1", sourcePort, bad, (int) sizeof (bad));

            juce::Thread::sleep (1);
        }
    });

    // A different target port replaces the sender and the receiver each time.
    for (int i = 0; i < 20; ++i)
        m->connectToOSC (makeData (out.getBoundPort() + (i % 2 == 0 ? 0 : 1)));

    done.store (true);

    for (auto& t : senders)
        t.join();

    m = nullptr;
    SUCCEED();
}

// The receiver's thread reports errors while script objects install themselves as the error
// handler and die: a handler is never called once its destructor has run.
TEST (GlobalRoutingConcurrency, ErrorReportsMeetHandlersThatComeAndGo)
{
    static std::atomic<bool> calledAfterDeath { false };

    struct Handler  : public orvo::WeakErrorHandler
    {
        explicit Handler (Manager& m) : manager (m)     { manager.setErrorHandler (this); }

        ~Handler() override
        {
            manager.removeErrorHandler (this);
            alive = false;
            masterReference.clear();
        }

        void handleErrorMessage (const juce::String&) override
        {
            if (! alive)
                calledAfterDeath = true;

            juce::Thread::yield();
        }

        Manager& manager;
        std::atomic<bool> alive { true };
    };

    Manager::Ptr m (new Manager());
    std::atomic<bool> done { false };

    std::thread reporter ([&]
    {
        while (! done.load())
            m->sendOSCError ("OSC parsing error: x");
    });

    for (int i = 0; i < 2000; ++i)
        Handler h (*m);

    done.store (true);
    reporter.join();
    EXPECT_FALSE (calledAfterDeath.load());
}

} // namespace lattix::routing

namespace lattix::routing
{
namespace
{
struct ConcurrencySenderNode  : public GlobalRoutingManager::SelectableTargetBase
{
    juce::String getTargetId() const override   { return "Sender"; }
};
} // namespace

// Two send nodes prepared on two threads at once: only one of them may become the writer.
TEST (GlobalRoutingConcurrency, SendersRegisteringOnTwoThreadsAtOnceGetOneWriter)
{
    GlobalRoutingManager::Signal signal ("bus");
    const GlobalRoutingManager::ProcessingSpecs specs { 44100.0, 64, 2 };
    ConcurrencySenderNode a, b;

    constexpr int numRounds = 4000;
    std::atomic<int> arrived { 0 };
    std::atomic<int> doubleWriters { 0 };
    std::atomic<int> clearedRounds { 0 };
    std::atomic<int> accepted[2] = { { 0 }, { 0 } };

    auto run = [&] (int index, ConcurrencySenderNode& self)
    {
        for (int round = 0; round < numRounds; ++round)
        {
            // meet the other thread, register, meet again, then one thread clears the slot
            arrived.fetch_add (1);

            while (arrived.load() < (round * 4) + 2)
                std::this_thread::yield();

            accepted[index].store (signal.registerSender (&self, specs).isEmpty() ? 1 : 0);
            arrived.fetch_add (1);

            while (arrived.load() < (round * 4) + 4)
                std::this_thread::yield();

            if (index == 0)
            {
                if (accepted[0].load() + accepted[1].load() != 1)
                    doubleWriters.fetch_add (1);

                signal.registerSender (nullptr, {});
                clearedRounds.store (round + 1);
            }

            // the clear is done before either thread's next registration
            while (index == 1 && clearedRounds.load() <= round)
                std::this_thread::yield();
        }
    };

    std::thread first (run, 0, std::ref (a));
    std::thread second (run, 1, std::ref (b));
    first.join();
    second.join();

    EXPECT_EQ (doubleWriters.load(), 0);
}

namespace
{
/** Keeps the value it was called with last, written when its call ends. A call with the
    first value on the list-changing thread lets the audio thread send the second meanwhile.
*/
struct SlowFirstValueTarget  : public GlobalRoutingManager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Slow"; }

    void sendValue (double v) override
    {
        if (v == 0.25 && std::this_thread::get_id() == changingThread.load() && armed.exchange (false))
        {
            secondMaySend.store (true);

            for (int i = 0; i < 2000 && ! secondSent.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        last.store (v);
    }

    // Set by the changing thread once it runs, read by whichever thread sends.
    std::atomic<std::thread::id> changingThread;
    std::atomic<bool> armed { true }, secondMaySend { false }, secondSent { false };
    std::atomic<double> last { -1.0 };
};
}

TEST (GlobalRoutingConcurrency, TheLastValueSentWhileTheTargetsChangeIsTheOneTheTargetsKeep)
{
    GlobalRoutingManager::Ptr m (new GlobalRoutingManager());
    auto& cable = concurrencyCableOf (*m, "last");
    SlowFirstValueTarget target;
    cable.addTarget (target);

    std::atomic<bool> heldBack { false };

    std::thread changer ([&]
    {
        target.changingThread.store (std::this_thread::get_id());
        ConcurrencyCountingTarget other;

        for (int i = 0; i < 200000 && ! target.secondSent.load(); ++i)
        {
            cable.addTarget (other);
            cable.removeTarget (other);
        }
    });

    // the audio thread sends the first value until the changer holds it back
    for (int i = 0; i < 2000000 && ! heldBack.load(); ++i)
        if (! cable.sendValueWithoutWaiting (nullptr, 0.25))
            heldBack.store (true);

    if (heldBack.load())
    {
        for (int i = 0; i < 2000 && ! target.secondMaySend.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        cable.sendValueWithoutWaiting (nullptr, 0.75);
    }

    target.secondSent.store (true);
    changer.join();
    cable.removeTarget (target);

    if (! heldBack.load() || ! target.secondMaySend.load())
        GTEST_SKIP() << "the changer never held a value back";

    EXPECT_EQ (cable.getLastValue(), 0.75);
    EXPECT_EQ (target.last.load(), 0.75) << "the held-back first value arrived after the second";
}

// Events 5 and 1029 share a row of the event-data table. While one thread keeps writing
// each with its own value, a reader that finds a value for an event finds that event's.
TEST (GlobalRoutingConcurrency, EventDataReaderNeverPairsAnIdWithTheOtherEventsValue)
{
    Manager m;
    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            for (const juce::uint16 id : { (juce::uint16) 5, (juce::uint16) 1029 })
            {
                double v = 0.0;

                if (m.getEventDataValue (id, 3, v) && v != (double) id)
                    mismatches.fetch_add (1);
            }
        }
    });

    for (int i = 0; i < 300000 && mismatches.load() == 0; ++i)
    {
        m.setEventData (5, 3, 5.0);
        m.setEventData (1029, 3, 1029.0);
    }

    done.store (true);
    reader.join();
    EXPECT_EQ (mismatches.load(), 0);
}

// The script thread and the audio thread may write one row at once (here events 5 and 1029,
// which share it): the two writes never interleave, so a reader never takes one write's id
// with the other's value.
TEST (GlobalRoutingConcurrency, TwoWritersOfOneEventDataRowNeverLeaveATornEntry)
{
    Manager m;
    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 }, numReadersAndWritersStarted { 0 };

    auto writer = [&] (juce::uint16 id)
    {
        numReadersAndWritersStarted.fetch_add (1);

        while (numReadersAndWritersStarted.load() < 3) {}

        for (int i = 0; i < 400000 && mismatches.load() == 0; ++i)
            m.setEventData (id, 3, (double) id);
    };

    std::thread reader ([&]
    {
        numReadersAndWritersStarted.fetch_add (1);

        while (! done.load())
        {
            for (const juce::uint16 id : { (juce::uint16) 5, (juce::uint16) 1029 })
            {
                double v = 0.0;

                if (m.getEventDataValue (id, 3, v) && v != (double) id)
                    mismatches.fetch_add (1);
            }
        }
    });

    std::thread first (writer, (juce::uint16) 5);
    std::thread second (writer, (juce::uint16) 1029);
    first.join();
    second.join();
    done.store (true);
    reader.join();

    EXPECT_EQ (mismatches.load(), 0);

    // after the race each event still reads back its own value once written alone
    m.setEventData (1029, 3, 1029.0);
    double v = 0.0;
    EXPECT_TRUE (m.getEventDataValue (1029, 3, v));
    EXPECT_EQ (v, 1029.0);
}

} // namespace lattix::routing
