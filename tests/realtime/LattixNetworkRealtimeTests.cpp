#include "lattix/core/MacroParameter.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedNode.h"
#include "tests/lattix/core/support/TestModulationNodes.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;

constexpr int numChannels = 2;
constexpr int maxBlockSize = 4096;
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

/** A network with every container type built so far, each holding gains, and a root macro
    "Volume" that drives one of them.
*/
struct GuardedNetwork
{
    GuardedNetwork()
    {
        auto root = makeNode ("container.chain", "net", {
            makeNode ("core.gain", "g0"),
            makeNode ("container.chain", "chain", { makeNode ("core.gain", "g1") }),
            makeNode ("container.soft_bypass", "soft", { makeNode ("core.gain", "g2") }),
            makeNode ("container.midichain", "midi", { makeNode ("core.gain", "g3") }),
            makeNode ("container.no_midi", "nomidi", { makeNode ("core.gain", "g4") }),
            makeNode ("container.modchain", "mod", { makeNode ("core.gain", "g5") }),
            makeNode ("container.offline", "offline", { makeNode ("core.gain", "g6") }) });

        // every further container holds one gain (or, for the routing ones, two)
        auto nodes = root.getChildWithName ("Nodes");
        int gainIndex = 7;

        for (auto path : { "split", "multi", "branch", "sidechain", "frame1_block", "frame2_block", "framex_block",
                           "fix8_block", "fix32_block", "fix256_block", "fix_blockx", "dynamic_blocksize", "repitch",
                           "oversample2x", "oversample", "clone" })
        {
            const juce::String p (path);
            const int numGains = (p == "split" || p == "multi") ? 2 : 1;
            juce::ValueTree container = makeNode ("container." + p, p);
            auto childNodes = container.getOrCreateChildWithName ("Nodes", nullptr);

            for (int i = 0; i < numGains; ++i)
                childNodes.addChild (makeNode ("core.gain", "g" + juce::String (gainIndex++)), -1, nullptr);

            // a frame container's chain, with a chain of its own inside: their nodes are run
            // (and metered) frame by frame as well
            if (p.startsWith ("frame"))
                childNodes.addChild (makeNode ("container.chain", p + "_chain", {
                                         makeNode ("core.gain", p + "_ng0"),
                                         makeNode ("container.chain", p + "_inner", { makeNode ("core.gain", p + "_ng1") }) }),
                                     -1, nullptr);

            nodes.addChild (container, -1, nullptr);
        }

        numGains = gainIndex;

        network = holder.getOrCreate (makeNetwork ("net", root));

        // the gains of the later containers stay near 0 dB: far below it, the oversampling
        // filters' snapping of tiny states to zero at block ends would differ per block size
        for (int i = 0; i < numGains; ++i)
            network->findNodeById ("g" + juce::String (i))->getParameterFromName ("Gain")->setValueSync (i < 7 ? -1.0 - i : -0.1 * (i % 3));

        // JUCE's polyphase IIR oversampling filter flushes tiny states at the end of every call,
        // which makes its quietest output depend on the block size; the FIR filter does not
        for (auto id : { "oversample2x", "oversample" })
            network->findNodeById (id)->getParameterFromName ("FilterType")->setValueSync (1.0);

        addModulationNodes();

        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "Volume");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 1.0);
        obj->setProperty ("DefaultValue", 0.9);
        macro = dynamic_cast<lattix::NodeContainer::MacroParameter*> (network->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
        network->findNodeById ("g1")->getParameterFromName ("Gain")->addConnectionFrom (macroSource());

        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, maxBlockSize);
    }

    /** A modulation source at the root's end driving "mg0", and an output list inside a frame
        container driving "mg1" and "mg2" (its targets come after it, so every block sees the
        same values).
    */
    void addModulationNodes()
    {
        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        auto* frame = dynamic_cast<lattix::NodeContainer*> (network->findNodeById ("frame2_block"));

        modSource = nettest::addNode<nettest::TestModSourceNode> (*network, *root, makeNode ("test.mod", "modsrc"));
        modSource->getParameterFromName ("Value")->setValueSync (0.95);
        multiOutput = nettest::addNode<nettest::TestMultiOutputNode> (*network, *frame, makeNode ("test.multi", "multi"));
        multiOutput->value = 0.49;
        multiOutput->setNodePropertyValue ("NumParameters", 2);

        // node objects behind their opaque wrappers: an audio one in the frame container, one
        // with data slots, and one whose modulation output (its own gain, each call) drives "mg3"
        auto addInterpreted = [&] (lattix::NodeBase* (*create) (lattix::DspNetwork*, juce::ValueTree), lattix::NodeContainer& parent, const char* id)
        {
            auto tree = makeNode ("test.object", id);
            auto* n = create (network, tree);
            network->nodes.add (n);
            parent.getNodeTree().addChild (tree, -1, nullptr);
            return n;
        };

        auto* interpreted = addInterpreted (&lattix::InterpretedNode::createNode<nettest::GainObject>, *frame, "interp");
        interpreted->getParameterFromName ("Gain")->setValueSync (0.9);
        addInterpreted (&lattix::InterpretedNode::createNode<nettest::DataObject>, *root, "idata")->getParameterFromName ("Gain")->setValueSync (0.95);
        auto* interpretedMod = addInterpreted (&lattix::InterpretedModNode::createNode<nettest::GainObject>, *root, "imod");
        interpretedMod->getParameterFromName ("Gain")->setValueSync (0.97);
        static_cast<nettest::GainObject*> (dynamic_cast<lattix::InterpretedModNode*> (interpretedMod)->getObjectPtr())->reportGainAlways = true;

        cable = lattix::InterpretedCableNode::createNode<nettest::CableObject> (network, makeNode ("test.object", "cable"), &nettest::CableObject::getOutput);
        network->nodes.add (cable);
        root->getNodeTree().addChild (cable->getValueTree(), -1, nullptr);
        cable->getParameterFromName ("Gain")->setValueSync (0.99);

        // stored linear decibel ranges: the modulation values below land on round targets
        for (auto id : { "mg0", "mg1", "mg2", "mg3", "mg4" })
        {
            auto tree = nettest::makeLinearGain (id);
            network->createFromValueTree (network->isPolyphonic(), tree, true);
            root->getNodeTree().addChild (tree, -1, nullptr);
        }

        modSource->addModulationConnection ({}, network->findNodeById ("mg0")->getParameterFromName ("Gain"));

        interpretedMod->addModulationConnection ({}, network->findNodeById ("mg3")->getParameterFromName ("Gain"));
        cable->addModulationConnection ({}, network->findNodeById ("mg4")->getParameterFromName ("Gain"));

        for (int i = 0; i < 2; ++i)
            multiOutput->addModulationConnection (i, network->findNodeById ("mg" + juce::String (i + 1))->getParameterFromName ("Gain"));
    }

    static juce::var macroSource()
    {
        juce::var v (new juce::DynamicObject());
        v.getDynamicObject()->setProperty ("ID", "net");
        v.getDynamicObject()->setProperty ("ParameterId", "Volume");
        return v;
    }

    /** Renders the whole input in blocks of one size into the buffer (sized here, before the
        first block, so that a watched render takes no memory for it).
    */
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        out.setSize (numChannels, totalLength, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, std::sin (0.01f * (float) i * (float) (c + 1)));

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            const int length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
            network->process (d);
        }
    }

    juce::AudioBuffer<float> render (int blockSize)
    {
        juce::AudioBuffer<float> out;
        render (out, blockSize);
        return out;
    }

    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
    lattix::NodeContainer::MacroParameter* macro = nullptr;
    nettest::TestModSourceNode* modSource = nullptr;
    nettest::TestMultiOutputNode* multiOutput = nullptr;
    lattix::NodeBase* cable = nullptr;
    int numGains = 0;
};

