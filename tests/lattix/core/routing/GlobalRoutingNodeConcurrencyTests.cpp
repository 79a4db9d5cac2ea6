#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalSendNode.h"
#include "engine/foundation/threading/LockWaitCounter.h"
#include "tests/lattix/core/support/GainNodes.h"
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
    explicit RoutingHolder (orvo::MainController* m, bool polyphonic = false) : nettest::TestNetworkHolder (polyphonic), mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

juce::ValueTree routingNode (const juce::String& type, const juce::String& id, const juce::String& connection)
{
    auto t = makeNode ("routing." + type, id);
    juce::ValueTree properties ("Properties"), p ("Property");
    p.setProperty ("ID", "Connection", nullptr);
    p.setProperty ("Value", connection, nullptr);
    properties.addChild (p, -1, nullptr);
    t.addChild (properties, -1, nullptr);
    return t;
}

juce::ValueTree cableNode (const juce::String& id, const juce::String& connection)
{
    return routingNode ("global_cable", id, connection);
}

// Two threads send into one cable (one through a cable node's "Value", as an audio thread
// does, one from the script side), a third reads the receiving node's output, while the
// message thread moves a fourth node between cables.
TEST (GlobalCableNodeConcurrency, ValuesFlowWhileAnotherNodeMovesBetweenCables)
{
    orvo::testing::TestMainController mc;
    RoutingHolder holder (&mc);
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        cableNode ("sender", "shared"), cableNode ("listener", "shared"), cableNode ("mover", "shared") })));

    auto* sender = dynamic_cast<GlobalCableNode*> (n->findNodeById ("sender"));
    auto* listener = dynamic_cast<GlobalCableNode*> (n->findNodeById ("listener"));
    auto moverConnection = n->findNodeById ("mover")->getPropertyTree().getChildWithProperty ("ID", "Connection");
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto cableSlot = manager->getSlotBase ("shared", GlobalRoutingManager::SlotType::Cable);
    auto* cable = dynamic_cast<GlobalRoutingManager::Cable*> (cableSlot.get());

    std::atomic<bool> running { true };
    std::atomic<double> lastSeen { 0.0 };
    std::vector<std::thread> threads;

    threads.emplace_back ([&] { for (int i = 0; i < 20000; ++i) sender->setValue ((double) (i % 100) / 100.0); });
    threads.emplace_back ([&] { for (int i = 0; i < 20000; ++i) cable->sendValue (nullptr, (double) (i % 50) / 50.0); });
    threads.emplace_back ([&] { while (running.load()) lastSeen = listener->getParameterHolder()->getDisplayValue(); });

    for (int i = 0; i < 500; ++i)
        moverConnection.setProperty ("Value", i % 2 == 0 ? "apart" : "shared", nullptr);

    threads[0].join();
    threads[1].join();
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

// A value a script (or OSC) sends into a cable while the audio thread renders one voice of a
// polyphonic network: it waits for the rendering thread's next block and reaches every voice
// of the node the cable drives, as every other parameter value does.
TEST (GlobalCableNodeConcurrency, AValueFromAnotherThreadReachesEveryVoiceAtTheNextBlock)
{
    orvo::testing::TestMainController mc;
    RoutingHolder holder (&mc, true);
    auto receiver = cableNode ("rx", "c");
    juce::ValueTree targets ("ModulationTargets"), connection ("Connection");
    connection.setProperty ("NodeId", "g", nullptr);
    connection.setProperty ("ParameterId", "Gain", nullptr);
    targets.addChild (connection, -1, nullptr);
    receiver.addChild (targets, -1, nullptr);

    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { receiver, nettest::makeLinearGain ("g") })));
    auto* g = n->findNodeById ("g");
    ASSERT_NE (g, nullptr);
    ASSERT_TRUE (g->isPolyphonic());

    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto cableSlot = manager->getSlotBase ("c", GlobalRoutingManager::SlotType::Cable);
    auto* cable = dynamic_cast<GlobalRoutingManager::Cable*> (cableSlot.get());
    ASSERT_NE (cable, nullptr);

    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> block (1, 64);
    const auto render = [&] { block.clear(); n->process (block, nullptr, 0); };
    render();

    auto& voices = n->getVoiceIndexHandler();
    voices.setVoiceIndex (3);

    std::thread sender ([&] { cable->sendValue (nullptr, 0.5); });
    sender.join();

    const auto target = juce::Decibels::decibelsToGain (-50.0f);

    for (const auto voice : { 3, 7, 0 })
    {
        voices.setVoiceIndex (voice);
        render();
        EXPECT_NEAR (nettest::linearGainOf (g), target, 1e-6f) << "voice " << voice;
    }

    voices.setVoiceIndex (-1);
}

