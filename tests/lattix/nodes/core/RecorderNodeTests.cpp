/*
 * Drives a recorder through its states: switching on starts Recording, a filled buffer gives Full,
 * and handleUpdates() hands the recording to the file slot and returns to Idle. RecorderRig owns
 * the node, its parameters and the file, and feeds a computed signal that can be recalculated for
 * any channel and frame. The tests call handleUpdates() themselves in the role of the interface
 * thread, so they can look at the node both before and after the deferred work. They also cover an
 * unsupported channel count, a zero length and a changed length.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/RecorderNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace recorder_node_tests
{
struct RecorderRig
{
    explicit RecorderRig (double lengthMs, int numChannels = 2)
    {
        node.createParameters (parameters);
        node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
        node.prepare ({ 48000.0, 512, numChannels, nullptr });
        // Parameter 1 is the length in milliseconds. The new length just leaves a request, so
        // without the handleUpdates() below the capacity would not follow it: 1000 ms at 48000 Hz
        // gives 48000 frames.
        parameters.getReference (1).callback.call (lengthMs);
        node.handleUpdates();       // the interface thread makes the buffer
    }

    void setState (bool on)                     { parameters.getReference (0).callback.call (on ? 1.0 : 0.0); }

    // Values run from -0.5 to 0.499. Neighbouring frames and the two channels differ, so a
    // recording shifted by one frame or with swapped channels fails: frame 0 is -0.5 on the left
    // and -0.497 on the right.
    static float input (int c, int i)           { return (float) ((i * 7 + c * 3) % 1000) / 1000.0f - 0.5f; }

    /** Frames from the start position in blocks of the size; returns the state after each block. */
    void render (int start, int numFrames, int blockSize, int numChannels = 2)
    {
        juce::AudioSampleBuffer b (numChannels, blockSize);

        for (int pos = start; pos < start + numFrames; pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, start + numFrames - pos);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    b.setSample (c, i, input (c, pos + i));

            // A block size of 1 with two channels takes the frame path; other combinations go
            // through process().
            if (blockSize == 1 && numChannels == 2)
            {
                node.processStereoFrame (*b.getWritePointer (0), *b.getWritePointer (1));
            }
            else
            {
                float* pointers[3] = { b.getWritePointer (0), numChannels > 1 ? b.getWritePointer (1) : nullptr, numChannels > 2 ? b.getWritePointer (2) : nullptr };
                BlockData d { pointers, nullptr, n, 0, numChannels };
                node.process (d);
            }

            for (int c = 0; c < numChannels; ++c)
                EXPECT_EQ (b.getSample (c, 0), input (c, pos)) << "the signal passes unchanged";
        }
    }

    // Declared before the node, so the file is built first and the rig's reference to it is
    // released after the node is destroyed.
    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> file { new orvo::MultiChannelAudioBuffer() };
    core::recorder node;
    parameter::data::List parameters;
};
} // namespace recorder_node_tests

using namespace recorder_node_tests;

TEST (RecorderNode, FillsItsBufferOnceStopsAndHandsTheRecordingToTheFileSlotAtEveryBlockSize)
{
    for (int blockSize : { 1, 7, 512, 4096 })
    {
        RecorderRig rig (1000.0);
        ASSERT_EQ (rig.node.getCapacity(), 48000);

        rig.setState (true);
        // Stops one frame short of the capacity to show that the recorder is not full too early.
        rig.render (0, 47999, blockSize);
        EXPECT_EQ (rig.node.getState(), core::recorder::Recording) << blockSize;
        EXPECT_EQ (rig.node.getRecordPosition(), 47999);

        // Just one of these 2001 frames still fits. With blocks of 512 or 4096 the end falls
        // inside a block, and the rest must not start a second recording.
        rig.render (47999, 2001, blockSize);
        EXPECT_EQ (rig.node.getState(), core::recorder::Full) << "full after 48000 frames, block size " << blockSize;
        EXPECT_EQ (rig.node.getRecordPosition(), 0);

        rig.node.handleUpdates();
        EXPECT_EQ (rig.node.getState(), core::recorder::Idle);

        const auto& recorded = rig.file->getBuffer();
        ASSERT_EQ (recorded.getNumSamples(), 48000);
        ASSERT_EQ (recorded.getNumChannels(), 2);
        EXPECT_EQ (rig.file->getSampleRate(), 48000.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 48000; i += 997)
                ASSERT_EQ (recorded.getSample (c, i), RecorderRig::input (c, i)) << "channel " << c << ", frame " << i;
    }
}

TEST (RecorderNode, ThreeChannelsAreNotRecordedAndSwitchingOffRewinds)
{
    RecorderRig rig (10.0);
    rig.setState (true);
    // 10 ms hold 480 frames, so the position of 0 means that nothing was recorded, not that a full
    // buffer rewound.
    rig.render (0, 100, 50, 3);
    EXPECT_EQ (rig.node.getRecordPosition(), 0);

    // The state is still on from before, so stereo blocks record without another switch.
    rig.render (0, 100, 50);
    EXPECT_EQ (rig.node.getRecordPosition(), 100);

    rig.setState (false);
    EXPECT_EQ (rig.node.getRecordPosition(), 0);
    rig.render (0, 100, 50);
    EXPECT_EQ (rig.node.getRecordPosition(), 0) << "off: nothing recorded";

    rig.setState (true);
    rig.render (0, 30, 30);
    EXPECT_EQ (rig.node.getRecordPosition(), 30) << "on again: from the start";
}

TEST (RecorderNode, ALengthOfZeroFinishesAtTheFirstFrameWithAnEmptyRecording)
{
    RecorderRig rig (0.0);
    EXPECT_EQ (rig.node.getCapacity(), 0);

    rig.setState (true);
    // With no room at all, the first frame already finishes the recording instead of writing out
    // of range.
    rig.render (0, 1, 1);
    EXPECT_EQ (rig.node.getState(), core::recorder::Full);

    rig.node.handleUpdates();
    EXPECT_EQ (rig.node.getState(), core::recorder::Idle);
    EXPECT_EQ (rig.file->getBuffer().getNumSamples(), 0);
}

TEST (RecorderNode, ANewLengthResizesOnlyOnTheInterfaceThread)
{
    RecorderRig rig (10.0);
    EXPECT_EQ (rig.node.getCapacity(), 480);

    rig.parameters.getReference (1).callback.call (20.0);
    EXPECT_EQ (rig.node.getCapacity(), 480) << "not yet";
    rig.node.handleUpdates();
    EXPECT_EQ (rig.node.getCapacity(), 960);

    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* n = network->createFromValueTree (false, nettest::makeNode ("core.recorder", "rec"), true);
    ASSERT_NE (n, nullptr);
    EXPECT_EQ (n->getNumParameters(), 2);
}

TEST (RecorderNode, ItsAudioFileSlotOffersNoSampleMapOrSfzProvider)
{
    juce::ReferenceCountedObjectPtr<orvo::MultiChannelAudioBuffer> file { new orvo::MultiChannelAudioBuffer() };
    // The providers are registered before the node gets the file, because setExternalData() is
    // what takes the two names off the list; "Other" shows that the rest stays.
    file->registerXYZProvider ("SampleMap", [] { return nullptr; });
    file->registerXYZProvider ("SFZ", [] { return nullptr; });
    file->registerXYZProvider ("Other", [] { return nullptr; });

    core::recorder node;
    node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);

    EXPECT_EQ (file->getAvailableXYZProviders(), juce::Array<juce::Identifier> { "Other" });
}
