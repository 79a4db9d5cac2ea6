/*
 * Follows a ramp sample by sample against a small model of its position, in blocks and in frames,
 * and checks what it reports as modulation. The helpers share one order: setUp() sets the
 * parameters and the gate, prepares and resets, then renderBlocks() runs silence through
 * process(). Block and frame processing differ at the wrap, so each has its own model. The last
 * test creates the node by path and looks at its display buffer.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/RampNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

namespace
{
// Ends with reset() so that each test starts at position 0, even when the loop start is higher:
// the first pass rises from 0, and later ones from loopStart.
void setUp (core::ramp<1>& r, double periodMs, double loopStart)
{
    r.setPeriodTime (periodMs);
    r.setLoopStart (loopStart);
    r.setGate (1.0);
    r.prepare ({ 44100.0, 4096, 2, nullptr });
    r.reset();
}

/** Two channels of silence through the ramp in blocks of the given length. */
std::vector<std::vector<float>> renderBlocks (core::ramp<1>& r, int n, int blockLength)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) n, 0.0f));

    for (int start = 0; start < n; start += blockLength)
    {
        const auto len = juce::jmin (blockLength, n - start);
        float* ch[2] = { out[0].data() + start, out[1].data() + start };
        BlockData d { ch, nullptr, len, 0, 2 };
        r.process (d);
    }

    return out;
}
}

TEST (RampNode, RisesOneStepPerSampleAndLoopsBackToItsStartAtEveryBlockSize)
{
    for (auto loopStart : { 0.0, 0.5 })
    {
        // 100 ms at 44.1 kHz: 1/4410 per sample
        const double step = 1.0 / 4410.0;

        for (auto blockLength : { 1, 7, 64, 512, 4096 })
        {
            core::ramp<1> r;
    setUp (r, 100.0, loopStart);
            const auto out = renderBlocks (r, 12000, blockLength);

            // the value before the wrap lands within a step above 1, and each pass restarts at the loop start
            double expected = 0.0;

            for (int n = 0; n < 12000; ++n)
            {
                // The comparison comes before the sample is checked and is strict, so a value of
                // up to one step above 1 is still put out. The overshoot is dropped, not carried:
                // the next pass begins at loopStart itself.
                if (expected > 1.0)
                    expected = loopStart;

                for (int c = 0; c < 2; ++c)
                    ASSERT_NEAR (out[(size_t) c][(size_t) n], expected, 1.0e-5) << loopStart << " block " << blockLength << " sample " << n;

                expected += step;
            }

            double v = 0.0;
            ASSERT_TRUE (r.handleModulation (v));
            // The loop has already added a step after the last sample, so the reported value is
            // the position the next block starts from, not the last sample written.
            EXPECT_NEAR (v, expected, 1.0e-6);
            EXPECT_FALSE (r.handleModulation (v)) << "one report per block";
        }
    }
}

TEST (RampNode, AfterTheFirstPassItCyclesBetweenTheLoopStartAndOne)
{
    core::ramp<1> r;
    setUp (r, 100.0, 0.5);
    const auto out = renderBlocks (r, 20000, 512);

    float lowest = 2.0f, highest = -1.0f;

    // The first pass takes about 4410 samples and covers 0 to 0.5 too; starting at 4500 leaves
    // only looped passes in the range.
    for (int n = 4500; n < 20000; ++n)
    {
        lowest = juce::jmin (lowest, out[0][(size_t) n]);
        highest = juce::jmax (highest, out[0][(size_t) n]);
    }

    EXPECT_NEAR (lowest, 0.5f, 1.0e-6);
    EXPECT_LE (highest, 1.0f + 1.0f / 4410.0f);
    EXPECT_GT (highest, 1.0f - 2.0f / 4410.0f);
}

TEST (RampNode, WithTheGateOffTheAudioPassesAndNothingIsReported)
{
    core::ramp<1> r;
    setUp (r, 100.0, 0.0);
    r.setGate (0.0);
    const auto out = renderBlocks (r, 256, 64);

    for (auto& c : out)
        for (auto s : c)
            ASSERT_EQ (s, 0.0f);

    double v = 0.0;
    EXPECT_FALSE (r.handleModulation (v));

    // gate changes restart at 0; values of 0 or less leave the period alone
    r.setPeriodTime (0.0);
    r.setPeriodTime (-5.0);
    r.setGate (1.0);
    const auto again = renderBlocks (r, 3, 3);
    // Two steps of 1/4410 at the third sample prove both points at once: the period is still 100
    // ms, and the position began again at 0.
    EXPECT_NEAR (again[0][2], 2.0 / 4410.0, 1.0e-7);
}

TEST (RampNode, FramesRepeatTheLoopStartOnceAtTheWrap)
{
    core::ramp<1> r;
    setUp (r, 1.0, 0.25);     // 44.1 samples per pass
    std::vector<float> out;

    for (int n = 0; n < 100; ++n)
    {
        float s = 0.0f;
        r.processMonoFrame (s);
        out.push_back (s);
    }

    // direct walk of the frame rule: the wrap sample and the next both give the loop start
    const double step = 1.0 / 44.1;
    double position = 0.0;

    // With 44.1 samples per pass, sample 44 is about 0.998 and sample 45 would be 1.020, so it
    // becomes 0.25. The stored position is 0.25 as well, not 0.25 plus a step, hence sample 46
    // repeats it and sample 47 gives about 0.273.
    for (int n = 0; n < 100; ++n)
    {
        auto x = position;
        position = x + step;

        if (x > 1.0)
        {
            x = 0.25;
            position = 0.25;
        }

        ASSERT_NEAR (out[(size_t) n], x, 1.0e-5) << n;
    }
}

TEST (RampNode, IsCreatedByItsFactoryPathAsAModulationSource)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // The cast yields null for a node that is not a modulation source, which the check below
        // catches.
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("core.ramp", "r"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNodeDescription(), "Creates a ramp signal that can be used as modulation source");
        ASSERT_NE (n->getDataSlot (0), nullptr);
        EXPECT_NE (n->getDataSlot (0)->getDisplayBuffer (0), nullptr) << "its own ring buffer until redirected";
    }
}
