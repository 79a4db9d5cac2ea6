// The node library's node types under the real-time watch: each type in a network, in a chain
// and in a frame container, rendered at every block size and with every parameter swept.
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "lattix/nodes/dynamics/DynamicsFactory.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/nodes/fx/FxFactory.h"
#include "lattix/nodes/jdsp/JdspFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace node_library_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;

// Both networks in these tests are built for two channels, the width that the frame2 container
// works in.
constexpr int numChannels = 2;
constexpr int maxBlockSize = 4096;
// Three of the largest blocks make 12288 samples. That leaves two watched blocks even at size
// 4096, because the watch starts only before the second block.
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

// The order matters: a filter's place in this list sets its index and so its frequency, Q, gain
// and mode. There are nine ids, a multiple of three, so both copies of a filter get the same mode.
const char* const filterIds[] = { "ladder", "linkwitzriley", "moog", "allpass", "ring_mod", "one_pole", "svf_eq", "svf", "biquad" };

/** Every filter node, the up-down compressor, the JUCE processor nodes (chorus included), the reverb and the
    fixed delay twice: in the root chain and in a two-channel frame container, the filters and
    the compressor with settings away from their defaults. A polyphonic network makes the
    256-voice filter nodes; the types without per-voice state (the compressors, the chorus and
    the reverb) only refuse to be prepared there, so it leaves them out.
*/
struct NodeLibraryNetwork
{
    // Builds the containers first, then creates the nodes and sets their values, and prepares the
    // network last, so that prepareToPlay meets the complete set.
    explicit NodeLibraryNetwork (bool polyphonic)
        : holder (polyphonic)
    {
        // The frame container is in the root chain before any node is appended, so the nodes added
        // to the root later come after it.
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.frame2_block", "frame") })));

        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        auto* frame = dynamic_cast<lattix::NodeContainer*> (network->findNodeById ("frame"));
        // The factory is called directly, so the constructor itself has to add each new node to
        // the network and its tree to a container.
        lattix::filters::Factory factory (network);
        // Runs on through all three loops, which keeps the node ids unique: the filters take 0 to
        // 17. A monophonic network goes on with updown18, updown19 and j20 to j29, while a
        // polyphonic one goes from the filters straight to j18 to j21.
        int index = 0;

        for (auto* parent : { root, frame })
        {
            for (auto id : filterIds)
            {
                const auto nodeId = juce::String (id) + juce::String (index);
                auto tree = makeNode (juce::String ("filters.") + id, nodeId);
                auto* n = factory.createNode (tree, polyphonic);
                // The node is in the network's list before its tree joins the parent, so it can
                // already be found there when the parent's tree changes.
                network->nodes.add (n);
                parent->getNodeTree().addChild (tree, -1, nullptr);

                // The settings follow from the index. The svf_eq in the root chain has index 6:
                // 1200 Hz, Q 0.8, gain -1 and mode 0. Its copy in the frame container has index
                // 15: 2550 Hz, Q 0.7, gain 0 and mode 0. Over all 18 filters the frequency runs
                // from 300 to 2850 Hz.
                n->getParameterFromName ("Frequency")->setValueSync (300.0 + 150.0 * index);
                n->getParameterFromName ("Q")->setValueSync (0.7 + 0.1 * (index % 5));
                n->getParameterFromName ("Gain")->setValueSync (-3.0 + (index % 4));
                n->getParameterFromName ("Mode")->setValueSync ((double) (index % 3));
                nodes.add (n);
                ++index;
            }
        }

        // the up-down compressor, in the chain and in the frame container
        lattix::dynamics::Factory dynamicsFactory (network);

        for (auto* parent : { root, frame })
        {
            // Leaves the loop on its first pass, before the index is advanced, so a polyphonic
            // network gets no compressor in either container.
            if (polyphonic)
                break;

            const auto nodeId = "updown" + juce::String (index++);
            auto tree = makeNode ("dynamics.updown_comp", nodeId);
            auto* n = dynamicsFactory.createNode (tree, polyphonic);
            network->nodes.add (n);
            parent->getNodeTree().addChild (tree, -1, nullptr);

            n->getParameterFromName ("LowThreshold")->setValueSync (-30.0);
            n->getParameterFromName ("LowRatio")->setValueSync (2.0);
            n->getParameterFromName ("HighThreshold")->setValueSync (-12.0);
            n->getParameterFromName ("HighRatio")->setValueSync (4.0);
            n->getParameterFromName ("Attack")->setValueSync (5.0);
            nodes.add (n);
        }

        // the nodes around JUCE's processors, and the fixed delay
        lattix::jdsp::Factory jdspFactory (network);
        lattix::fx::Factory fxFactory (network);
        lattix::core::LibraryFactory coreFactory (network);

        for (auto* parent : { root, frame })
        {
            // The first pair spells out its type so that the plain braces after it become the same
            // pair, with each factory pointer converted to the base class. These nodes keep their
            // default parameter values.
            for (auto [factory, path] : { std::pair<lattix::NodeFactory*, const char*> { &jdspFactory, "jdsp.jcompressor" },
                                          { &jdspFactory, "jdsp.jlinkwitzriley" }, { &jdspFactory, "jdsp.jchorus" },
                                          { &fxFactory, "fx.reverb" },
                                          { &coreFactory, "core.fix_delay" } })
            {
                // Of the five types, only these two are created in a polyphonic network. The skip
                // comes before the index is advanced, so the ids have no gaps.
                if (polyphonic && juce::String (path) != "jdsp.jlinkwitzriley" && juce::String (path) != "core.fix_delay")
                    continue;

                auto tree = makeNode (path, "j" + juce::String (index++));
                auto* n = factory->createNode (tree, polyphonic);
                network->nodes.add (n);
                parent->getNodeTree().addChild (tree, -1, nullptr);
                nodes.add (n);
            }
        }

        // Prepared once for the largest block. The render loop may then pass any length up to
        // 4096, but no longer one.
        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, maxBlockSize);
    }

    // Writes the test signal into the buffer and has the network process it in place, so the
    // buffer holds the output afterwards. The filters and delays keep their state between calls,
    // so a second render on the same rig would not start from the same point.
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        out.setSize (numChannels, totalLength, false, false, true);

        // At 44100 Hz the first sine is about 91 Hz on the left and twice that on the right, so
        // the channels differ. The second is about 2176 Hz on both. The sum stays within 0.8.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, 0.5f * std::sin (0.013f * (float) i * (float) (c + 1)) + 0.3f * std::sin (0.31f * (float) i));

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block is shorter when the size does not divide the total: 333 gives 36 full
            // blocks and one of 300 samples.
            const int length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
            network->process (d);
        }
    }

    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
    // Plain pointers that this array does not delete. They are for setting and sweeping parameters
    // while the rig lives.
    juce::Array<lattix::NodeBase*> nodes;
};

