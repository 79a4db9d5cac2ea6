// The prebuilt template graphs under the real-time watch: every template in the root chain of
// a mono and of a polyphonic network, rendered at every block size, with every template
// parameter swept by host-style values while the audio runs.
#include "lattix/core/NodeContainer.h"
#include "lattix/core/Parameter.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/templates/TemplateNodeFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace template_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;

// The input fill and the block pointers in render and the channel count in the constructor share
// this number, so the buffer and the network agree on their channels.
constexpr int numChannels = 2;
constexpr int maxBlockSize = 4096;
// 12288 samples make three blocks even at the largest size. renderWatched starts counting at block
// index 1, so two blocks are still watched there.
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

// The list is asked for afresh on each call, and the constructor and the first test both derive
// the node ids from it, so they cover the same templates.
juce::StringArray getTemplateIds()
{
    juce::StringArray ids;

    // Keeps what follows the first dot of a module path. The constructor puts "template." back in
    // front when it makes the node.
    for (auto path : lattix::TemplateNodeFactory (nullptr).getModuleList())
        ids.add (path.fromFirstOccurrenceOf (".", false, false));

    return ids;
}

/** Every template once in the root chain, in the factory's order. */
struct TemplateNetwork
{
    // The tree is completed before the network is created from it, and parameters are gathered
    // after that, since they belong to the built nodes. Preparing comes last, once the channel
    // count is set.
    explicit TemplateNetwork (bool polyphonic)
        : holder (polyphonic)
    {
        lattix::NodeLibrary::registerFactories();

        auto root = makeNode ("container.chain", "net");
        juce::ValueTree nodes ("Nodes");

        for (auto id : getTemplateIds())
            nodes.addChild (makeNode ("template." + id, "t_" + id), -1, nullptr);

        root.addChild (nodes, -1, nullptr);
        network = holder.getOrCreate (makeNetwork ("net", root));

        // Gathering the pointers here spares the sweep from looking up nodes by id on the render
        // thread.
        for (auto id : getTemplateIds())
            for (int i = 0; i < network->findNodeById ("t_" + id)->getNumParameters(); ++i)
                parameters.add (network->findNodeById ("t_" + id)->getParameterFromIndex (i));

        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, maxBlockSize);
    }

    // blockSize must lie between 1 and maxBlockSize: the network is prepared for no more, and a
    // step of zero would never end the loop. An empty beforeBlock is skipped.
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        out.setSize (numChannels, totalLength, false, false, true);

        // The same sine goes into every render, so runs can be compared sample by sample. Channel
        // 1 runs at twice the frequency of channel 0, which makes the channels distinguishable.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, 0.3f * std::sin (0.01f * (float) i * (float) (c + 1)));

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block may be short: at 333, 36 full blocks cover 11988 samples and 300
            // remain.
            const int length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            // The pointers lead straight into out, so the input there is replaced by the network's
            // output.
            lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
            network->process (d);
        }
    }

    nettest::TestNetworkHolder holder;
    // Obtained from the holder, which is declared first and therefore destroyed after the raw
    // pointers below it.
    lattix::DspNetwork* network = nullptr;
    juce::Array<lattix::Parameter*> parameters;
};

// Renders on the given thread and returns what was counted from the second block on. The job
// captures locals by reference, so it relies on run returning only when the job is done.
RealtimeCounts renderWatched (RenderThread& thread, TemplateNetwork& rig, int blockSize, juce::AudioBuffer<float>& out,
                              const std::function<void (int)>& beforeBlock = {})
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        rig.render (out, blockSize, [&] (int blockIndex)
        {
            // Block 0 passes uncounted, so first-time work stays out. The watch starts ahead of
            // the caller's hook, so parameter changes from block 1 on are counted too.
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            if (beforeBlock)
                beforeBlock (blockIndex);
        });

        // The counts are read before the watch is destroyed. It is null if the render had just one
        // block.
        if (watch != nullptr)
            counts = watch->getCounts();

        watch.reset();
    });

    return counts;
}

TEST (LattixTemplateRealtime, EveryTemplateIsBuiltAndEveryBlockSizeGivesTheSameSamples)
{
    for (bool poly : { false, true })
    {
        TemplateNetwork reference (poly);

        for (auto id : getTemplateIds())
            ASSERT_NE (reference.network->findNodeById ("t_" + id), nullptr) << id;

        ASSERT_EQ (reference.network->getErrorHandler().getNumEntries(), 0);

        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);
        // Silent output would match at every block size, so the reference has to carry a signal
        // for the comparison to mean something.
        EXPECT_GT (expected.getMagnitude (0, 0, totalLength), 0.01f);

        // A new network per size starts from the same state as the reference. Sizes 7 and 333 also
        // end in a short block.
        for (int blockSize : { 1, 2, 7, 64, 333, 512 })
        {
            TemplateNetwork rig (poly);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-5f)
                        << (poly ? "poly" : "mono") << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (LattixTemplateRealtime, ProcessingWithEveryTemplateParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (bool poly : { false, true })
    {
        // From 12288 blocks of one sample down to three blocks of the prepared maximum.
        for (int blockSize : { 1, 64, 4096 })
        {
            TemplateNetwork rig (poly);
            juce::AudioBuffer<float> out;

            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out, [&] (int blockIndex)
            {
                for (auto* p : rig.parameters)
                {
                    auto range = p->getDynamicParameter()->getRange();
                    // The position runs from 0 to 1 in ten steps and starts over: block 3 gives
                    // 3/9, a third of the way through the range, and block 10 gives 0 again. At
                    // 4096 samples only 0, 1/9 and 2/9 are reached.
                    p->setValueAsync (range.convertFrom0to1 ((double) (blockIndex % 10) / 9.0));
                }
            });

            EXPECT_TRUE (counts.isClean()) << (poly ? "poly" : "mono") << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}
} // namespace template_guard
