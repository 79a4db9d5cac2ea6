/*
 * Covers the containers that run their children one after the other: chain, no_midi, offline,
 * modchain, midichain and soft_bypass. Most tests use a rig with two fixed gains, so a processed
 * sample is the input times one known factor and an untouched one equals the input. Recorder and
 * probe nodes show what the children were handed: block lengths, specs, resets and event
 * positions. The soft bypass tests need a process call after a new smoothing time, since the ramp
 * length changes there, and a refilled buffer before each further comparison.
 */
#include "lattix/core/containers/ModulationChainNode.h"
#include "lattix/core/containers/SoftBypassNode.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
constexpr int numSamples = 64;

/** A network "net" whose root chain holds one container of the given path with two gains
    (-6 dB and -12 dB); the input is a different ramp per channel.
*/
struct ContainerRig
{
    ContainerRig (const juce::String& path, int numChannels, double sampleRate = 48000.0)
    {
        auto container = makeNode (path, "c", { makeNode ("core.gain", "g1"), makeNode ("core.gain", "g2") });
        auto nodes = container.getChildWithName ("Nodes");
        auto g1 = nodes.getChild (0), g2 = nodes.getChild (1);

        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { container })));
        for (auto id : { "g1", "g2" })
            network->findNodeById (id)->getParameterFromName ("Smoothing")->setValueSync (0.0);   // gains apply at once

        network->findNodeById ("g1")->getParameterFromName ("Gain")->setValueSync (-6.0);
        network->findNodeById ("g2")->getParameterFromName ("Gain")->setValueSync (-12.0);
        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, numSamples);

        // The buffer has exactly the prepared length and is processed in place. A test that calls
        // process again has to call fillInput first, or it would send the previous output through
        // the gains once more.
        buffer.setSize (numChannels, numSamples);
        fillInput();
    }

    void fillInput()
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, (float) (c + 1) * 0.01f * (float) (i + 1));
    }

    // Repeats the formula of fillInput, so the original sample is still known after process has
    // overwritten the buffer. The two must be changed together.
    float input (int c, int i) const        { return (float) (c + 1) * 0.01f * (float) (i + 1); }

    // Gives null when "c" is not a container.
    NodeContainer* container() const        { return dynamic_cast<NodeContainer*> (network->findNodeById ("c")); }

    void process (orvo::OrvoEvent* events = nullptr, int numEvents = 0)
    {
        network->process (buffer, events, numEvents);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    juce::AudioBuffer<float> buffer;
};

// In decibels the two gains add up to -18 dB, a factor of about 0.126.
const float bothGains = juce::Decibels::decibelsToGain (-6.0f) * juce::Decibels::decibelsToGain (-12.0f);
} // namespace

TEST (SerialContainers, ChainAndNoMidiMultiplyEveryChannelByBothGains)
{
    // The soft bypass is not bypassed here and the midichain gets no events, so both must act like
    // a plain chain. Three channels make sure that not just a stereo pair is processed.
    for (auto path : { "container.chain", "container.no_midi", "container.soft_bypass", "container.midichain" })
    {
        ContainerRig rig (path, 3);
        rig.process();

        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (rig.buffer.getSample (c, i), rig.input (c, i) * bothGains, 1e-6) << path << " channel " << c;
    }
}

TEST (SerialContainers, BypassedChainPassesTheBlockButNoMidiStillProcesses)
{
    ContainerRig chain ("container.chain", 2);
    chain.network->findNodeById ("c")->setBypassed (true);
    chain.process();
    // The bypassed chain is compared exactly, since nothing may be multiplied on the way; the
    // no_midi result below needs a tolerance for the gains' rounding.
    EXPECT_EQ (chain.buffer.getSample (1, 10), chain.input (1, 10));

    ContainerRig noMidi ("container.no_midi", 2);
    // Setting the bypass on this container has no effect on the sound: both gains still apply.
    noMidi.network->findNodeById ("c")->setBypassed (true);
    noMidi.process();
    EXPECT_NEAR (noMidi.buffer.getSample (1, 10), noMidi.input (1, 10) * bothGains, 1e-6);
}

