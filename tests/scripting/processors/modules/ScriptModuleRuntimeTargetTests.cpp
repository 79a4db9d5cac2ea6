/*
 * Checks that nodes inside a script effect's network get their runtime sources (a global cable,
 * the pitch chain of the generator around the effect) through the module and lose them again.
 * Three probe node types record what they are handed, and a factory makes them available to
 * scripts under "probe". A test adds an effect, compiles a script that creates a probe, takes the
 * probe object out of its interpreted node and compares its record with the source's own count.
 * The last test repeats the reconnection while one thread processes the network and another
 * changes its nodes.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeFactory.h"
#include "engine/modules/synths/SineSynth.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;
using Manager = lattix::routing::GlobalRoutingManager;

/** A node object that reads the cable "/mod" through the runtime-target hook. */
struct CableReader  : public Manager::Cable::RuntimeReceiver
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                { return "reads a cable"; }

    // Hashes the same "/mod" that readerScript and getCable() name. The three strings must stay
    // equal, or the test would watch one cable while the node asks for another.
    int getRuntimeHash() const override                 { return juce::String ("/mod").hashCode(); }
    void receiveValue (double v) override               { last = v; }

    void prepare (lattix::PrepareSpecs)                 {}
    void reset()                                        {}
    void process (lattix::BlockData&)                   {}
    void processMonoFrame (float&)                      {}
    void processStereoFrame (float&, float&)            {}
    void handleOrvoEvent (OrvoEvent&)                   {}
    bool handleModulation (double&)                     { return false; }
    void createParameters (lattix::parameter::data::List&) {}

    // Starts at -1, which the test never sends (it sends 0.4 and 0.6), so a 0.4 read here proves a
    // delivery. Atomic, so a value may arrive on one thread and be read on another.
    std::atomic<double> last { -1.0 };
};

/** A node object that takes the pitch chain's record (its type and hash) and connects to it,
    as a node reading the pitch modulation does.
*/
struct PitchReader
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                { return "reads the pitch chain"; }

    void connectToRuntimeTarget (bool add, const runtime_target::connection& c)
    {
        // The filter applies to connects and disconnects alike: a source whose type or hash
        // differs is ignored, so held can only point to a source that passed this line.
        if (c.getType() != ModulatorChain::RuntimeTargetSource::modulationSourceType || c.getRuntimeHash() != 90001)
            return;

        // held changes only after the source's own function returned true, so both sides agree.
        // One source is held at a time: an add while another is held does nothing, which means a
        // move has to disconnect the old chain before it offers the new one. A remove for a source
        // other than the held one is ignored.
        if (add && held == nullptr && c.connectFunction (c.source, nullptr))
            held = c.source;
        else if (! add && held == c.source && c.disconnectFunction (c.source, nullptr))
            held = nullptr;
    }

    void prepare (lattix::PrepareSpecs)                 {}
    void reset()                                        {}
    void process (lattix::BlockData&)                   {}
    void processMonoFrame (float&)                      {}
    void processStereoFrame (float&, float&)            {}
    void handleOrvoEvent (OrvoEvent&)                   {}
    bool handleModulation (double&)                     { return false; }
    void createParameters (lattix::parameter::data::List&) {}

    // Null while nothing is connected. The pointer is borrowed from the connection, not owned.
    runtime_target::source_base* held = nullptr;
};

/** A node object that keeps, in plain memory its audio reads, how many runtime sources it
    holds: the nodes that rewrite source tables or signal pointers when they connect do so.
*/
struct SourceCounter
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static juce::String getDescription()                { return "counts its sources"; }

    // A plain read-modify-write without a lock: two calls at once could lose a count, and a call
    // during process() would race with the read there. The type relies on its callers to exclude
    // both, which is what the concurrency test puts under load.
    void connectToRuntimeTarget (bool add, const runtime_target::connection&)   { numSources += add ? 1 : -1; }

    void prepare (lattix::PrepareSpecs)                 {}
    void reset()                                        {}
    void process (lattix::BlockData&)                   { seen = numSources; }
    void processMonoFrame (float&)                      {}
    void processStereoFrame (float&, float&)            {}
    void handleOrvoEvent (OrvoEvent&)                   {}
    bool handleModulation (double&)                     { return false; }
    void createParameters (lattix::parameter::data::List&) {}

    int numSources = 0;
    int seen = 0;
};

// The factory's id and an item's name form the path by which a node is created: "probe" and
// "pitch_reader" give "probe.pitch_reader", as the scripts and network->create() below write it.
struct ProbeFactory  : public lattix::NodeFactory
{
    explicit ProbeFactory (lattix::DspNetwork* n) : NodeFactory (n)
    {
        addMonoItem ({ [] (lattix::DspNetwork* network, juce::ValueTree d) { return lattix::InterpretedNode::createNode<CableReader> (network, d); },
                       "cable_reader" });
        addMonoItem ({ [] (lattix::DspNetwork* network, juce::ValueTree d) { return lattix::InterpretedNode::createNode<PitchReader> (network, d); },
                       "pitch_reader" });
        addMonoItem ({ [] (lattix::DspNetwork* network, juce::ValueTree d) { return lattix::InterpretedNode::createNode<SourceCounter> (network, d); },
                       "source_counter" });
    }

