#include "scripting/objects/GlobalCableReference.h"
#include "scripting/objects/GlobalRoutingManagerReference.h"
#include "engine/foundation/threading/LockWaitCounter.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo
{
namespace global_routing_concurrency_tests
{

using testing::ScriptProcessorInstrument;
using Manager = lattix::routing::GlobalRoutingManager;

// Values arrive at an asynchronous callback from another thread while the message thread's
// updater ticks deliver them: the last value sent is the last one the script sees.
TEST (GlobalRoutingObjectsConcurrency, AsynchronousCallbacksFollowValuesSentFromAnotherThread)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        const var c = rm.getCable("/v");
        reg lastValue = -1;
        c.registerCallback(function(v) { lastValue = v; }, AsyncNotification);
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    ASSERT_NE (manager, nullptr);
    Manager::SlotBase::Ptr slot = manager->getSlotBase ("/v", Manager::SlotType::Cable);
    auto* cable = dynamic_cast<Manager::Cable*> (slot.get());

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i <= 3000; ++i)
        {
            cable->sendValue (nullptr, (double) i / 3000.0);

            if (i % 100 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        done.store (true);
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load() && (double) s.evaluateLocked ("lastValue") == 1.0; }, 10000));
    audio.join();
}

// A script's cable reference sets a value (as from an audio callback) while another thread
// holds the cable's target list for a change: the call neither waits nor spins, and the value
// reaches the cable's targets once the change is done.
TEST (GlobalRoutingObjectsConcurrency, AScriptsCableValueSentWhileTheTargetsChangeNeverWaits)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        const var c = rm.getCable("/w");
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* reference = dynamic_cast<ScriptingObjects::GlobalCableReference*> (s.evaluateLocked ("c").getObject());
    ASSERT_NE (reference, nullptr);
    auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    Manager::SlotBase::Ptr slot = manager->getSlotBase ("/w", Manager::SlotType::Cable);
    auto* cable = dynamic_cast<Manager::Cable*> (slot.get());
    ASSERT_NE (cable, nullptr);

    struct Probe  : public Manager::CableTargetBase
    {
        juce::String getTargetId() const override   { return "Probe"; }
        void sendValue (double v) override          { last = v; }
        std::atomic<double> last { -1.0 };
    } probe, added;

    cable->addTarget (probe);
    std::atomic<bool> locked { false }, release { false };

    std::thread changer ([&]
    {
        {
            SpinReadWriteLock::ScopedWriteLock sl (cable->lock);
            locked = true;

            while (! release)
                std::this_thread::yield();
        }

        cable->addTarget (added);
    });

    while (! locked)
        std::this_thread::yield();

    std::thread releaser ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); release = true; });

    const auto waitsBefore = LockWaitCounter::getNumWaits();
    reference->setValueNormalised (0.75);
    const auto waits = LockWaitCounter::getNumWaits() - waitsBefore;
    const bool stillLocked = ! release.load();

    releaser.join();
    changer.join();

    EXPECT_EQ (waits, 0);
    EXPECT_TRUE (stillLocked) << "the call waited for the change to end";
    EXPECT_DOUBLE_EQ (probe.last.load(), 0.75);
    EXPECT_DOUBLE_EQ (added.last.load(), 0.75);

    cable->removeTarget (added);
    cable->removeTarget (probe);
}

// OSC callbacks are added and removed, and further manager objects made, connected and
// released by the script while the receiver's thread hands messages to the listening objects.
TEST (GlobalRoutingObjectsConcurrency, OSCCallbacksChangeWhileMessagesArrive)
{
    ScriptProcessorInstrument s;
    const auto connection = "{\"Domain\": \"/d\", \"SourcePort\": "
                          + juce::String (20000 + juce::Random::getSystemRandom().nextInt (30000)) + "}";

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        reg hits = 0;
        rm.addOSCCallback("/a", function(address, data) { hits = hits + 1; });
        rm.connectToOSC()" + connection + R"(, 0);
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    ASSERT_NE (manager, nullptr);

    std::atomic<bool> done { false };

    std::thread receiverThread ([&]
    {
        for (int i = 0; i < 3000; ++i)
            manager->sendToOSCListeners (juce::OSCMessage ("/d/a", 1.0f));

        done.store (true);
    });

    while (! done.load())
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.script->getScriptEngine()->execute (R"(
            rm.addOSCCallback("/b", function(a, d) {});
            rm.removeOSCCallback("/b");
            var other = Engine.getGlobalRoutingManager();
            other.addOSCCallback("/a", function(a, d) {});
            other.connectToOSC()" + connection + R"(, 0);
        )", false);
    }

    receiverThread.join();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("hits") > 0; }, 10000));
}

namespace
{
    /** A UDP port on 127.0.0.1 that nothing was bound to a moment ago. */
    int findFreePort()
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const auto p = 20000 + juce::Random::getSystemRandom().nextInt (30000);
            juce::DatagramSocket probe;