// A cable node's "Value" set on the audio thread while another thread holds the cable's target
// list for a change: the audio thread neither waits nor spins, and the value reaches the other
// nodes on the cable once the change is done.
TEST (GlobalCableNodeConcurrency, AValueSentWhileTheCablesTargetsChangeNeverWaitsAndArrivesAfterTheChange)
{
    orvo::testing::TestMainController mc;
    RoutingHolder holder (&mc);
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        cableNode ("sender", "busy"), cableNode ("listener", "busy") })));

    auto* sender = dynamic_cast<GlobalCableNode*> (n->findNodeById ("sender"));
    auto* listener = dynamic_cast<GlobalCableNode*> (n->findNodeById ("listener"));
    auto* cable = sender->getCable();
    ASSERT_NE (cable, nullptr);
    sender->setValue (0.25);
    ASSERT_DOUBLE_EQ (listener->getParameterHolder()->getDisplayValue(), 0.25);

    struct Probe  : public GlobalRoutingManager::CableTargetBase
    {
        juce::String getTargetId() const override   { return "Probe"; }
        void sendValue (double) override            {}
    } probe;

    std::atomic<bool> locked { false }, release { false };

    // a target being added: the list change runs under the cable's write lock
    std::thread changer ([&]
    {
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (cable->lock);
            locked = true;

            while (! release)
                std::this_thread::yield();
        }

        cable->addTarget (probe);
    });

    while (! locked)
        std::this_thread::yield();

    const auto waitsBefore = orvo::LockWaitCounter::getNumWaits();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::thread releaser ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); release = true; });

    sender->setValue (0.75);

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    const auto waits = orvo::LockWaitCounter::getNumWaits() - waitsBefore;
    const bool stillLocked = ! release.load();
    releaser.join();
    changer.join();

    EXPECT_EQ (waits, 0);
    EXPECT_LT (elapsed, 250.0);
    EXPECT_TRUE (stillLocked) << "the send waited for the change to end";
    EXPECT_DOUBLE_EQ (listener->getParameterHolder()->getDisplayValue(), 0.75) << "held back, then delivered";
    EXPECT_DOUBLE_EQ (cable->getLastValue(), 0.75);

    cable->removeTarget (probe);
}

// The audio thread renders a send and a receive network while the loading thread prepares the
// sender again and again with other block sizes (the slot's buffer grows under its lock).
TEST (GlobalSignalNodeConcurrency, ReceiversReadWhileTheSenderIsPreparedElsewhere)
{
    orvo::testing::TestMainController mc;
    RoutingHolder sendHolder (&mc), receiveHolder (&mc);
    auto* sendNet = sendHolder.getOrCreate (makeNetwork ("a", makeNode ("container.chain", "a", { routingNode ("global_send", "send", "bus") })));
    auto* receiveNet = receiveHolder.getOrCreate (makeNetwork ("b", makeNode ("container.chain", "b", { routingNode ("global_receive", "receive", "bus") })));

    for (auto* n : { sendNet, receiveNet })
    {
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 64);
    }

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> sent (2, 64), received (2, 64);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (sent.getWritePointer (c), 0.5f, 64);

            received.clear();
            sendNet->process (sent, nullptr, 0);
            receiveNet->process (received, nullptr, 0);

            // whatever arrives is the sent block or nothing
            const auto v = received.getSample (1, 63);
            EXPECT_TRUE (v == 0.0f || v == 0.5f) << v;
        }
    });

    for (int i = 0; i < 300; ++i)
        sendNet->prepareToPlay (44100.0, 64 * (1 + i % 4));

    sendNet->prepareToPlay (44100.0, 64);
    running = false;
    audio.join();

    EXPECT_EQ (dynamic_cast<GlobalReceiveNode<1>*> (receiveNet->findNodeById ("receive"))->getStatus(), "");
}

