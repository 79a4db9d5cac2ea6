// The neural node's signal part under the real-time watch: its copy of a network is made at
// prepare, so that rendering and filter changes of state neither allocate nor wait.
#include "lattix/nodes/math/NeuralNode.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

namespace neural_node_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

// Each layer's inputs must equal the outputs before it: 1 to 8, the sigmoid over 8, then 8 back to
// 1.
juce::var layers()
{
    return juce::JSON::parse (R"([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 8},
        {"type": "Sigmoid", "name": "b", "inputs": 8, "isActivation": true},
        {"type": "Linear", "name": "c", "inputs": 8, "outputs": 1}])");
}

// Renders eight blocks and returns the counts of the last seven. blockSize must not exceed the
// 4096 samples of the buffer made below. The thread comes from the caller, so the mono and poly
// runs share it.
template <int NV>
RealtimeCounts renderNeuralWatched (RenderThread& thread, lattix::math::neural<NV>& node, int blockSize)
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        // Allocated ahead of the watch, so the buffer's own memory isn't counted.
        juce::AudioBuffer<float> b (2, 4096);
        b.clear();
        std::unique_ptr<RealtimeWatch> watch;

        for (int block = 0; block < 8; ++block)
        {
            if (block == 1)
                watch = std::make_unique<RealtimeWatch>();

            // Both channels get the same ramp from 0 to 0.8, shifted by one step per block: sample
            // 8 is 0.8 in block 0 and 0 in block 1.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    b.setSample (c, i, 0.1f * (float) ((i + block) % 9));

            if (blockSize == 1)
            {
                float frame[2] = { b.getSample (0, 0), b.getSample (1, 0) };
                node.processFrame (frame, 2);
            }
            else
            {
                lattix::BlockData d { const_cast<float**> (b.getArrayOfWritePointers()), nullptr, blockSize, 0, 2 };
                node.process (d);
            }

            // Resetting after each block puts seven resets under the watch, and makes every later
            // block start from a reset node.
            node.reset();
        }

        // The watch exists by now, since the loop always reaches block 1.
        counts = watch->getCounts();
    });

    return counts;
}

TEST (NeuralNodeRealtime, RenderingAndResettingEitherFormNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::NeuralNetwork::Registry registry;
    auto source = registry.getOrCreate ("amp");
    ASSERT_TRUE (source->build (layers()).wasOk());

    RenderThread thread;

    for (int blockSize : { 1, 64, 4096 })
    {
        lattix::math::neural<1> mono;
        mono.setHpfFrequency ("5 Hz");
        mono.setSourceNetwork (source);
        // Prepared for 4096 samples whatever the tested size, so the runs of 1 and 64 stay below
        // the announced maximum. Source and filter are set first, outside the watch.
        mono.prepare ({ 44100.0, 4096, 2, nullptr });

        lattix::math::neural<256> poly;
        poly.setHpfFrequency ("1 Hz");
        poly.setSourceNetwork (source);
        poly.prepare ({ 44100.0, 4096, 2, nullptr });

        // Cleared once per block size, so the call sites printed with a poly failure can also stem
        // from the mono run before it.
        RealtimeWatch::forgetCallSites();
        const auto m = renderNeuralWatched (thread, mono, blockSize);
        EXPECT_TRUE (m.isClean()) << "mono, block size " << blockSize << ": " << m.toString();

        const auto p = renderNeuralWatched (thread, poly, blockSize);
        EXPECT_TRUE (p.isClean()) << "poly, block size " << blockSize << ": " << p.toString()
                                  << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

} // namespace neural_node_guard