TEST (SerialContainers, OfflineAndModChainLeaveTheAudioUntouched)
{
    for (auto path : { "container.offline", "container.modchain" })
    {
        ContainerRig rig (path, 2);
        rig.process();

        // The gains inside would make every sample smaller, so an exact match shows that the
        // children's output does not reach the audio.
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (rig.buffer.getSample (1, i), rig.input (1, i)) << path;
    }
}

TEST (SerialContainers, ChainPassesFramesOfOtherChannelCountsUnprocessed)
{
    ContainerRig rig ("container.chain", 2);
    auto* chain = rig.network->findNodeById ("c");

    // The chain was prepared for two channels, so this frame fits and both of its values take the
    // two gains.
    float stereo[2] = { 1.0f, 1.0f };
    FrameSamples f2 { 2, stereo };
    chain->processFrame (f2);
    EXPECT_NEAR (stereo[1], bothGains, 1e-6);

    // A frame of three channels does not match the prepared two and must come back as it went in,
    // not partly processed.
    float three[3] = { 1.0f, 1.0f, 1.0f };
    FrameSamples f3 { 3, three };
    chain->processFrame (f3);
    EXPECT_EQ (three[0], 1.0f);
}

TEST (SerialContainers, ModChainRunsItsChildrenOnAnEighthOfTheBlock)
{
    ContainerRig rig ("container.modchain", 2);
    auto* recorder = nettest::addRecorder (*rig.network, *rig.container(), "rec");

    rig.process();
    ASSERT_FALSE (recorder->blockLengths.empty());
    // 64 samples become 8. The sample rate shrinks by the same factor, from 48000 to 6000, so a
    // block lasts equally long for the children, and they see one channel although the network has
    // two.
    EXPECT_EQ (recorder->blockLengths.back(), numSamples / 8);
    EXPECT_EQ (recorder->getCurrentSpecs().sampleRate, 48000.0 * 0.125);
    EXPECT_EQ (recorder->getCurrentSpecs().numChannels, 1);

    // Integer division gives 7 / 8 = 0. The recorder is still called, with length 0, so nodes
    // inside a modchain have to cope with empty blocks.
    juce::AudioBuffer<float> seven (2, 7);
    seven.clear();
    rig.network->process (seven, nullptr, 0);
    EXPECT_EQ (recorder->blockLengths.back(), 0);
}

TEST (SerialContainers, MidiChainSplitsTheBlockAtItsEvents)
{
    ContainerRig rig ("container.midichain", 1);
    auto* recorder = nettest::addRecorder (*rig.network, *rig.container(), "rec");

    orvo::OrvoEvent events[3] = { orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1),
                                  orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 62, 100, 1),
                                  orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1) };
    // The stamps are 10, 20 and 40, and the one at 20 is marked as ignored. It neither cuts the
    // block nor reaches the children, so the chunks are 0 to 10, 10 to 40 and 40 to 64.
    events[0].setTimeStamp (10);
    events[1].setTimeStamp (20);
    events[1].ignoreEvent (true);
    events[2].setTimeStamp (40);

    rig.process (events, 3);

    // The lengths 10, 30 and 24 add up to the whole block of 64, so no sample is lost or processed
    // twice at the cuts.
    EXPECT_EQ (recorder->blockLengths, (std::vector<int> { 10, 30, 24 }));
    EXPECT_EQ (recorder->eventPositions, (std::vector<int> { 10, 40 }));

    // the gains processed every chunk
    for (int i = 0; i < numSamples; ++i)
        ASSERT_NEAR (rig.buffer.getSample (0, i), rig.input (0, i) * bothGains, 1e-6);
}

TEST (SerialContainers, MidiChainInAFrameContextReportsError5)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("container.midichain", "mc") })));
    n->setChannelCount (1);
    // A block size of 1 is what makes this a frame context. A midichain cannot cut a single sample
    // into chunks, and it reports that while being prepared, before any audio runs.
    n->prepareToPlay (44100.0, 1);

    EXPECT_EQ (n->getErrorHandler().getErrorForNode (n->findNodeById ("mc")).code, (uint32_t) Error::IllegalFrameCall);
}

