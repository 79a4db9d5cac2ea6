// Cable values and macro values set on another thread while a network renders: the rendering
// thread applies them, to every voice, without allocating or waiting.
#include "lattix/core/MacroParameter.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/routing/GlobalCableNode.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace value_hand_over_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;
using lattix::routing::GlobalRoutingManager;

constexpr int blockSize = 64;
constexpr int numBlocks = 400;

class RoutingHolder  : public nettest::TestNetworkHolder
{
public:
    explicit RoutingHolder (orvo::MainController* m) : nettest::TestNetworkHolder (true), mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

/** Renders blocks on the render thread under the watch while `send` runs on a thread of its
    own, then one more block after its last value.
*/
RealtimeCounts renderWhileSending (RenderThread& thread, lattix::DspNetwork& n, const std::function<void (int)>& send, int lastValueIndex)
{
    RealtimeCounts counts;
    juce::AudioBuffer<float> buffer (1, blockSize);
    std::atomic<bool> rendering { true };

    std::thread sender ([&]
    {
        for (int i = 0; rendering.load(); ++i)
        {
            send (i % 100);
            std::this_thread::yield();
        }
    });

    thread.run ([&]
    {
        buffer.clear();
        n.process (buffer, nullptr, 0);

        {
            RealtimeWatch watch;

            for (int i = 0; i < numBlocks; ++i)
            {
                buffer.clear();
                n.process (buffer, nullptr, 0);
            }

            counts = watch.getCounts();
        }
    });

    rendering = false;
    sender.join();

    std::thread last ([&] { send (lastValueIndex); });
    last.join();

    thread.run ([&] { buffer.clear(); n.process (buffer, nullptr, 0); });
    return counts;
}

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

} // namespace value_hand_over_guard

using namespace value_hand_over_guard;

// A script sends into a cable that drives a polyphonic gain while the audio thread renders.
TEST (LattixValueHandOverRealtime, CableValuesFromAnotherThreadNeitherAllocateNorWaitOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::testing::TestMainController mc;
    RoutingHolder holder (&mc);
    RenderThread thread;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { cableNode ("rx", "c"), nettest::makeLinearGain ("g") })));
    auto* rx = dynamic_cast<lattix::routing::GlobalCableNode*> (n->findNodeById ("rx"));
    auto* g = n->findNodeById ("g");
    ASSERT_NE (rx, nullptr);
    rx->addModulationConnection (0, g->getParameterFromName ("Gain"));
    auto* cable = rx->getCable();
    ASSERT_NE (cable, nullptr);

    n->setChannelCount (1);
    n->prepareToPlay (44100.0, blockSize);

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWhileSending (thread, *n, [cable] (int i) { cable->sendValue (nullptr, (double) i / 100.0); }, 50);

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_NEAR (nettest::linearGainOf (g), juce::Decibels::decibelsToGain (-50.0f), 1e-6f);
}

// The interface moves a macro that drives a clone count and a gain while the audio thread
// renders: the count applies on the interface thread, the gain on the audio thread.
TEST (LattixValueHandOverRealtime, AMacroWithACloneTargetNeitherAllocatesNorWaitsOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    nettest::TestNetworkHolder holder;
    RenderThread thread;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        nettest::makeLinearGain ("g"),
        makeNode ("container.clone", "cl", { makeNode ("container.chain", "c1"), makeNode ("container.chain", "c2"),
                                             makeNode ("container.chain", "c3"), makeNode ("container.chain", "c4") }) })));

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", "Macro");
    obj->setProperty ("MinValue", 0.0);
    obj->setProperty ("MaxValue", 100.0);
    auto* macro = dynamic_cast<lattix::NodeContainer::MacroParameter*> (n->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
    ASSERT_NE (macro, nullptr);

    for (auto [nodeId, parameterId] : { std::pair<const char*, const char*> { "g", "Gain" }, { "cl", "NumClones" } })
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        macro->getConnectionTree().addChild (c, -1, nullptr);
    }

    auto* g = n->findNodeById ("g");
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, blockSize);

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWhileSending (thread, *n, [macro] (int i) { macro->setValueAsync ((double) i); }, 50);

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_NEAR (nettest::linearGainOf (g), juce::Decibels::decibelsToGain (-50.0f), 1e-6f);
}