    juce::Identifier getId() const override             { return "probe"; }

    static lattix::NodeFactory* create (lattix::DspNetwork* n)     { return new ProbeFactory (n); }
};

// The get() check keeps a further compile from adding "r" a second time if the network still holds
// it.
constexpr const char* readerScript = R"(
    const var rm = Engine.getGlobalRoutingManager();
    const var c = rm.getCable("/mod");
    const var n = Engine.createDspNetwork("dsp");
    if (n.get("r") == undefined)
        n.createAndAdd("probe.cable_reader", "r", n);
)";

struct ScriptModuleRuntimeTargets  : public ::testing::Test,
                                     public ScriptModuleInstrument
{
    // Has to run before a test compiles its script, because onInit already creates the probe nodes
    // by their path. The instrument, a base of the fixture, exists by then.
    ScriptModuleRuntimeTargets()    { lattix::DspNetwork::addLibraryFactory (&ProbeFactory::create); }

    // Returns null if "/mod" is not a cable. The raw pointer stays usable because the slot member
    // keeps a reference: the test still asks the cable for its receivers after the module whose
    // script used it has gone.
    Manager::Cable* getCable()
    {
        auto manager = Manager::getOrCreate (&instrument);
        slot = manager->getSlotBase ("/mod", Manager::SlotType::Cable);
        return dynamic_cast<Manager::Cable*> (slot.get());
    }

    Manager::SlotBase::Ptr slot;
};
}

// A node whose object takes runtime sources asks the script module for them when it is made:
// the cable's values reach it, and once the node is deleted, or the module goes, the cable
// no longer knows it.
TEST_F (ScriptModuleRuntimeTargets, ANodeReadingACableFindsItThroughTheModuleAndLetsGoWhenDeleted)
{
    // Both rounds use the same instrument and cable. The first ends with no receiver and the
    // second expects exactly one, so a reader left over from the first round would show as 2.
    for (bool deleteTheModule : { false, true })
    {
        SCOPED_TRACE (deleteTheModule ? "the module goes" : "the node goes");

        auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", deleteTheModule ? "fx2" : "fx1");
        ASSERT_NE (fx, nullptr);
        setCallback (*fx, JavascriptMasterEffect::onInit, readerScript);
        ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

        auto* network = fx->getActiveNetwork();
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("r");
        ASSERT_NE (node, nullptr);
        auto* interpreted = dynamic_cast<lattix::InterpretedNode*> (node);
        ASSERT_NE (interpreted, nullptr);
        // The static_cast checks nothing. It is right only because readerScript made "r" from
        // "probe.cable_reader".
        auto* reader = static_cast<CableReader*> (interpreted->getObjectPtr());

        auto* cable = getCable();
        ASSERT_NE (cable, nullptr);
        EXPECT_TRUE (reader->isConnected());
        EXPECT_EQ (cable->getRuntimeTarget()->getNumReceivers(), 1);

        cable->sendValue (nullptr, 0.4);
        EXPECT_DOUBLE_EQ (reader->last.load(), 0.4);

        if (deleteTheModule)
        {
            // Without a second argument the removal deletes the module, unlike remove (fx, false)
            // in the test of the moved effect. From here on fx, network, node and reader are
            // dangling, and only the cable may be used.
            getChain (Place::effectChain)->getHandler()->remove (fx);
        }
        else
        {
            network->clear (true, true);
            EXPECT_EQ (network->findNodeById ("r"), nullptr);
        }

        // The reader is gone, so its last value can't be read any more. The count of 0 shows that
        // the cable forgot it, and the value sent afterwards would reach freed memory if it had
        // not.
        EXPECT_EQ (cable->getRuntimeTarget()->getNumReceivers(), 0);
        cable->sendValue (nullptr, 0.6);
    }
}

// A script effect's network is offered the pitch chain of the sound generator it sits in: a node
// that takes it keeps the chain connected until the node goes.
TEST_F (ScriptModuleRuntimeTargets, ANodeOfAnEffectsNetworkConnectsToItsGeneratorsPitchChain)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "pitchfx");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptMasterEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        if (n.get("p") == undefined)
            n.createAndAdd("probe.pitch_reader", "p", n);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* interpreted = dynamic_cast<lattix::InterpretedNode*> (fx->getActiveNetwork()->findNodeById ("p"));
    ASSERT_NE (interpreted, nullptr);
    auto* reader = static_cast<PitchReader*> (interpreted->getObjectPtr());
    auto& pitchSource = sine->getPitchChain()->getRuntimeTargetSource();

    // Looks at the link from both ends: the node holds this very source, and the source counts one
    // connection. Either could be right while the other is not.
    EXPECT_EQ (reader->held, &pitchSource);
    EXPECT_EQ (pitchSource.getNumConnections(), 1);

    // The reader goes with its node, so only the source is asked afterwards.
    fx->getActiveNetwork()->clear (true, true);
    EXPECT_EQ (pitchSource.getNumConnections(), 0);
}

