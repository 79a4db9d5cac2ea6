/*
 * Puts one cable under load from several threads at once and checks that values still arrive.
 * Three cable nodes start on the same id; two threads send, one reads the listener's output, and
 * the main thread keeps rewriting the mover's connection. The order of the values isn't fixed, so
 * the loaded phase is checked only by range, and the exact check follows once the threads have
 * ended.
 */
#include "lattix/core/routing/GlobalCableNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace cable_concurrency
{
using namespace lattix;
using namespace lattix::routing;
using nettest::makeNetwork;
using nettest::makeNode;

class RoutingHolder  : public nettest::TestNetworkHolder
{
public:
    explicit RoutingHolder (orvo::MainController* m) : mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

juce::ValueTree cableNode (const juce::String& id, const juce::String& connection)
{
    auto t = makeNode ("routing.global_cable", id);
    juce::ValueTree properties ("Properties"), p ("Property");
    p.setProperty ("ID", "Connection", nullptr);
    p.setProperty ("Value", connection, nullptr);
    properties.addChild (p, -1, nullptr);
    t.addChild (properties, -1, nullptr);
    return t;
}

// Two threads send into one cable (one through a cable node's "Value", as an audio thread
// does, one from the script side), a third reads the receiving node's output, while the
// message thread moves a fourth node between cables.
TEST (GlobalCableNodeConcurrency, ValuesFlowWhileAnotherNodeMovesBetweenCables)
{
    // The holder stores a bare pointer to the controller, so the controller is declared first and
    // destroyed last.
    orvo::testing::TestMainController mc;
    RoutingHolder holder (&mc);
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        cableNode ("sender", "shared"), cableNode ("listener", "shared"), cableNode ("mover", "shared") })));

    auto* sender = dynamic_cast<GlobalCableNode*> (n->findNodeById ("sender"));
    auto* listener = dynamic_cast<GlobalCableNode*> (n->findNodeById ("listener"));
    auto moverConnection = n->findNodeById ("mover")->getPropertyTree().getChildWithProperty ("ID", "Connection");
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    // The cable pointer below is taken from this slot, so cableSlot has to stay in scope for as
    // long as the threads send.
    auto cableSlot = manager->getSlotBase ("shared", GlobalRoutingManager::SlotType::Cable);
    auto* cable = dynamic_cast<GlobalRoutingManager::Cable*> (cableSlot.get());

    std::atomic<bool> running { true };
    std::atomic<double> lastSeen { 0.0 };
    std::vector<std::thread> threads;

    // Both senders stay inside 0 to 1: the first peaks at 99 / 100 and the second at 49 / 50,
    // which is what makes the range check on lastSeen possible.
    threads.emplace_back ([&] { for (int i = 0; i < 20000; ++i) sender->setValue ((double) (i % 100) / 100.0); });
    threads.emplace_back ([&] { for (int i = 0; i < 20000; ++i) cable->sendValue (nullptr, (double) (i % 50) / 50.0); });
    threads.emplace_back ([&] { while (running.load()) lastSeen = listener->getParameterHolder()->getDisplayValue(); });

    for (int i = 0; i < 500; ++i)
        moverConnection.setProperty ("Value", i % 2 == 0 ? "apart" : "shared", nullptr);

    threads[0].join();
    threads[1].join();
    // The reader is stopped only after both senders have been joined, so it goes on reading until
    // the last value is sent.
    running = false;
    threads[2].join();

    const auto v = lastSeen.load();
    EXPECT_GE (v, 0.0);
    EXPECT_LE (v, 1.0);

    // once the senders are done, one more value reaches the listener
    cable->sendValue (nullptr, 0.125);
    EXPECT_DOUBLE_EQ (listener->getParameterHolder()->getDisplayValue(), 0.125);
    EXPECT_TRUE (cable->containsTarget (listener));
}

} // namespace cable_concurrency