TEST (SerialContainers, ChildErrorIsRecordedAndItsSiblingsStillPrepared)
{
    nettest::TestNetworkHolder holder;
    // The midichain comes first, so its error arises before the sibling's turn. If preparation
    // stopped at the first error, the recorder in "after" would never get its specs.
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.midichain", "mc"), makeNode ("container.chain", "after") })));
    auto* after = dynamic_cast<NodeContainer*> (n->findNodeById ("after"));
    // The recorder is added before the network is prepared, so the block size read below comes
    // from the same pass that records the error.
    auto* rec = nettest::addRecorder (*n, *after, "rec");

    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 1);

    EXPECT_FALSE (n->getErrorHandler().isOk());
    EXPECT_EQ (rec->getCurrentSpecs().blockSize, 1);
    EXPECT_GT (rec->numResets, 0);
}

TEST (SerialContainers, RemovingTheLastChildRePreparesTheContainer)
{
    ContainerRig rig ("container.chain", 1);
    auto* recorder = nettest::addRecorder (*rig.network, *rig.container(), "rec");
    EXPECT_EQ (recorder->getCurrentSpecs().blockSize, numSamples);   // prepared when it joined

    // Joining the prepared container has already reset the recorder, so the count is taken here
    // and only a further rise counts.
    const auto resets = recorder->numResets;
    // The child at index 0 goes and the recorder stays. Its higher reset count shows that the
    // remaining children were prepared again.
    rig.container()->getNodeTree().removeChild (0, nullptr);
    EXPECT_GT (recorder->numResets, resets);
}

TEST (SoftBypassNode, RampLengthFollowsTheSmoothingTime)
{
    ContainerRig rig ("container.soft_bypass", 1);
    auto* soft = dynamic_cast<SoftBypassNode*> (rig.network->findNodeById ("c"));
    ASSERT_NE (soft, nullptr);
    // 960 steps at 48 kHz are 20 ms, the smoothing time in force when none has been set.
    EXPECT_EQ (soft->getNumSteps(), 960);

    struct Case { int ms; int steps; };
    // The steps are the time multiplied by the sample rate, so 10 ms give 480. The time is limited
    // to one second: 5000 ms give 48000 steps, not 240000. Zero is allowed and means no ramp.
    const Case cases[] = { { 5000, 48000 }, { 0, 0 }, { 10, 480 } };

    for (auto& c : cases)
    {
        soft->setNodePropertyValue ("SmoothingTime", c.ms);
        rig.process();   // the audio thread takes the change
        EXPECT_EQ (soft->getNumSteps(), c.steps) << c.ms;
    }
}

TEST (SoftBypassNode, BypassCrossfadesBetweenProcessedAndDry)
{
    ContainerRig rig ("container.soft_bypass", 1);
    auto* soft = dynamic_cast<SoftBypassNode*> (rig.network->findNodeById ("c"));
    soft->setNodePropertyValue ("SmoothingTime", 1);   // 48 samples at 48 kHz
    // This block brings the new time into effect. Without it the fade below could still start with
    // the old length.
    rig.process();

    soft->setBypassed (true);
    // The block before has overwritten the buffer, and the expectations below refer to the
    // original ramp.
    rig.fillInput();
    rig.process();

    // first sample still all wet (gain 1), then it fades; after 48 samples all dry
    EXPECT_NEAR (rig.buffer.getSample (0, 0), rig.input (0, 0) * bothGains, 1e-6);

    // After 20 of 48 steps the processed signal still has a weight of about 0.583 and the dry one
    // the remaining 0.417. The two weights add up to 1 at every step.
    const float g = 1.0f - 20.0f / 48.0f;
    EXPECT_NEAR (rig.buffer.getSample (0, 20), (1.0f - g) * rig.input (0, 20) + g * rig.input (0, 20) * bothGains, 1e-5);
    // Sample 50 lies behind the 48 steps, so the fade ends within the block and the rest of it is
    // dry.
    EXPECT_NEAR (rig.buffer.getSample (0, 50), rig.input (0, 50), 1e-5);

    rig.fillInput();
    rig.process();
    // Once the fade is over the input is passed on exactly, with no multiplication left that could
    // round it.
    EXPECT_EQ (rig.buffer.getSample (0, 3), rig.input (0, 3));

    // with a smoothing time of 0 it switches at once
    soft->setNodePropertyValue ("SmoothingTime", 0);
    soft->setBypassed (false);
    rig.fillInput();
    rig.process();
    EXPECT_NEAR (rig.buffer.getSample (0, 0), rig.input (0, 0) * bothGains, 1e-6);
}

