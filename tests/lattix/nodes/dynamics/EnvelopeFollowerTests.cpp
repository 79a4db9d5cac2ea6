/*
 * Checks that the envelope follower plots its modulation signal into an attached display buffer,
 * once for 48 kHz stereo and once for 44.1 kHz mono. Each pass prepares a fresh node before
 * attaching the buffer, then processes one block and compares the reported value with the plot.
 */
#include "lattix/nodes/dynamics/EnvelopeFollower.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (EnvelopeFollower, ItsDisplayIsAOneChannelPlotAtTheSpecsRateWrittenByTheNode)
{
    for (auto specs : { PrepareSpecs { 48000.0, 64, 2, nullptr }, PrepareSpecs { 44100.0, 512, 1, nullptr } })
    {
        dynamics::envelope_follower<1> node;
        node.prepare (specs);
        node.reset();

        orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
        node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

        EXPECT_EQ (buffer->getCurrentWriter(), &node);
        EXPECT_EQ (buffer->getWriteBuffer().getNumChannels(), 1) << "a modulation plot keeps one channel";
        EXPECT_EQ (buffer->getSamplerate(), specs.sampleRate);

        // a block's envelope is shown once the modulation is asked for
        juce::AudioBuffer<float> b (2, specs.blockSize);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.5f, specs.blockSize);

        float* ch[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        BlockData d { ch, nullptr, specs.blockSize, 0, specs.numChannels };
        node.process (d);

        double v = 0.0;
        ASSERT_TRUE (node.handleModulation (v));
        EXPECT_GT (v, 0.0);
        // The reported value is the envelope at the block's end, so it must match index 63 or 511,
        // after rounding to float.
        EXPECT_EQ (buffer->getWriteBuffer().getSample (0, specs.blockSize - 1), (float) v);
    }
}
