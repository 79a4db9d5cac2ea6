#include "scripting/objects/GlobalCableReference.h"
#include "scripting/objects/GlobalRoutingManagerReference.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace global_routing_concurrency_tests
} // namespace orvo