namespace
{
/** Records where in the host's block each event reached it; an event stamped outside the
    block it came with is recorded as -1.
*/
class EventPositionProbe  : public NodeBase
{
public:
    EventPositionProbe (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d) {}

    void process (BlockData& d) override
    {
        for (int i = 0; i < d.numEvents; ++i)
        {
            // Stamps count from the start of the piece handed over. An event at 300 that arrives
            // in the second piece of 256 carries 44, and 256 + 44 restores 300.
            const auto t = d.events[i].getTimeStamp();
            positions.push_back (t >= 0 && t < d.numSamples ? samplesBefore + t : -1);
        }

        // Advanced after the loop, so the events of this piece are placed relative to its own
        // start. The sum runs on across blocks until a test sets it back.
        samplesBefore += d.numSamples;
    }

    void processFrame (FrameSamples&) override  {}

    std::vector<int> positions;
    int samplesBefore = 0;
};
}

TEST (SoftBypassNode, AFadeOverContentThatPassesTheSignalKeepsItsLevel)
{
    struct Case { const char* name; bool inFrames; };

    for (auto c : { Case { "blocks", false }, Case { "frames", true } })
    {
        nettest::TestNetworkHolder holder;
        auto soft = makeNode ("container.soft_bypass", "c");
        // The soft bypass sits either directly in the root chain or one level deeper in a frame
        // container, where it has to fade frame by frame. It is found by its id in both cases.
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            c.inFrames ? makeNode ("container.frame2_block", "f", { soft }) : soft })));
        auto* container = dynamic_cast<NodeContainer*> (network->findNodeById ("c"));
        // The child passes its input unchanged, so the wet and dry signals are identical and the
        // fade should be inaudible. Any weights that do not add up to 1 would show as a dip or a
        // bump.
        nettest::addTestNode<nettest::AffineNode> (*network, *container, "thru", 1.0f, 0.0f);
        network->setChannelCount (2);
        network->prepareToPlay (48000.0, 512);

        // a fade of 960 samples runs over several blocks, one way and back
        for (bool bypass : { true, false })
        {
            // The first pass fades out and the second fades back in, from the state that the first
            // one left behind.
            container->asNode()->setBypassed (bypass);
            float lowest = 1.0f, highest = 1.0f;

            // Three blocks hold 1536 samples. The 960 steps end at sample 448 of the second block,
            // so the third checks the settled state after the fade.
            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> b (2, 512);
                juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, 512);
                juce::FloatVectorOperations::fill (b.getWritePointer (1), 1.0f, 512);
                network->process (b, nullptr, 0);
                // Both channels enter the extremes, so a single sample off level anywhere in the
                // three blocks fails the check.
                lowest = juce::jmin (lowest, b.findMinMax (0, 0, 512).getStart(), b.findMinMax (1, 0, 512).getStart());
                highest = juce::jmax (highest, b.findMinMax (0, 0, 512).getEnd(), b.findMinMax (1, 0, 512).getEnd());
            }

            EXPECT_NEAR (lowest, 1.0f, 1.0e-5f) << c.name << (bypass ? " fading out" : " fading in");
            EXPECT_NEAR (highest, 1.0f, 1.0e-5f) << c.name << (bypass ? " fading out" : " fading in");
        }
    }
}

