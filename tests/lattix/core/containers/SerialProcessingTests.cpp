/*
 * Checks how serial container nodes hand audio blocks and single frames to their children, or
 * leave them alone. Each test builds a network around one container, adds its children and calls
 * prepare before anything is processed. Blocks are filled by ramp and compared with input, which
 * gives the untouched value of a channel and sample, while frames go straight to the container
 * node. Counters and values recorded by the children show whether they ran and on what.
 */
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::AffineNode;
using nettest::ProbeNode;
using nettest::SingleContainerNetwork;

namespace
{
orvo::OrvoEvent noteAt (int timeStamp, int note)
{
    orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, note, 100, 1);
    e.setTimeStamp (timeStamp);
    return e;
}
}

TEST (SerialProcessing, MidiChainHandsEventsToItsChildrenAtTheirSamples)
{
    // The lengths are the block sizes the child must see and add up to 64 in each case. The
    // positions count from the start of the whole block, not of the cut piece: the event at 63 is
    // reported as 63 although its piece holds one sample.
    struct Case { std::vector<int> times; std::vector<int> lengths; std::vector<int> positions; };

    // Two events at 10 share one cut, giving 10 + 54. An event at 0 must not produce an empty
    // leading piece, and one at 63 leaves a last piece of a single sample.
    for (const auto& c : { Case { { 10, 10 }, { 10, 54 }, { 10, 10 } },
                           Case { { 0 }, { 64 }, { 0 } },
                           Case { { 0, 63 }, { 63, 1 }, { 0, 63 } },
                           Case { {}, { 64 }, {} } })
    {
        SingleContainerNetwork rig ("container.midichain");
        auto* recorder = nettest::addRecorder (*rig.network, rig.container(), "rec");
        auto* affine = rig.add<AffineNode> ("a", 0.5f, 0.0f);
        rig.prepare (2, 64);

        std::vector<orvo::OrvoEvent> events;

        for (size_t i = 0; i < c.times.size(); ++i)
            events.push_back (noteAt (c.times[i], 60 + (int) i));

        auto buffer = SingleContainerNetwork::ramp (2, 64);
        // With no events the vector's data pointer may be null, so the count of 0 has to be enough
        // to tell the container there is nothing to read.
        rig.process (buffer, events.data(), (int) events.size());

        EXPECT_EQ (recorder->blockLengths, c.lengths);
        EXPECT_EQ (recorder->eventPositions, c.positions);

        // every sample was processed exactly once, whatever the cuts
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), affine->apply (SingleContainerNetwork::input (ch, i)));
    }
}

TEST (SerialProcessing, ContainersWithoutChildrenLeaveBlocksAndFramesUnchanged)
{
    for (auto path : { "container.chain", "container.midichain", "container.no_midi", "container.fix32_block",
                       "container.frame2_block", "container.framex_block", "container.dynamic_blocksize", "container.modchain" })
    {
        SingleContainerNetwork rig (path);
        rig.prepare (2, 256);

        auto buffer = SingleContainerNetwork::ramp (2, 256);
        rig.process (buffer);

        // Compared exactly, not within a tolerance: without children no arithmetic may touch the
        // samples.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), SingleContainerNetwork::input (ch, i)) << path;

        float frame[2] = { 0.3f, -0.7f };
        FrameSamples f { 2, frame };
        rig.node()->processFrame (f);
        EXPECT_EQ (frame[0], 0.3f) << path;
        EXPECT_EQ (frame[1], -0.7f) << path;
    }
}

TEST (SerialProcessing, AThreeChannelFrameIsForwardedByMidiChainButLeftAloneByChainAndFixedBlocks)
{
    struct Case { const char* path; bool forwards; };

    for (auto c : { Case { "container.chain", false }, Case { "container.fix64_block", false },
                    Case { "container.midichain", true }, Case { "container.no_midi", true } })
    {
        SingleContainerNetwork rig (c.path);
        auto* first = rig.add<AffineNode> ("a", 2.0f, 0.0f);
        auto* second = rig.add<AffineNode> ("b", 1.0f, 0.5f);
        rig.prepare (3, 64);

        float frame[3] = { 1.0f, 2.0f, 3.0f };
        FrameSamples f { 3, frame };
        rig.node()->processFrame (f);

        if (c.forwards)
        {
            EXPECT_EQ (first->lastChannels, 3) << c.path;
            EXPECT_EQ (second->lastChannels, 3) << c.path;

            // The expected value also fixes the order of the children. An input of 2 becomes 4 in
            // the first and 4.5 in the second; run the other way round it would end as 5.
            for (int i = 0; i < 3; ++i)
                EXPECT_FLOAT_EQ (frame[i], 2.0f * (float) (i + 1) + 0.5f) << c.path;
        }
        else
        {
            EXPECT_EQ (first->numFrames + second->numFrames, 0) << c.path << " runs no child";

            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (frame[i], (float) (i + 1)) << c.path;
        }
    }
}

TEST (SerialProcessing, PerSampleDynamicBlockSizeWithMoreThanEightChannelsPassesTheAudio)
{
    SingleContainerNetwork rig ("container.dynamic_blocksize");
    auto* affine = rig.add<AffineNode> ("a", -2.0f, 0.25f);
    rig.prepare (10, 128);
    rig.node()->getParameterFromName ("BlockSize")->setValueSync (0.0);    // one sample

    auto buffer = SingleContainerNetwork::ramp (10, 128);
    rig.process (buffer);

    // Neither counter moves, so the child is skipped altogether. Had it run, a sample of 0.5 would
    // have become -0.75.
    EXPECT_EQ (affine->numFrames + affine->numBlocks, 0);

    for (int ch = 0; ch < 10; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), SingleContainerNetwork::input (ch, i));
}

TEST (SerialProcessing, ModChainFramesRunTheChildrenOnASilentFrameAndKeepTheAudio)
{
    SingleContainerNetwork rig ("container.modchain");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (2, 64);

    float frame[2] = { 0.4f, 0.6f };
    FrameSamples f { 2, frame };
    rig.node()->processFrame (f);

    // The child sees one channel although the container was prepared with two. This must stop the
    // test on failure, because the next check indexes the first recorded frame.
    ASSERT_EQ (probe->frameChannels, (std::vector<int> { 1 }));
    EXPECT_EQ (probe->frameValues[0][0], 0.0f);
    EXPECT_EQ (frame[0], 0.4f);
    EXPECT_EQ (frame[1], 0.6f);
}