// A script effect moved into another sound generator's effect chain gives its nodes that
// generator's pitch chain: the old chain lets the node go, the new one has it.
TEST_F (ScriptModuleRuntimeTargets, AnEffectMovedToAnotherGeneratorGivesItsNodesThatGeneratorsPitchChain)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "movedfx");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptMasterEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        if (n.get("p") == undefined)
            n.createAndAdd("probe.pitch_reader", "p", n);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* interpreted = dynamic_cast<lattix::InterpretedNode*> (fx->getActiveNetwork()->findNodeById ("p"));
    ASSERT_NE (interpreted, nullptr);
    auto* reader = static_cast<PitchReader*> (interpreted->getObjectPtr());
    auto& oldSource = sine->getPitchChain()->getRuntimeTargetSource();
    // The starting point of the move. The reader is kept across it, which works because the module
    // is neither deleted nor compiled again in between.
    ASSERT_EQ (reader->held, &oldSource);

    auto* other = new SineSynth (&instrument, "Other", 8);
    instrument.getMainSynthChain()->getHandler()->add (other, nullptr);
    auto& newSource = other->getPitchChain()->getRuntimeTargetSource();

    // false takes the effect out of the chain without deleting it, so the same object can be added
    // to the other generator in the next step.
    getChain (Place::effectChain)->getHandler()->remove (fx, false);
    other->getEffectChain()->getHandler()->add (fx, nullptr);

    // Also proves the order of the move: PitchReader refuses a new source while it holds one, so
    // it can only have the new chain if the old one was disconnected first.
    EXPECT_EQ (reader->held, &newSource);
    EXPECT_EQ (oldSource.getNumConnections(), 0);
    EXPECT_EQ (newSource.getNumConnections(), 1);

    fx->getActiveNetwork()->clear (true, true);
    EXPECT_EQ (newSource.getNumConnections(), 0);
}

// compileAllScripts reconnects a script effect's network on the message thread while the audio
// processes it and the script thread adds and removes nodes: the walk over the node list and
// the nodes' rewrites of what their audio reads must exclude both (the audio skips a block).
TEST_F (ScriptModuleRuntimeTargets, ANetworkReconnectedWhileItRunsAndItsNodesChangeStaysConsistentConcurrency)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "reconnected");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, JavascriptMasterEffect::onInit, R"(
        const var n = Engine.createDspNetwork("dsp");
        if (n.get("s") == undefined)
            n.createAndAdd("probe.source_counter", "s", n);
    )");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr);
    auto* interpreted = dynamic_cast<lattix::InterpretedNode*> (network->findNodeById ("s"));
    ASSERT_NE (interpreted, nullptr);
    auto* counter = static_cast<SourceCounter*> (interpreted->getObjectPtr());
    // How many sources a network offers is not this test's subject, so the count is taken as found
    // and compared at the end. It has to be above 0, or the reconnects below would not touch the
    // counter at all.
    const auto connectedSources = counter->numSources;
    ASSERT_GT (connectedSources, 0);

    constexpr int blockSize = 64;
    // Channel count and block size are set before the threads start and match the buffer the audio
    // thread hands over, 2 channels of 64 samples.
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, blockSize);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        while (! stop.load())
        {
            buffer.clear();
            network->process (buffer, nullptr, 0);
        }
    });

    std::thread scriptThread ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Four ids, extra0 to extra3, are used in turn, so the node list keeps growing and
            // shrinking under the reconnecting walk. Unlike the script's createAndAdd(), create()
            // is given no parent here, and removeNodeIfUnused() can take the node away again.
            const auto id = "extra" + juce::String (i % 4);
            network->create ("probe.source_counter", id);
            network->removeNodeIfUnused (id);
        }
    });

    auto* holder = dynamic_cast<RuntimeTargetHolder*> (fx);
    ASSERT_NE (holder, nullptr);

    for (int i = 0; i < 200; ++i)
    {
        // Each round is neutral: with k sources the counter drops by k and rises by k. A lost or
        // doubled step in one of the 200 rounds stays in the sum and shows in the final
        // comparison.
        holder->disconnectAllRuntimeTargets (fx);
        holder->connectAllRuntimeTargets (fx);
    }

    // The flag has to be set before the joins, or the two loops would not end. The counter is read
    // only after both joins, when no other thread can touch it.
    stop = true;
    audio.join();
    scriptThread.join();

    EXPECT_EQ (counter->numSources, connectedSources);
}

} // namespace orvo
