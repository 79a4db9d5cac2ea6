// The compiled networks under the real-time watch, each created by its id through the
// instrument's registry: every block size gives the same samples, and after the first block
// nothing allocates or waits while every parameter is swept.
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace compiled_network_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

// The total is 12288 samples, so even the largest block size gives three blocks: a first one that
// is not watched and two that are.
constexpr int maxBlockSize = 4096;
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

// The registry's entries whose class is built.
const char* const builtNetworks[] = { "ToneCore", "ReverbPlate", "Comp", "ReverbHall", "InfiniteReverb", "GlistenReverb",
                                      "VarnoFilter", "VFSlotRadio", "VFSlotTelephone", "WowFilter",
                                      "LushReverb", "Chorus", "Vibrato", "AutoPanner", "Widener",
                                      "SimpleReverb", "ConvolutionSpace", "PingPongDelay",
                                      "ShredDistortion", "HazeDistortion", "ColorDiode", "ColorTube",
                                      "PitchReflections", "Grains", "Tremolo", "MultiTapDelay" };

// The tremolo's LFOs and the multi-tap delay's smoothers take one step per block, as the
// networks are meant to, so their sweeps and samples follow the block size.
bool followsTheBlockSize (const char* id)      { return juce::String (id) == "Tremolo" || juce::String (id) == "MultiTapDelay"; }

// Gives -1 for an id the registry does not have. The rig hands the index straight to
// initOpaqueNode, and the tests look at `created` to learn whether a network was made.
int findIndex (const lattix::dll::FactoryBase& f, const char* id)
{
    for (int i = 0; i < f.getNumNodes(); ++i)
        if (f.getId (i) == id)
            return i;

    return -1;
}

/** One network, created and prepared off the audio thread, fed a fixed signal block by block. */
struct NetworkRig
{
    // Creates the node, prepares it, resets it and only then collects its parameters. If creation
    // fails, all of this is skipped and `created` stays false, so a test must check it before
    // relying on the output. The block size given here is also the largest that render should be
    // called with.
    NetworkRig (const char* id, int blockSize) : registry (project::createProjectFactory())
    {
        created = registry->initOpaqueNode (&node, findIndex (*registry, id), false);

        lattix::PrepareSpecs specs;
        specs.sampleRate = sampleRate;
        specs.blockSize = blockSize;
        specs.numChannels = 2;

        if (created)
        {
            node.prepare (specs);
            node.reset();
            parameters = node.createParameters();
        }
    }

    // Fills the buffer with the test signal and processes it in place, so `out` ends up holding
    // the network's output. The callback, if there is one, runs before each block with an index
    // counting from 0, on the thread that called render.
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        // Any memory the buffer needs is taken here, before block 0 and so before a watch that
        // starts at block 1.
        out.setSize (2, totalLength);

        // Bursts of 300 sine samples, each followed by 1700 samples of silence, so that tails and
        // delays are heard on their own. The channels differ in frequency, 0.3 and 0.4 radians per
        // sample, which lets swapped or mixed channels show up.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < totalLength; ++i)
                out.setSample (c, i, (i % 2000) < 300 ? std::sin ((float) i * (0.3f + 0.1f * (float) c)) : 0.0f);

        float* pointers[2];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block may be short: with 333 samples per block, 36 full blocks cover 11988
            // samples and the last one has 300. The other sizes used here divide the total evenly.
            const auto length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < 2; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, 2 };
            node.process (d);
        }
    }

    // Declared before the node, so it is destroyed after it: the factory that created the node
    // outlives it. The parameter list, declared last of the three, goes before both.
    std::unique_ptr<lattix::dll::FactoryBase> registry;
    lattix::OpaqueNode node;
    lattix::parameter::data::List parameters;
    bool created = false;
};