// The audio thread renders a receiver while the message thread makes and deletes send
// networks on its slot and renames the receiver's slot, and a loading thread prepares the
// receiver's network again and again.
TEST (GlobalSignalNodeConcurrency, ReceiverRendersWhileSendersComeAndGoAndItsSlotIsRenamed)
{
    orvo::testing::TestMainController mc;
    RoutingHolder receiveHolder (&mc);
    auto* receiveNet = receiveHolder.getOrCreate (makeNetwork ("b", makeNode ("container.chain", "b", { routingNode ("global_receive", "receive", "bus") })));
    receiveNet->setChannelCount (2);
    receiveNet->prepareToPlay (44100.0, 64);
    auto* receiver = dynamic_cast<GlobalReceiveNode<1>*> (receiveNet->findNodeById ("receive"));
    ASSERT_NE (receiver, nullptr);

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> received (2, 64);

        while (running.load())
        {
            received.clear();
            receiveNet->process (received, nullptr, 0);

            // no sender processes: whatever arrives is silence
            EXPECT_EQ (received.getMagnitude (0, 64), 0.0f);
        }
    });

    std::thread loader ([&]
    {
        for (int i = 0; running.load(); ++i)
            receiveNet->prepareToPlay (44100.0, 64);
    });

    for (int i = 0; i < 200; ++i)
    {
        {
            RoutingHolder sendHolder (&mc);
            auto* sendNet = sendHolder.getOrCreate (makeNetwork ("a", makeNode ("container.chain", "a", { routingNode ("global_send", "send", "bus") })));
            sendNet->setChannelCount (2);
            sendNet->prepareToPlay (44100.0, 64 * (1 + i % 3));
        }

        if (i % 10 == 0)
            receiver->getPropertyTree().getChildWithProperty ("ID", "Connection")
                .setProperty ("Value", i % 20 == 0 ? "other" : "bus", nullptr);
    }

    running = false;
    audio.join();
    loader.join();
}

} // namespace cable_concurrency

namespace cable_concurrency
{

// A script connects routing nodes again and again on its own thread (each connection stores the
// slot's colour in the node's tree) while the message thread delivers the nodes' colour and
// comment to their help: the delivery reads the values the store leaves, never while it writes.
TEST (GlobalRoutingNodeConcurrency, TheHelpReadsTheColourOnTheMessageThreadWhileAScriptConnectsTheNode)
{
    struct Kind { const char* type; const char* first; const char* second; };
    const Kind kinds[] = { { "global_send", "busA", "busB" }, { "global_cable", "cable1", "cable2" } };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.type);
        orvo::testing::TestMainController mc;
        RoutingHolder holder (&mc);
        auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { routingNode (kind.type, "x", kind.first) })));
        auto* node = n->findNodeById ("x");
        ASSERT_NE (node, nullptr);

        std::atomic<bool> done { false };
        std::thread script ([&]
        {
            for (int i = 1; i <= 300; ++i)
                node->setNodeProperty ("Connection", i % 2 == 1 ? kind.second : kind.first);

            done = true;
        });

        int deliveries = 0;

        while (! done.load())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            ++deliveries;
        }

        script.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_GT (deliveries, 0);
        EXPECT_EQ (node->getNodePropertyValue ("Connection").toString(), juce::String (kind.first));
    }
}
} // namespace cable_concurrency