/** Renders on the render thread and counts what it did after its first block. */
RealtimeCounts renderWatched (RenderThread& thread, GuardedNetwork& rig, int blockSize, juce::AudioBuffer<float>& result,
                              const std::function<void (int)>& beforeBlock = {})
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        result.setSize (numChannels, totalLength, false, false, true);

        rig.render (result, blockSize, [&] (int blockIndex)
        {
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            if (beforeBlock)
                beforeBlock (blockIndex);
        });

        if (watch != nullptr)
            counts = watch->getCounts();

        watch.reset();
    });

    return counts;
}
} // namespace

TEST (LattixNetworkRealtime, EveryBlockSizeGivesTheSameSamples)
{
    GuardedNetwork reference;
    const auto expected = reference.render (maxBlockSize);

    for (int blockSize : { 1, 2, 7, 64, 333, 512, 4096 })
    {
        GuardedNetwork rig;
        const auto out = rig.render (blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "block size " << blockSize << " sample " << i;
    }
}

TEST (LattixNetworkRealtime, ModulationNodesDriveTheirTargetsWhileRendering)
{
    GuardedNetwork rig;
    rig.render (64);

    auto gainOf = [&] (const char* id) { return rig.network->findNodeById (id)->getParameterFromName ("Gain")->getValue(); };
    EXPECT_NEAR (gainOf ("mg0"), -5.0, 1e-9);
    EXPECT_NEAR (gainOf ("mg1"), -51.0, 1e-9);
    EXPECT_NEAR (gainOf ("mg2"), -2.0, 1e-9);
    EXPECT_NEAR (gainOf ("mg3"), -3.0, 1e-6);
    EXPECT_NEAR (gainOf ("mg4"), -1.0, 1e-9);
}

TEST (LattixNetworkRealtime, ProcessingNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (int blockSize : { 1, 64, 512, 4096 })
    {
        GuardedNetwork rig;
        juce::AudioBuffer<float> out;
        RealtimeWatch::forgetCallSites();
        const auto counts = renderWatched (thread, rig, blockSize, out);
        EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString() << "\n"
                                       << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

TEST (LattixNetworkRealtime, MeteringSignalLevelsKeepsTheSamplesAndNeitherAllocatesNorWaits)
{
    GuardedNetwork reference;
    const auto expected = reference.render (maxBlockSize);
    RenderThread thread;

    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        GuardedNetwork rig;
        rig.network->setSignalDisplayEnabled (true);
        juce::AudioBuffer<float> out;

        if (RealtimeWatch::isAvailable())
        {
            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out);
            EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString() << "\n"
                                           << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
        else
        {
            out = rig.render (blockSize);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "block size " << blockSize << " sample " << i;

        // the levels were metered: the chain's children, the split's branches, the multi
        // container's children, the frame containers' children (one called through its frame
        // function) and the clone
        for (auto id : { "g0", "g7", "g8", "g9", "g10", "g13", "g14", "interp", "g15", "g24" })
            for (int side : { 0, 1 })
                EXPECT_GT (rig.network->findNodeById (id)->getPeakMeterValue (side, 0), 0.0f) << id << " side " << side << ", block size " << blockSize;

        // so are the nodes in chains inside frame containers, at every depth
        for (juce::String frame : { "frame1_block", "frame2_block", "framex_block" })
            for (auto id : { frame + "_chain", frame + "_ng0", frame + "_inner", frame + "_ng1" })
                for (int side : { 0, 1 })
                    for (int channel = 0; channel < (frame == "frame1_block" ? 1 : 2); ++channel)
                        EXPECT_GT (rig.network->findNodeById (id)->getPeakMeterValue (side, channel), 0.0f)
                            << id << " side " << side << " channel " << channel << ", block size " << blockSize;

        // a multi container's child has only its own channel, and one-channel frames have one,
        // so they meter nothing on a second one
        for (auto id : { "g9", "g10", "g13" })
            EXPECT_EQ (rig.network->findNodeById (id)->getPeakMeterValue (1, 1), 0.0f) << id << ", block size " << blockSize;

        // two-channel frames and the clone meter both channels
        for (auto id : { "g14", "g15", "g24" })
            EXPECT_GT (rig.network->findNodeById (id)->getPeakMeterValue (1, 1), 0.0f) << id << ", block size " << blockSize;
    }
}

TEST (LattixNetworkRealtime, ProfilingKeepsTheSamplesTimesTheNodesAndNeitherAllocatesNorWaits)
{
    GuardedNetwork reference;
    const auto expected = reference.render (maxBlockSize);
    RenderThread thread;

    for (int blockSize : { 1, 64, 512 })
    {
        GuardedNetwork rig;
        rig.network->setCpuProfilingEnabled (true);
        juce::AudioBuffer<float> out;

        if (RealtimeWatch::isAvailable())
        {
            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out);
            EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString() << "\n"
                                           << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
        else
        {
            out = rig.render (blockSize);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "block size " << blockSize << " sample " << i;

        // the root, a chain's child, a split's branch, a multi container's child and the clone
        // were timed with the block's rate and length
        for (auto id : { "net", "g0", "g7", "g9", "g24" })
        {
            const auto t = rig.network->findNodeById (id)->getProcessingTime();
            EXPECT_GT (t.sampleRate, 0.0) << id << ", block size " << blockSize;
            EXPECT_GT (t.blockSize, 0) << id << ", block size " << blockSize;
            EXPECT_GE (t.milliseconds, 0.0) << id << ", block size " << blockSize;
        }
    }
}

TEST (LattixNetworkRealtime, NothingIsTimedWhileProfilingIsOff)
{
    GuardedNetwork rig;
    rig.render (64);

    for (auto id : { "net", "g0", "g7", "g9", "g24" })
        EXPECT_EQ (rig.network->findNodeById (id)->getProcessingTime().blockSize, 0) << id;
}

TEST (LattixNetworkRealtime, LevelsStayUnmeteredWhileTheSignalDisplayIsOff)
{
    GuardedNetwork rig;
    rig.render (64);

    for (auto id : { "g0", "g7", "g9", "g10", "g13", "g14", "interp", "g15", "g24", "frame2_block_ng0", "framex_block_ng1" })
        for (int side : { 0, 1 })
            EXPECT_EQ (rig.network->findNodeById (id)->getPeakMeterValue (side, 0), 0.0f) << id << " side " << side;
}

TEST (LattixNetworkRealtime, HostAutomationSweepNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    GuardedNetwork rig;
    auto* direct = rig.network->findNodeById ("g3")->getParameterFromName ("Gain");
    auto* soft = rig.network->findNodeById ("soft");
    juce::Array<lattix::Parameter*> fixedParameters;

    for (auto id : { "branch", "dynamic_blocksize", "repitch", "oversample", "clone" })
        for (int i = 0; i < rig.network->findNodeById (id)->getNumParameters(); ++i)
            fixedParameters.add (rig.network->findNodeById (id)->getParameterFromIndex (i));

    juce::AudioBuffer<float> out;

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWatched (thread, rig, 64, out, [&] (int blockIndex)
    {
        rig.macro->setValueAsync ((double) (blockIndex % 100) / 100.0);

        // as the processor's attributes reach the root parameters from a host
        rig.network->getNetworkParameterHandler().setParameter (0, (float) (blockIndex % 10) / 10.0f);
        direct->setValueAsync (-0.1 * (double) (blockIndex % 50));

        // the containers' own parameters, swept through their ranges
        for (auto* p : fixedParameters)
        {
            auto range = p->getDynamicParameter()->getRange();
            p->setValueAsync (range.convertFrom0to1 ((double) (blockIndex % 10) / 9.0));
        }

        if (blockIndex % 40 == 0)
            soft->setBypassed (! soft->isBypassed());
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

TEST (LattixNetworkRealtime, EditingTheNetworkOnAnotherThreadNeitherAllocatesNorWaitsOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    GuardedNetwork rig;
    std::atomic<bool> rendering { true };
    std::atomic<int> edits { 0 };

    // the message thread's side: values, bypass, nodes added and removed, connections changed
    std::thread editor ([&]
    {
        auto* chain = dynamic_cast<lattix::NodeContainer*> (rig.network->findNodeById ("chain"));
        auto* g4 = rig.network->findNodeById ("g4")->getParameterFromName ("Gain");
        int i = 0;

        while (rendering.load())
        {
            g4->setValueSync (-0.5 * (i % 10));
            rig.network->findNodeById ("nomidi")->setNodeProperty ("Bypassed", (i % 3) == 0);

            // changes that re-prepare a container's children while audio runs
            rig.network->findNodeById ("fix_blockx")->setNodePropertyValue ("BlockSize", (i % 2) == 0 ? "32" : "128");
            rig.network->findNodeById ("frame2_block")->setBypassed ((i % 4) == 1);
            rig.network->findNodeById ("dynamic_blocksize")->getParameterFromName ("BlockSize")->setValueAsync ((double) (i % 8));
            rig.network->findNodeById ("oversample")->getParameterFromName ("Oversampling")->setValueAsync ((double) (i % 3));

            auto added = rig.network->createAndAdd ("core.gain", "", juce::var (chain->asNode()));

            if (auto* n = dynamic_cast<lattix::NodeBase*> (added.getObject()))
                n->setParent (juce::var(), -1);

            rig.network->findNodeById ("g2")->getParameterFromName ("Gain")->addConnectionFrom (GuardedNetwork::macroSource());
            rig.network->findNodeById ("g2")->getParameterFromName ("Gain")->addConnectionFrom (juce::var());
            // modulation connections and output counts changed while the sources send
            auto* mg0 = rig.network->findNodeById ("mg0")->getParameterFromName ("Gain");

            if ((i % 2) == 0)
                rig.modSource->getModulationTargetTree().removeAllChildren (nullptr);
            else
                rig.modSource->addModulationConnection ({}, mg0);

            rig.multiOutput->setNodePropertyValue ("NumParameters", 2 + (i % 2));

            rig.network->clear (false, true);
            ++i;
            edits = i;
        }
    });

    juce::AudioBuffer<float> out;
    RealtimeWatch::forgetCallSites();
    RealtimeCounts counts;

    // bounded by time, not by passes: on a loaded machine the editor's rounds come slowly
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    // render until the editor has gone round often enough to meet every block at some point
    for (int pass = 0; (pass < 5 || edits.load() < 50) && juce::Time::getMillisecondCounter() < deadline; ++pass)
        counts += renderWatched (thread, rig, 64, out);

    rendering = false;
    editor.join();

    EXPECT_GE (edits.load(), 50);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

TEST (LattixNetworkRealtime, EditingMeteredFrameChainsOnAnotherThreadNeitherAllocatesNorWaitsOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    GuardedNetwork rig;
    rig.network->setSignalDisplayEnabled (true);
    std::atomic<bool> rendering { true };
    std::atomic<int> edits { 0 };

    // the message thread's side: nodes added to and removed from the chains inside the frame
    // containers, nested chains bypassed, the signal display switched on and off
    std::thread editor ([&]
    {
        int i = 0;

        while (rendering.load())
        {
            for (auto id : { "frame1_block_inner", "frame2_block_chain", "framex_block_inner" })
            {
                auto* chain = rig.network->findNodeById (id);
                auto added = rig.network->createAndAdd ("core.gain", "", juce::var (chain));

                if (auto* n = dynamic_cast<lattix::NodeBase*> (added.getObject()); n != nullptr && (i % 2) == 0)
                    n->setParent (juce::var(), -1);
            }

            rig.network->findNodeById ("frame2_block_inner")->setBypassed ((i % 3) == 1);
            rig.network->setSignalDisplayEnabled ((i % 4) != 3);
            rig.network->clear (false, true);
            ++i;
            edits = i;
        }
    });

    juce::AudioBuffer<float> out;
    RealtimeWatch::forgetCallSites();
    RealtimeCounts counts;

    // bounded by time, not by passes: on a loaded machine the editor's rounds come slowly
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    for (int pass = 0; (pass < 5 || edits.load() < 50) && juce::Time::getMillisecondCounter() < deadline; ++pass)
        counts += renderWatched (thread, rig, (pass % 2) == 0 ? 64 : 7, out);

    rendering = false;
    editor.join();

    EXPECT_GE (edits.load(), 50);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

TEST (LattixNetworkRealtime, ChangingCloneCountsOnAnotherThreadNeitherAllocatesNorWaitsOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    GuardedNetwork rig;
    std::atomic<bool> rendering { true };
    std::atomic<int> edits { 0 };

    // the message thread's side: clones added and removed, their count and split mode set
    std::thread editor ([&]
    {
        auto* clone = rig.network->findNodeById ("clone");
        auto clones = clone->getValueTree().getChildWithName ("Nodes");
        auto* numClones = clone->getParameterFromName ("NumClones");
        auto* splitSignal = clone->getParameterFromName ("SplitSignal");
        int i = 0;

        while (rendering.load())
        {
            if (clones.getNumChildren() < 4)
            {
                lattix::DspNetwork::UsedIds usedIds;
                auto copy = clones.getChild (0).createCopy();
                rig.network->makeIdsUnique (copy, usedIds);
                clones.addChild (copy, -1, nullptr);
            }
            else
            {
                clones.removeChild (clones.getNumChildren() - 1, nullptr);
            }

            numClones->setValueSync ((double) (1 + i % 4));
            splitSignal->setValueSync ((double) (i % 3));
            rig.network->clear (false, true);
            ++i;
            edits = i;
        }
    });

    juce::AudioBuffer<float> out;
    RealtimeWatch::forgetCallSites();
    RealtimeCounts counts;

    // bounded by time, not by passes: on a loaded machine the editor's rounds come slowly
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    for (int pass = 0; (pass < 5 || edits.load() < 50) && juce::Time::getMillisecondCounter() < deadline; ++pass)
        counts += renderWatched (thread, rig, 64, out);

    rendering = false;
    editor.join();

    EXPECT_GE (edits.load(), 50);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

namespace
{
/** The guarded network with its root macro modulated from outside: its blocks are processed in
    chunks of 64 samples.
*/
void modulateTheMacroFromOutside (GuardedNetwork& rig)
{
    auto parameters = rig.network->getRootNode()->getValueTree().getChildWithName ("Parameters");
    parameters.getChildWithProperty ("ID", "Volume").setProperty ("ExternalModulation", "Gain", nullptr);
    rig.network->getValueTree().setProperty ("ModulationBlockSize", 64, nullptr);
}
} // namespace

TEST (LattixNetworkRealtime, ChunksOfTheModulationBlockSizeGiveTheSameSamplesAndNeitherAllocateNorWait)
{
    GuardedNetwork reference;
    const auto expected = reference.render (maxBlockSize);

    RenderThread thread;

    for (int blockSize : { 1, 63, 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);

        GuardedNetwork rig;
        modulateTheMacroFromOutside (rig);
        ASSERT_EQ (rig.network->getRootNode()->getCurrentSpecs().blockSize, 64);

        juce::AudioBuffer<float> out;
        RealtimeWatch::forgetCallSites();
        const auto counts = renderWatched (thread, rig, blockSize, out);

        if (RealtimeWatch::isAvailable())
        {
            EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "sample " << i;
    }
}