            if (probe.bindToPort (p, "127.0.0.1"))
                return p;
        }

        return 0;
    }
}

// A synchronous cable callback runs inside the cable's delivery: on the OSC receiver's thread
// for a cable the network drives, on the sending thread otherwise. A reconnect it asks for
// replaces the receiver (which would wait for its own thread) or the sender (whose cable
// targets leave the list being walked): it happens afterwards, and both threads go on.
TEST (GlobalRoutingObjectsConcurrency, AReconnectAskedForInsideACableDeliveryIsMadeAfterIt)
{
    struct Case { const char* name; bool drivenByOSC; };
    const Case cases[] = { { "a value received over OSC", true }, { "a value sent by another thread", false } };

    for (const auto& c : cases)
    {
        const auto firstPort = findFreePort();
        const auto secondPort = findFreePort();
        const auto targetPort = findFreePort();
        ASSERT_TRUE (firstPort != 0 && secondPort != 0 && targetPort != 0 && firstPort != secondPort);

        const auto connection = [&] (int sourcePort)
        {
            return "{\"Domain\": \"/d\", \"SourcePort\": " + juce::String (sourcePort)
                 + ", \"TargetURL\": \"127.0.0.1\", \"TargetPort\": " + juce::String (targetPort) + "}";
        };

        ScriptProcessorInstrument s;
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var rm = Engine.getGlobalRoutingManager();
            const var c = rm.getCable("/knob");
            reg asked = 0;
            inline function onKnob(v)
            {
                if (v > 0.5 && asked == 0)
                {
                    asked = 1;
                    rm.connectToOSC()" + connection (secondPort) + R"(, 0);
                }
            }
            c.registerCallback(onKnob, SyncNotification);
            rm.connectToOSC()" + connection (firstPort) + R"(, 0);
        )"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
        ASSERT_NE (manager, nullptr);
        Manager::SlotBase::Ptr slot = manager->getSlotBase ("/knob", Manager::SlotType::Cable);
        auto* cable = dynamic_cast<Manager::Cable*> (slot.get());

        std::atomic<bool> sent { false };
        std::thread other;

        if (c.drivenByOSC)
        {
            juce::OSCSender sender;
            ASSERT_TRUE (sender.connect ("127.0.0.1", firstPort));
            ASSERT_TRUE (sender.send ("/d/knob", 1.0f));
            sent.store (true);
        }
        else
        {
            other = std::thread ([&] { cable->sendValue (nullptr, 1.0); sent.store (true); });
        }

        const auto reconnected = testing::runMessageLoopUntil ([&]
        {
            auto* receiver = manager->getOSCReceiver();
            return sent.load() && receiver != nullptr && receiver->sourcePort == secondPort && receiver->connected.load()
                && manager->hasOSCSender();
        }, 10000);

        EXPECT_TRUE (reconnected) << c.name;

        if (other.joinable())
        {
            if (! sent.load())
            {
                ADD_FAILURE() << c.name << ": the sending thread never came back";
                other.detach();
                std::abort();
            }

            other.join();
        }

        // The new receiver works, and the cable has the new sender's output.
        juce::OSCSender sender;
        ASSERT_TRUE (sender.connect ("127.0.0.1", secondPort));
        ASSERT_TRUE (sender.send ("/d/knob", 0.25f));
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return cable->getLastValue() == 0.25; }, 10000)) << c.name;
        EXPECT_EQ (cable->getTargetsOfType<lattix::routing::OrvoOSCSender::OSCCableTarget>().size(), 1) << c.name;
    }
}

// The receiver's thread reports errors to the script's error function while the script
// connects again with a new one: the function is never changed under a report.
TEST (GlobalRoutingObjectsConcurrency, TheErrorFunctionChangesWhileTheReceiverReportsErrors)
{
    ScriptProcessorInstrument s;
    const auto connection = "{\"Domain\": \"/d\", \"SourcePort\": -1}";

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        reg errors = 0;
        rm.connectToOSC()" + juce::String (connection) + R"(, function(message) { errors = errors + 1; });
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    ASSERT_NE (manager, nullptr);

    std::atomic<bool> done { false }, reconnecting { true };

    // A report that comes while the script swaps its function may be dropped, and on a loaded
    // machine the receiver can send all of them inside such swaps: once the swaps end, it
    // reports a few more, which have a function to reach.
    std::thread receiverThread ([&]
    {
        for (int i = 0; i < 2000; ++i)
            manager->sendOSCError ("OSC value outside the 0...1 range");

        done.store (true);

        while (reconnecting.load())
            std::this_thread::yield();

        for (int i = 0; i < 10; ++i)
            manager->sendOSCError ("OSC value outside the 0...1 range");
    });

    while (! done.load())
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.script->getScriptEngine()->execute ("rm.connectToOSC(" + juce::String (connection)
                                                  + ", function(message) { errors = errors + 1; });", false);
    }

    reconnecting.store (false);
    receiverThread.join();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("errors") > 0; }, 10000));
}

