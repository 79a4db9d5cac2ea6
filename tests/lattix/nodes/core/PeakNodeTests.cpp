/*
 * Checks two level-measuring nodes on hand-worked blocks, then their per-voice display output and
 * their creation by path. The same samples go in once as a block through process() and once
 * through the frame calls. Block results are read with handleModulation() and frame results with
 * getValue(), so both ways in and both ways out are covered.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/PeakNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

TEST (PeakNode, ReportsTheLargestMagnitudeOrTheSignedExtremeOfABlockAndOfFrames)
{
    struct Case { std::vector<float> left, right; double peak, unscaled; };

    const Case cases[] = {
        { { -0.8f, 0.1f }, { 0.5f, 0.0f }, 0.8, -0.8 },
        { { 0.2f, 0.7f }, { 0.3f, 0.1f }, 0.7, 0.7 },             // all positive: the maximum
        { { 0.0f, 0.0f }, { 0.0f, 0.0f }, 0.0, 0.0 },             // silence
        { { -0.5f, 0.0f }, { 0.5f, 0.0f }, 0.5, 0.5 },            // equal extremes: the maximum
        { { -0.3f, -0.1f }, { -0.2f, -0.05f }, 0.3, -0.3 },       // all negative
    };

    for (const auto& c : cases)
    {
        core::peak p;
        core::peak_unscaled u;
        p.prepare ({ 44100.0, 2, 2, nullptr });
        u.prepare ({ 44100.0, 2, 2, nullptr });

        // The case table is const and BlockData takes writable pointers, so the nodes get copies;
        // the untouched row then serves as the reference for the pass-through check.
        auto l = c.left, r = c.right;
        float* channels[] = { l.data(), r.data() };
        BlockData d { channels, nullptr, 2, 0, 2 };
        p.process (d);
        u.process (d);

        // No row expects -1, so a handleModulation() that returned true without writing v would
        // fail the next comparison.
        double v = -1.0;
        ASSERT_TRUE (p.handleModulation (v));
        EXPECT_FLOAT_EQ ((float) v, (float) c.peak);
        ASSERT_TRUE (u.handleModulation (v));
        EXPECT_FLOAT_EQ ((float) v, (float) c.unscaled);
        EXPECT_EQ (l, c.left) << "the audio passes unchanged";

        // the frames of the block, one after another: the last frame's values
        core::peak pf;
        core::peak_unscaled uf;
        float a = c.left[1], b = c.right[1];
        pf.processStereoFrame (a, b);
        uf.processStereoFrame (a, b);
        // A frame replaces the block's idea of a peak: the first row gives 0.1 here, from the
        // frame (0.1, 0.0), not the 0.8 of the whole block.
        EXPECT_FLOAT_EQ ((float) pf.getValue(), juce::jmax (std::abs (a), std::abs (b)));

        float m = c.left[0];
        uf.processMonoFrame (m);
        EXPECT_FLOAT_EQ ((float) uf.getValue(), m);
    }
}

TEST (PeakNode, AnotherVoiceThanTheFirstStillReportsButDoesNotDraw)
{
    VoiceIndexHandler handler (true);
    core::peak p;
    p.prepare ({ 44100.0, 4, 1, &handler });

    orvo::SimpleRingBuffer::Ptr display (new orvo::SimpleRingBuffer());
    display->setRingBufferSize (1, 1024);
    p.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, display.get(), 0);
    juce::AudioSampleBuffer shown (1, 1024);
    // Reading once before any processing makes the counts below cover only what each process()
    // call adds.
    display->read (shown);

    float x[4] = { 0.1f, -0.6f, 0.2f, 0.0f };
    float* channels[] = { x };
    BlockData d { channels, nullptr, 4, 0, 1 };

    handler.setVoiceIndex (3);
    p.process (d);
    // The value is measured for voice 3 as well, max |x| = |-0.6|; just the drawing is tied to
    // voice 0.
    EXPECT_FLOAT_EQ ((float) p.getValue(), 0.6f);
    EXPECT_EQ (display->read (shown), 0) << "voice 3 is not drawn";

    handler.setVoiceIndex (0);
    p.process (d);
    EXPECT_EQ (display->read (shown), 4) << "one value per sample of the block";

    p.reset();
    EXPECT_EQ (p.getValue(), 0.0);
}

TEST (PeakNode, TheFactoryMakesThePeakAndTableNodes)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto path : { "core.peak", "core.peak_unscaled", "core.table" })
    {
        auto* n = network->createFromValueTree (false, nettest::makeNode (path, juce::String (path).fromFirstOccurrenceOf (".", false, false)), true);
        ASSERT_NE (n, nullptr) << path;
        EXPECT_EQ (n->getNumParameters(), 0) << path;
    }
}