// Renders on the given thread and returns what the watch counted from the second block on. The
// first block runs unwatched, so one-time work there is not counted. The counts are read as soon
// as run returns, so this relies on run waiting for the job to end.
RealtimeCounts renderWatched (RenderThread& thread, NodeLibraryNetwork& rig, int blockSize, juce::AudioBuffer<float>& out,
                              const std::function<void (int)>& beforeBlock = {})
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        rig.render (out, blockSize, [&] (int blockIndex)
        {
            // The watch starts before the callback is called, so parameter changes made ahead of
            // the second block are counted as well as its processing.
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            if (beforeBlock)
                beforeBlock (blockIndex);
        });

        // The watch exists only if there was a second block. With a single block the counts would
        // stay as constructed.
        if (watch != nullptr)
            counts = watch->getCounts();
    });

    return counts;
}

TEST (LattixNodeLibraryRealtime, EveryBlockSizeGivesTheSameSamples)
{
    for (bool poly : { false, true })
    {
        // One rig rendered in three blocks of 4096 gives the samples that the smaller sizes are
        // compared with.
        NodeLibraryNetwork reference (poly);
        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);

        // the filters are at work: the output is no longer the input
        float largestChange = 0.0f;

        // Recomputes the left channel's input with the formula from render, as the buffer was
        // overwritten. The two formulas must stay alike, or the difference would no longer measure
        // the nodes' work.
        for (int i = 0; i < totalLength; ++i)
            largestChange = juce::jmax (largestChange, std::abs (expected.getSample (0, i)
                                                                 - (0.5f * std::sin (0.013f * (float) i) + 0.3f * std::sin (0.31f * (float) i))));

        EXPECT_GT (largestChange, 0.1f);

        // 7 and 333 do not divide the total length, so those runs also end on a short block.
        for (int blockSize : { 1, 2, 7, 64, 333, 512 })
        {
            // A fresh rig for each size, so that every run starts from the same state as the
            // reference did.
            NodeLibraryNetwork rig (poly);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            // The assertion ends the test at the first sample that differs, which keeps one
            // mismatch from being reported thousands of times.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-6f)
                        << (poly ? "poly" : "mono") << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (LattixNodeLibraryRealtime, ProcessingWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (bool poly : { false, true })
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            NodeLibraryNetwork rig (poly);

            // the setters' notifications reach a bound filter data object
            for (auto* n : rig.nodes)
                if (auto* filterNode = dynamic_cast<lattix::InterpretedNode*> (n); filterNode != nullptr && filterNode->getDataSlot (kurn::ExternalData::DataType::FilterCoefficients, 0) != nullptr)
                {
                    ASSERT_NE (filterNode->getDataSlot (kurn::ExternalData::DataType::FilterCoefficients, 0)->getFilterData (0), nullptr);
                }

            juce::AudioBuffer<float> out;

            // Cleared for each round, so that a failure message lists the call sites of its own
            // round.
            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out, [&] (int blockIndex)
            {
                // With one-sample blocks there are 12288 calls, so only every 37th sweeps, 333 in
                // all. As 37 and 10 share no factor, the sweep still passes through all ten
                // positions.
                if (blockSize == 1 && blockIndex % 37 != 0)
                    return;

                for (auto* n : rig.nodes)
                {
                    for (int i = 0; i < n->getNumParameters(); ++i)
                    {
                        auto* p = n->getParameterFromIndex (i);
                        const auto range = p->getDynamicParameter()->getRange();
                        // The position moves through ten steps, and dividing by 9 reaches both
                        // ends of the range. Parameter 3 before block 12 gives 15 % 10 = 5, so 5/9
                        // of the way. Neighbouring parameters are one step apart. At block size
                        // 4096 there are only three blocks, so each parameter takes just three
                        // positions.
                        p->setValueAsync (range.convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                    }
                }
            });

            EXPECT_TRUE (counts.isClean()) << (poly ? "poly" : "mono") << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

//==============================================================================
/** The convolution node in a chain of its own, with an impulse in its audio file slot: it
    can't run in frames, and without an impulse it would silence the nodes after it. Prepared
    for the block size it renders: its partitions follow the prepared size.
*/
struct ConvolutionNetwork
{
    // The block size given here must also be the one passed to render.
    explicit ConvolutionNetwork (int blockSize)
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        lattix::filters::Factory factory (network);

        auto tree = makeNode ("filters.convolution", "conv");
        node = factory.createNode (tree, false);
        network->nodes.add (node);
        root->getNodeTree().addChild (tree, -1, nullptr);

        juce::AudioBuffer<float> impulse (2, 3000);
        // The fixed seed gives the same impulse in every run.
        juce::Random r (4);

        // Noise of at most 0.05 that decays to about a 400th of that by the end. One generator
        // runs on through both channels, so they get different noise. The 3000 samples span many
        // blocks of 2 or 64 but fit inside one of 4096.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < impulse.getNumSamples(); ++i)
                impulse.setSample (c, i, 0.05f * (2.0f * r.nextFloat() - 1.0f) * std::exp (-0.002f * (float) i));

        auto* slot = dynamic_cast<lattix::InterpretedNode*> (node)->getDataSlot (kurn::ExternalData::DataType::AudioFile, 0);
        slot->getAudioFile (0)->loadBuffer (impulse, sampleRate, {});

        // the background thread is started off the audio thread; switching it later starts nothing
        node->getParameterFromName ("Multithread")->setValueSync (1.0);

        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, blockSize);
        // Called after prepareToPlay, when the sample rate and block size have been given to the
        // network.
        slot->updateData();
    }

    // The callback has no default and is called without a check, so an empty function would throw
    // here.
    void render (int blockSize, const std::function<void (int)>& beforeBlock)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, 0.5f * std::sin (0.013f * (float) i * (float) (c + 1)));

        float* pointers[numChannels];

        for (int pos = 0, blockIndex = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            beforeBlock (blockIndex);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, juce::jmin (blockSize, totalLength - pos), 0, numChannels };
            network->process (d);
        }
    }

    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
    lattix::NodeBase* node = nullptr;
    // Sized along with the rig, so rendering on the watched thread needs no new buffer.
    juce::AudioBuffer<float> out { numChannels, totalLength };
};