TEST (SoftBypassNode, EventsDuringAFadeArriveAtTheirOwnSamplePosition)
{
    nettest::SingleContainerNetwork rig ("container.soft_bypass");
    auto* probe = rig.add<EventPositionProbe> ("p");
    // At the default rate of 44100 Hz, 20 ms are 882 steps, so the fade spans the whole block of
    // 512 and all three events fall inside it.
    rig.prepare (1, 512);
    rig.node()->setBypassed (true);

    orvo::OrvoEvent events[3] = { orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1),
                                  orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 62, 100, 1),
                                  orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1) };
    // The events lie in the first piece, in the second, and on the last sample of the block.
    events[0].setTimeStamp (10);
    events[1].setTimeStamp (300);
    events[2].setTimeStamp (511);

    auto buffer = nettest::SingleContainerNetwork::ramp (1, 512);
    rig.process (buffer, events, 3);

    EXPECT_EQ (probe->positions, (std::vector<int> { 10, 300, 511 }));
    // The children see positions relative to their piece, but the caller's own events must not
    // keep those shifted stamps.
    EXPECT_EQ (events[1].getTimeStamp(), 300);   // the block's events are left as they came
}

// Events at the edges of the 256-sample pieces and of the block, for prepared sizes below,
// at and above a piece and host blocks as long as the prepared size, shorter, and changing
// from block to block: during a fade each event reaches the children once, at its sample.
TEST (SoftBypassNode, EventsAtThePiecesEdgesArriveOnceAtTheirSampleAtEveryBlockSize)
{
    // Host blocks need not have the prepared length, but none is longer than it.
    struct Case { int prepared; std::vector<int> hostBlocks; };
    const Case cases[] = { { 1, { 1 } }, { 7, { 7, 3, 1, 7 } }, { 100, { 100, 37 } }, { 256, { 256, 255, 1, 256 } },
                           { 511, { 511, 257, 300 } }, { 4096, { 4096, 511, 2000, 256, 7 } } };

    for (const auto& c : cases)
    {
        nettest::SingleContainerNetwork rig ("container.soft_bypass");
        auto* probe = rig.add<EventPositionProbe> ("p");
        rig.prepare (1, c.prepared);
        rig.node()->setNodePropertyValue ("SmoothingTime", 1000);   // the fade outlasts every case
        // A block of one sample fits even the smallest prepared size; it is there to bring the new
        // smoothing time into effect.
        auto first = nettest::SingleContainerNetwork::ramp (1, 1);
        rig.process (first);
        // One second is 44100 steps. The longest case runs 3 * 6870 = 20610 samples, so the fade
        // is still going on at its end.
        ASSERT_EQ (dynamic_cast<SoftBypassNode*> (rig.node())->getNumSteps(), 44100);
        // The block above has moved the probe on by one sample. Without this reset every recorded
        // position would be one higher than expected.
        probe->positions.clear();
        probe->samplesBefore = 0;
        rig.node()->setBypassed (true);

        std::vector<int> expected;
        // Counts the samples sent so far, like samplesBefore in the probe, so both sides give
        // positions in the whole stream.
        int streamPosition = 0;

        // Repeating the list also puts its last block size in front of its first, such as 7
        // followed by 4096.
        for (int round = 0; round < 3; ++round)
        {
            for (auto blockSize : c.hostBlocks)
            {
                std::vector<orvo::OrvoEvent> events;

                for (int t : { 0, 1, 254, 255, 256, 257, 510, 511, 512, blockSize - 1 })
                {
                    // Drops stamps outside the block and those not later than the previous one,
                    // which keeps the events sorted and unique. For a block of 256 the final
                    // candidate 255 is already there and is skipped; a block of 7 gets 0, 1 and 6.
                    if (t < 0 || t >= blockSize || (! events.empty() && events.back().getTimeStamp() >= t))
                        continue;

                    events.emplace_back (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
                    events.back().setTimeStamp (t);
                    expected.push_back (streamPosition + t);
                }

                auto buffer = nettest::SingleContainerNetwork::ramp (1, blockSize);
                rig.process (buffer, events.data(), (int) events.size());
                streamPosition += blockSize;
            }
        }

        // Comparing the complete lists catches a lost event, one delivered twice, a changed order,
        // and the -1 of a stamp outside its piece.
        EXPECT_EQ (probe->positions, expected) << "prepared " << c.prepared;
    }
}
