/*
 * Tests the compressor node as a modulation source: next to the audio it reports how much it turns
 * the level down, as one minus the gain of its last sample. Rig sets the node up through its
 * parameter callbacks and renders constant stereo blocks; handleModulation then reads the value
 * and fills an attached display buffer. JUCE's own compressor, run sample by sample, serves as the
 * reference.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/jdsp/JCompressor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct Rig
{
    explicit Rig (double thresholdDb, PrepareSpecs specs = { 44100.0, 512, 2, nullptr })
    {
        node.createParameters (list);

        // Each parameter first gets its default, as only the threshold (index 0) and the ratio
        // (index 1) are overridden below. Prepare and reset come last, so that processing starts
        // from a clean envelope with these settings.
        for (auto& p : list)
            p.callback.call (p.defaultValue);

        list[0].callback.call (thresholdDb);
        list[1].callback.call (4.0);
        node.prepare (specs);
        node.reset();
    }

    /** A stereo block of a constant level through the node. */
    void renderBlock (float level, int numSamples)
    {
        juce::AudioBuffer<float> b (2, numSamples);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), level, numSamples);

        float* ch[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        BlockData d { ch, nullptr, numSamples, 0, 2 };
        node.process (d);
        // Taken from the second channel because the reference loop also ends on that one.
        lastOutput = b.getSample (1, numSamples - 1);
    }

    jdsp::jcompressor node;
    parameter::data::List list;
    float lastOutput = 0.0f;
};
}

// At a threshold of 0 dB a level of 0.5 stays below it, so the gain is exactly 1. The -1.0 put in
// beforehand shows that the 0 was really written.
TEST (JCompressor, ReportsZeroWhileItAppliesNoGainReduction)
{
    Rig rig (0.0);
    rig.renderBlock (0.5f, 512);

    double v = -1.0;
    EXPECT_TRUE (rig.node.handleModulation (v));
    EXPECT_EQ (v, 0.0);
    EXPECT_TRUE (rig.node.handleModulation (v)) << "always reports";
}

TEST (JCompressor, ReportsOneMinusTheGainOfItsLastSampleAgainstJucesCompressor)
{
    for (int blockSize : { 1, 64, 512 })
    {
        juce::dsp::Compressor<float> reference;
        reference.prepare ({ 44100.0, 512, 2 });
        reference.setThreshold (-24.0f);
        reference.setRatio (4.0f);
        // Attack and release have to equal the node's defaults, since Rig does not set them.
        reference.setAttack (1.0f);
        reference.setRelease (100.0f);

        Rig rig (-24.0);
        float lastIn = 0.0f, lastOut = 0.0f;

        for (int pos = 0; pos < 4096; pos += blockSize)
        {
            // Both levels are above the threshold, which is about 0.063 as a gain. The change at
            // 2048 falls on a block boundary for all three sizes, so node and reference switch at
            // the same sample.
            const auto level = pos < 2048 ? 0.9f : 0.3f;
            rig.renderBlock (level, blockSize);

            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    lastOut = reference.processSample (c, lastIn = level);
        }

        ASSERT_EQ (rig.lastOutput, lastOut) << blockSize;

        double v = 0.0;
        ASSERT_TRUE (rig.node.handleModulation (v));
        // Rules out agreement at zero, where a node that never compresses would pass as well.
        EXPECT_GT (v, 0.1);
        EXPECT_NEAR (v, 1.0 - lastOut / lastIn, 1e-6) << blockSize;
    }
}

TEST (JCompressor, PlotsItsDuckingAmountInADisplayPreparedWithItsSpecs)
{
    Rig rig (-24.0, { 48000.0, 256, 2, nullptr });
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    // The buffer is attached after Rig has prepared the node, so it must take its sample rate from
    // the specs stored there.
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

    EXPECT_EQ (buffer->getCurrentWriter(), &rig.node.display);
    EXPECT_EQ (buffer->getWriteBuffer().getNumChannels(), 1) << "a modulation plot keeps one channel";
    EXPECT_EQ (buffer->getSamplerate(), 48000.0);

    rig.renderBlock (0.9f, 256);
    double v = 0.0;
    // The plot is written by this query: the 256 samples rendered since the start all receive the
    // same value, and index 256 is still untouched.
    rig.node.handleModulation (v);

    const auto& w = buffer->getWriteBuffer();
    EXPECT_FLOAT_EQ (w.getSample (0, 0), (float) v);
    EXPECT_FLOAT_EQ (w.getSample (0, 255), (float) v);
    EXPECT_EQ (w.getSample (0, 256), 0.0f) << "one value for the samples processed since the last query";
}

TEST (JCompressor, AttachingADisplayLeavesTheCompressorsStateAlone)
{
    Rig rig (-24.0);
    // At 44100 Hz 512 samples last about 11.6 ms, long against the 1 ms attack, so the ducking has
    // settled before the display is attached.
    rig.renderBlock (0.9f, 512);
    const auto before = rig.node.getDuckingAmount();
    ASSERT_GT (before, 0.1f);

    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

    // a re-prepared JUCE compressor would start from an empty envelope: no ducking at first
    rig.renderBlock (0.9f, 1);
    EXPECT_NEAR (rig.node.getDuckingAmount(), before, 0.01f);
}

TEST (JCompressor, IsAModulationSourceInANetwork)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* n = network->createFromValueTree (true, nettest::makeNode ("jdsp.jcompressor", "c"), true);
    ASSERT_NE (n, nullptr);
    // A modulation source needs its own node class in the network, so the type of the created
    // object is checked and not just its existence.
    EXPECT_NE (dynamic_cast<ModulationSourceNode*> (n), nullptr);
}