TEST (LattixNodeLibraryRealtime, TheConvolutionNodeWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (int blockSize : { 2, 64, 4096 })
    {
        ConvolutionNetwork rig (blockSize);
        RealtimeCounts counts;

        RealtimeWatch::forgetCallSites();
        thread.run ([&]
        {
            std::unique_ptr<RealtimeWatch> watch;

            const std::function<void (int)> sweep = [&] (int blockIndex)
            {
                // This must stay ahead of the early return below. At block size 2, block 1 is not
                // a multiple of 37, so the watch would otherwise never start.
                if (blockIndex == 1)
                    watch = std::make_unique<RealtimeWatch>();

                if (blockSize == 2 && blockIndex % 37 != 0)
                    return;

                for (int i = 0; i < rig.node->getNumParameters(); ++i)
                {
                    auto* p = rig.node->getParameterFromIndex (i);

                    // switching the thread wakes it, which takes the thread event's mutex: that
                    // switch is swept in the first block only, before the watch
                    if (p->getId() == "Multithread" && blockIndex > 0)
                        continue;

                    const auto range = p->getDynamicParameter()->getRange();
                    p->setValueAsync (range.convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                }
            };

            rig.render (blockSize, sweep);

            if (watch != nullptr)
                counts = watch->getCounts();
        });

        // Makes sure the convolution produced sound: a node without its impulse would give
        // silence, and clean counts would then say little.
        EXPECT_GT (rig.out.getMagnitude (0, totalLength), 0.0f) << blockSize;
        EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString()
                                       << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

} // namespace node_library_guard
