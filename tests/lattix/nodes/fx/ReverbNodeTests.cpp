/*
 * Feeds the reverb a short burst of noise and then about 40 seconds of silence, once in blocks and
 * once frame by frame, and expects the output to end in exact zeros.
 */
#include "lattix/nodes/fx/ReverbNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace reverb_node_tests
{

// At full size JUCE's rounding keeps a tail near -100 dB circling; the node ends it.
TEST (ReverbNode, ALargeRoomFallsSilentAfterSilenceInBlocksAndFrames)
{
    for (const auto frames : { false, true })
    {
        auto n = std::make_unique<lattix::fx::reverb>();
        n->setSize (1.0);
        n->setDamping (0.0);
        lattix::PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.blockSize = 256;
        specs.numChannels = 2;
        n->prepare (specs);
        n->reset();

        std::vector<float> l (256), r (256);
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d;
        d.channels = ch;
        d.numChannels = 2;
        d.numSamples = 256;
        juce::Random rng (2);
        float peak = 0.0f;

        // This makes 6890 blocks, of which the first 100 (about 0.6 seconds) carry noise.
        for (int b = 0; b < 44100 * 40 / 256; ++b)
        {
            const auto loud = b < 100;

            // The node writes its output over the same vectors, so they are refilled each time;
            // otherwise it would be fed its own tail.
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = loud ? rng.nextFloat() - 0.5f : 0.0f;

            if (frames)
                for (size_t i = 0; i < l.size(); ++i)
                    n->processStereoFrame (l[i], r[i]);
            else
                n->process (d);

            // Block 272, about one second into the silence, guards against a node that passes
            // simply by being silent too early.
            if (b == 100 + 44100 / 256)
            {
                EXPECT_GT (std::abs (l[0]) + std::abs (r[0]), 1e-4f) << "the tail sounds for a while";
            }

            // Restarted for every block, so the final check sees the peak of the last block only.
            peak = 0.0f;

            for (size_t i = 0; i < l.size(); ++i)
                peak = juce::jmax (peak, std::abs (l[i]), std::abs (r[i]));
        }

        EXPECT_EQ (peak, 0.0f) << (frames ? "frames" : "blocks");
    }
}

} // namespace reverb_node_tests