// The script thread lets go of cable references (and their asynchronous callbacks' timers)
// under the script lock while the message thread's tick runs another callback, which waits
// for that lock when no audio runs; values keep arriving from another thread meanwhile.
TEST (GlobalRoutingObjectsConcurrency, CableCallbacksReleasedUnderTheScriptLockWhileOthersRunGoWithoutADeadlock)
{
    auto s = std::make_unique<ScriptProcessorInstrument>();
    const auto r = s->compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        reg lastValue = -1;
        reg kept = rm.getCable("/v");
        kept.registerCallback(function(v) { lastValue = v; }, AsyncNotification);
        reg swapped = rm.getCable("/v");
        swapped.registerCallback(function(v) { lastValue = v; }, AsyncNotification);
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* manager = dynamic_cast<Manager*> (s->instrument.getGlobalRoutingManager());
    ASSERT_NE (manager, nullptr);
    Manager::SlotBase::Ptr slot = manager->getSlotBase ("/v", Manager::SlotType::Cable);
    auto* cable = dynamic_cast<Manager::Cable*> (slot.get());

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            cable->sendValue (nullptr, (double) (i % 100) / 100.0);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const juce::ScopedLock sl (s->instrument.getLockForType (LockHelpers::ScriptLock));
            s->script->getScriptEngine()->execute ("swapped = rm.getCable(\"/v\");"
                                                   "swapped.registerCallback(function(v) { lastValue = v; }, AsyncNotification);", false);
        }

        done.store (true);
    });

    // The message thread itself is stuck in such a wait, so a separate watchdog tells.
    std::atomic<bool> finished { false };

    std::thread watchdog ([&]
    {
        for (int waited = 0; waited < 60000 && ! finished.load(); waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! finished.load())
        {
            std::fputs ("the script thread and the message thread wait for each other\n", stderr);
            std::_Exit (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 30000));
    finished.store (true);
    done.store (true);
    watchdog.join();
    audio.join();
    scriptThread.join();
}

// Two threads send through one cable at once. On each new value of one of them the
// synchronous callback deregisters itself and registers again, while the values of the other
// thread keep reaching it: both threads come back, and afterwards one callback is left,
// connected and called.
TEST (GlobalRoutingObjectsConcurrency, ACallbackReregistersItselfWhileTwoThreadsSend)
{
    constexpr int numSwaps = 300;

    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        const var c = rm.getCable("/flip");
        reg swaps = 0;
        reg lastFlipped = 0;
        reg checking = 0;
        reg low = -1;

        inline function flip(v)
        {
            if (v > 0.5)
            {
                if (v != lastFlipped)
                {
                    lastFlipped = v;
                    swaps = swaps + 1;
                    c.deregisterCallback(flip);
                    c.registerCallback(flip, SyncNotification);
                }
            }
            else if (checking == 1)
            {
                low = v;
            }
        }

        c.registerCallback(flip, SyncNotification);
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* manager = dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    ASSERT_NE (manager, nullptr);
    Manager::SlotBase::Ptr slot = manager->getSlotBase ("/flip", Manager::SlotType::Cable);
    auto* cable = dynamic_cast<Manager::Cable*> (slot.get());

    std::atomic<int> finished { 0 };

    // The first thread's values lie above 0.5, each one new; the other's below.
    std::thread flipping ([&]
    {
        for (int i = 1; i <= numSwaps; ++i)
            cable->sendValue (nullptr, 0.6 + 0.3 * (double) i / numSwaps);

        ++finished;
    });

    std::thread steady ([&]
    {
        for (int i = 0; i < numSwaps * 4; ++i)
            cable->sendValue (nullptr, 0.1 + 0.001 * (double) (i % 100));

        ++finished;
    });

    for (int waited = 0; waited < 30000 && finished.load() < 2; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (finished.load() < 2)
    {
        std::fputs ("a sending thread never came back\n", stderr);
        std::_Exit (1);
    }

    flipping.join();
    steady.join();

    EXPECT_EQ ((int) s.evaluateLocked ("swaps"), numSwaps);

    auto* reference = dynamic_cast<ScriptingObjects::GlobalCableReference*> (s.evaluateLocked ("c").getObject());
    ASSERT_NE (reference, nullptr);
    ASSERT_EQ (reference->getCallbacks().size(), 1);
    EXPECT_TRUE (reference->getCallbacks()[0]->isConnected());
    EXPECT_EQ (cable->getTargetsOfType<ScriptingObjects::GlobalCableReference::Callback>().size(), 1);

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        s.script->getScriptEngine()->execute ("checking = 1;", false);
    }

    cable->sendValue (nullptr, 0.3);
    EXPECT_DOUBLE_EQ ((double) s.evaluateLocked ("low"), 0.3);
}

} // namespace global_routing_concurrency_tests
} // namespace orvo