// Compares a fresh network at each block size with a reference rendered in three blocks of 4096.
// Each rig is new, so no state carries over from one size to the next.
TEST (CompiledNetworkRealtime, EveryBlockSizeGivesTheSameSamples)
{
    for (const auto* id : builtNetworks)
    {
        if (followsTheBlockSize (id))
            continue;

        NetworkRig reference (id, maxBlockSize);
        ASSERT_TRUE (reference.created) << id;
        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);
        // A silent network would match itself at every block size, so the reference must produce
        // some sound first.
        EXPECT_GT (expected.getMagnitude (0, 0, totalLength), 1e-4f) << id;

        // 4096 repeats the reference's own size, so a network that differs from one instance to
        // the next fails there too.
        for (int blockSize : { 1, 2, 3, 4, 64, 333, 512, 4096 })
        {
            NetworkRig rig (id, blockSize);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-5f)
                        << id << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (CompiledNetworkRealtime, ProcessingWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (const auto* id : builtNetworks)
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            NetworkRig rig (id, blockSize);
            ASSERT_TRUE (rig.created) << id;
            juce::AudioBuffer<float> out;
            RealtimeCounts counts;

            // Moves every parameter before a block and sometimes resets the node. It is called
            // after the watch has started, so the parameter callbacks and the reset are held to
            // the same rule as the processing.
            const std::function<void (int)> sweep = [&] (int blockIndex)
            {
                // At one sample per block there are 12288 blocks; sweeping at every 37th still
                // gives 333 sweeps.
                if (blockSize == 1 && blockIndex % 37 != 0)
                    return;

                for (int i = 0; i < rig.parameters.size(); ++i)
                {
                    const auto& p = rig.parameters.getReference (i);
                    // Steps through ten values from 0 to 1, both ends included, shifted by the
                    // parameter's index so that they don't all move together. In block 12,
                    // parameter 3 gets 15 % 10 = 5, so 5/9 of its range.
                    p.callback.call (p.range.convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                }

                // With blocks of 64 this resets at blocks 4, 9, 14 and so on. With single samples
                // the early return also applies, so the first reset is at block 74; with 4096
                // there are only blocks 0 to 2 and no reset.
                if (blockIndex % 5 == 4)
                    rig.node.reset();
            };

            RealtimeWatch::forgetCallSites();
            thread.run ([&]
            {
                std::unique_ptr<RealtimeWatch> watch;

                // the callable is built before the watch starts and outlives it
                const std::function<void (int)> beforeBlock = [&watch, &sweep] (int blockIndex)
                {
                    // Block 0 stays unwatched, leaving a network room for work it does once. The
                    // memory for the watch object itself is taken before its constructor runs.
                    if (blockIndex == 1)
                        watch = std::make_unique<RealtimeWatch>();

                    sweep (blockIndex);
                };

                rig.render (out, blockSize, beforeBlock);

                // Read on the render thread while the watch still exists. It would be null only if
                // there were fewer than two blocks.
                if (watch != nullptr)
                    counts = watch->getCounts();
            });

            EXPECT_TRUE (counts.isClean()) << id << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

            // A sweep or a reset must not drive a network into NaN or infinity, which the counts
            // alone would not reveal.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << id << " sample " << i;
        }
    }
}

// The networks that take the voice's note events hand each one on to their members inside the
// call's display hold: a note-on and a note-off every block neither allocate nor wait.
TEST (CompiledNetworkRealtime, NoteEventsHandedOnNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (const auto* id : { "AutoPanner", "Chorus", "MultiTapDelay", "PingPongDelay", "PitchReflections", "Tremolo", "Vibrato" })
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            NetworkRig rig (id, blockSize);
            ASSERT_TRUE (rig.created) << id;
            // A network that takes no note events would pass without testing anything, so this is
            // required first.
            ASSERT_TRUE (rig.node.isProcessingOrvoEvent()) << id;
            juce::AudioBuffer<float> out;
            RealtimeCounts counts;

            RealtimeWatch::forgetCallSites();
            thread.run ([&]
            {
                std::unique_ptr<RealtimeWatch> watch;

                const std::function<void (int)> beforeBlock = [&] (int blockIndex)
                {
                    // Started before this block's events are handed on, so handling them is
                    // counted as well as processing.
                    if (blockIndex == 1)
                        watch = std::make_unique<RealtimeWatch>();

                    // Notes run from 30 to 99 and wrap around. The note-off names the previous
                    // block's note and is sent first: block 5 ends 34 and starts 35, and block 70
                    // ends 99 and starts 30. Block 0 ends note 99, which was never started, so an
                    // unmatched note-off is covered too.
                    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 30 + blockIndex % 70, 100, 1);
                    orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 30 + (blockIndex + 69) % 70, 0, 1);
                    rig.node.handleOrvoEvent (off);
                    rig.node.handleOrvoEvent (on);
                };

                rig.render (out, blockSize, beforeBlock);

                if (watch != nullptr)
                    counts = watch->getCounts();
            });

            EXPECT_TRUE (counts.isClean()) << id << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << id << " sample " << i;
        }
    }
}

} // namespace compiled_network_guard
