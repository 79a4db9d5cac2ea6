/*
 * Sends the same sine through a container once as a single block and then cut into smaller blocks,
 * and requires bit-identical output. Each render builds and prepares a new network, so no state
 * carries over from one block size to the next.
 */
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
constexpr int totalLength = 4096;

/** Renders a sine through one container holding two gains, in blocks of one size. */
juce::AudioBuffer<float> renderThrough (const juce::String& path, int blockSize, bool poly)
{
    nettest::TestNetworkHolder holder (poly);
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode (path, "c", { makeNode ("core.gain", "g1"), makeNode ("core.gain", "g2") }) })));

    network->findNodeById ("g1")->getParameterFromName ("Gain")->setValueSync (-3.0);
    network->findNodeById ("g2")->getParameterFromName ("Gain")->setValueSync (-9.0);
    network->setChannelCount (2);
    // Prepared for the largest block in each render; the smaller blocks then vary only in how
    // process is called.
    network->prepareToPlay (44100.0, 4096);

    juce::AudioBuffer<float> out (2, totalLength);

    // The second channel runs at twice the frequency of the first, so mixed up channels would
    // show.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < totalLength; ++i)
            out.setSample (c, i, std::sin (0.01f * (float) i * (float) (c + 1)));

    float* pointers[2];

    for (int pos = 0; pos < totalLength; pos += blockSize)
    {
        // The last block can be shorter: with 333 samples, twelve blocks cover 3996 and the
        // thirteenth has 100.
        const int length = juce::jmin (blockSize, totalLength - pos);

        for (int c = 0; c < 2; ++c)
            pointers[c] = out.getWritePointer (c, pos);

        lattix::BlockData d { pointers, nullptr, length, 0, 2 };
        network->process (d);
    }

    return out;
}
} // namespace

TEST (ContainerBlockSizes, EveryContainerGivesTheSameSamplesForEveryBlockSize)
{
    for (auto path : { "split", "multi", "branch", "sidechain", "frame1_block", "frame2_block", "framex_block",
                       "fix8_block", "fix32_block", "fix256_block", "fix_blockx", "dynamic_blocksize", "repitch",
                       "oversample2x", "oversample", "clone" })
    {
        for (bool poly : { false, true })
        {
            const auto expected = renderThrough ("container." + juce::String (path), 4096, poly);

            // Sizes 1, 7 and 333 are no multiples of 8, 32 or 256, so containers with a fixed
            // inner block also have to deal with remainders.
            for (int blockSize : { 1, 7, 64, 333, 1024 })
            {
                const auto out = renderThrough ("container." + juce::String (path), blockSize, poly);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < totalLength; ++i)
                        ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i))
                            << path << (poly ? " (poly)" : "") << ", block size " << blockSize << ", sample " << i;
            }
        }
    }
}
