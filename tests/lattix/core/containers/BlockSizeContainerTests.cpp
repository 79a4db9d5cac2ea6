/*
 * Checks the containers that change the block length, frame layout or sample rate their children
 * work with. A test usually puts a probe, which records the specs and lengths it receives, into a
 * network with one container, often next to an affine node whose result can be recomputed from the
 * input. It then prepares, processes a ramp and compares both the recorded calls and the samples.
 * Several containers are changed after preparation, so the tests also pin down which changes
 * prepare the children again at once and which wait for the next preparation.
 */
#include "lattix/core/containers/DynamicBlockSizeNode.h"
#include "lattix/core/containers/FixedBlockXNode.h"
#include "lattix/core/containers/OversampleNode.h"
#include "lattix/core/containers/RepitchNode.h"
#include "lattix/core/InterpretedNode.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::AffineNode;
using nettest::ProbeNode;
using nettest::SingleContainerNetwork;

namespace
{
// Expected call lengths for n samples: full chunks, then the remainder, so 100 by 32 gives 32, 32,
// 32, 4. A block shorter than the chunk stays whole, and n = 0 gives a single 0. The chunk must be
// positive or the loop would not advance.
std::vector<int> chunksOf (int n, int chunk)
{
    if (n < chunk)
        return { n };

    std::vector<int> v;

    for (int pos = 0; pos < n; pos += chunk)
        v.push_back (juce::jmin (chunk, n - pos));

    return v;
}
} // namespace

TEST (FixedBlockNode, CutsTheBlockIntoChunksAndKeepsTheArithmetic)
{
    struct Case { const char* path; int chunk; int blockLength; };

    // The lengths cover a remainder (1000 by 256 ends with 232), a block below the chunk size
    // (20), an exact multiple (64 by 8) and one sample too many (17 gives 16 and 1).
    for (auto c : { Case { "container.fix32_block", 32, 100 }, Case { "container.fix32_block", 32, 20 },
                    Case { "container.fix8_block", 8, 64 }, Case { "container.fix256_block", 256, 1000 },
                    Case { "container.fix16_block", 16, 17 } })
    {
        SingleContainerNetwork rig (c.path);
        auto* probe = rig.add<ProbeNode> ("p");
        auto* affine = rig.add<AffineNode> ("a", 0.5f, 0.125f);
        rig.prepare (2, c.blockLength);
        // The children are prepared for the full chunk even when the block is shorter, as with 20
        // samples and a chunk of 32.
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, c.chunk) << c.path;

        auto buffer = SingleContainerNetwork::ramp (2, c.blockLength);
        rig.process (buffer);

        EXPECT_EQ (probe->lengths, chunksOf (c.blockLength, c.chunk)) << c.path << " " << c.blockLength;

        // The lengths alone do not show where each chunk started; comparing every sample reveals
        // one that was skipped or processed twice.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.blockLength; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), affine->apply (SingleContainerNetwork::input (ch, i)), 1e-5f);
    }
}

TEST (FixedBlockNode, EventsReachTheChunkThatHoldsThemWithRelativeTimestamps)
{
    SingleContainerNetwork rig ("container.fix32_block");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (1, 100);

    orvo::OrvoEvent events[2] = { orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1),
                                  orvo::OrvoEvent (orvo::OrvoEvent::Type::NoteOn, 62, 100, 1) };
    events[0].setTimeStamp (40);
    events[1].setTimeStamp (97);

    auto buffer = SingleContainerNetwork::ramp (1, 100);
    rig.process (buffer, events, 2);

    // 40 lies in the second chunk, which starts at 32, and becomes 8; 97 lies in the fourth, which
    // starts at 96, and becomes 1.
    EXPECT_EQ (probe->eventTimes, (std::vector<int> { 8, 1 }));
    EXPECT_EQ (events[0].getTimeStamp(), 40);   // restored after the chunk
}

TEST (FixedBlockNode, BypassPreparesTheChildrenForTheWholeBlock)
{
    for (auto path : { "container.fix64_block", "container.frame1_block", "container.frame2_block", "container.framex_block" })
    {
        SingleContainerNetwork rig (path);
        auto* probe = rig.add<ProbeNode> ("p");
        rig.prepare (2, 256);
        // The reduced size depends on the container, 64 for the fixed block and 1 for the frame
        // containers, hence only an upper bound.
        EXPECT_LT (probe->getCurrentSpecs().blockSize, 256) << path;

        // There is no second rig.prepare: these containers have to prepare their children again
        // from within setBypassed, or the 256 samples below would exceed what the children expect.
        rig.node()->setBypassed (true);
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 256) << path;

        auto buffer = SingleContainerNetwork::ramp (2, 256);
        rig.process (buffer);
        EXPECT_EQ (probe->lengths, (std::vector<int> { 256 })) << path;

        rig.node()->setBypassed (false);
        EXPECT_LT (probe->getCurrentSpecs().blockSize, 256) << path;
    }
}

TEST (SingleSampleBlock, ChildrenProcessFramesOfTheFixedChannelCount)
{
    struct Case { const char* path; int blockChannels; int frameChannels; };

    // A block may have fewer channels than the frame (1 for 2), more (3 for 2, 2 for 1), or, with
    // framex, set the frame's count itself.
    for (auto c : { Case { "container.frame2_block", 1, 2 }, Case { "container.frame2_block", 3, 2 },
                    Case { "container.frame1_block", 2, 1 }, Case { "container.framex_block", 3, 3 } })
    {
        SingleContainerNetwork rig (c.path);
        auto* probe = rig.add<ProbeNode> ("p");
        auto* affine = rig.add<AffineNode> ("a", 2.0f, 0.5f);
        rig.prepare (c.blockChannels, 16);
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 1);

        // The second pass matters for the filler channel: the affine node's offset has written
        // into it during the first block, and that must not come back.
        for (int block = 0; block < 2; ++block)
        {
            auto buffer = SingleContainerNetwork::ramp (c.blockChannels, 16);
            rig.process (buffer);

            ASSERT_EQ ((int) probe->frameChannels.size(), 16 * (block + 1)) << c.path;
            EXPECT_EQ (probe->frameChannels.back(), c.frameChannels) << c.path;

            // a filler channel starts silent in every block, whatever the child wrote into it
            if (c.frameChannels > c.blockChannels)
            {
                // Index 16 * block is the first frame of the current block. The probe was added
                // before the affine node, so it sees the filler channel before anything is written
                // to it.
                EXPECT_EQ (probe->frameValues[(size_t) (16 * block)][1], 0.0f) << c.path;
            }

            for (int ch = 0; ch < c.blockChannels; ++ch)
                for (int i = 0; i < 16; ++i)
                {
                    const float x = SingleContainerNetwork::input (ch, i);
                    // Channels beyond the frame's count bypass the children and keep their input,
                    // such as the third channel of a block in frame2.
                    ASSERT_NEAR (buffer.getSample (ch, i), ch < c.frameChannels ? affine->apply (x) : x, 1e-5f) << c.path << " channel " << ch;
                }
        }
    }
}

namespace
{
/** Bypasses another node when it sees the given frame of the block. */
class BypassAtFrame  : public NodeBase
{
public:
    // The target is only referenced, not owned, and must stay alive for as long as frames are
    // processed.
    BypassAtFrame (DspNetwork* n, const juce::ValueTree& d, NodeBase* t, int f) : NodeBase (n, d), target (t), frame (f) {}

    void processFrame (FrameSamples&) override
    {
        // The count runs on over block boundaries and is not reset, so the frame number is
        // zero-based from the first frame ever seen. With blocks of 16, frame 24 is the ninth
        // frame of the second block.
        if (count++ == frame)
            target->setBypassed (true);
    }

    NodeBase* target;
    int frame, count = 0;
};
} // namespace

TEST (SingleSampleBlock, NodeObjectsGetEveryFrameAndABypassSetWithinTheBlockTakesEffectAtOnce)
{
    for (auto* path : { "container.frame1_block", "container.frame2_block" })
    {
        // The block gets exactly the frame's channel count, so neither filler nor untouched
        // channels blur the comparison.
        const int numChannels = juce::String (path).contains ("frame1") ? 1 : 2;
        SingleContainerNetwork rig (path);

        auto tree = nettest::makeNode ("test.object", "object");
        auto* object = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::GainObject> (rig.network, tree));
        ASSERT_NE (object, nullptr);
        rig.network->nodes.add (object);

        // Added ahead of the object, the bypasser acts before the object's turn in the same frame.
        // Frame 24 is thus already skipped, and i < 8 is the last processed range.
        auto* bypasser = rig.add<BypassAtFrame> ("bypass", object, 24);
        rig.container().getNodeTree().addChild (tree, -1, nullptr);
        auto* affine = rig.add<AffineNode> ("a", 2.0f, 0.5f);
        rig.prepare (numChannels, 16);

        // The cast relies on the object having been created from GainObject above; nothing checks
        // the type at run time.
        auto* gain = static_cast<nettest::GainObject*> (object->getOpaqueNode().getObjectPtr());

        // the first block whole, the second bypassed from its ninth frame (the 25th in all)
        for (int block = 0; block < 2; ++block)
        {
            auto buffer = SingleContainerNetwork::ramp (numChannels, 16);
            rig.process (buffer);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 16; ++i)
                {
                    const auto x = SingleContainerNetwork::input (ch, i);
                    const auto processed = block == 0 || i < 8;
                    // Bypassing the object does not stop the chain: the affine node still runs on
                    // every sample, only its input is then the plain x.
                    ASSERT_NEAR (buffer.getSample (ch, i), affine->apply (processed ? gain->gain * x : x), 1e-6f)
                        << path << " block " << block << " channel " << ch << " sample " << i;
                }
        }

        // 16 frames of the first block plus 8 of the second reach the object, while the bypasser
        // goes on counting all 32.
        EXPECT_EQ (gain->numFrames, 24) << path;
        EXPECT_EQ (bypasser->count, 32) << path;
    }
}

TEST (SingleSampleBlock, AGainNodeScalesEveryFrameAndABypassSetWithinTheBlockTakesEffectAtOnce)
{
    struct Case { const char* path; int numChannels; };

    for (const auto& c : { Case { "container.frame1_block", 1 }, Case { "container.frame2_block", 2 }, Case { "container.framex_block", 2 } })
    {
        SingleContainerNetwork rig (c.path);
        auto gainTree = nettest::makeNode ("core.gain", "gain");
        auto* gain = InterpretedNode::createNode<core::gain<1>> (rig.network, gainTree);
        rig.network->nodes.add (gain);
        rig.container().getNodeTree().addChild (gainTree, -1, nullptr);
        // Here the order is reversed: the gain comes first and has already processed frame 24 when
        // the bypass is set. It therefore handles nine frames of the second block, one more than
        // the object in the test above.
        auto* bypasser = rig.add<BypassAtFrame> ("bypass", gain, 24);
        rig.prepare (c.numChannels, 16);
        // Smoothing is turned off before the gain changes, because the comparison below expects
        // one constant factor from the first frame on.
        gain->getParameterFromName ("Smoothing")->setValueSync (0.0);
        gain->getParameterFromName ("Gain")->setValueSync (-6.0);
        // set before any block, it scales the first frame on
        const auto g = core::gain<1>::toFactor (-6.0);
        // -6 dB is a factor of about 0.501. Were it close to 1, processed and bypassed samples
        // could not be told apart.
        ASSERT_LT (g, 0.6f);

        // the first block whole, the second bypassed after its ninth frame (the 25th in all)
        for (int block = 0; block < 2; ++block)
        {
            auto buffer = SingleContainerNetwork::ramp (c.numChannels, 16);
            rig.process (buffer);

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < 16; ++i)
                {
                    const auto x = SingleContainerNetwork::input (ch, i);
                    const auto processed = block == 0 || i < 9;
                    ASSERT_FLOAT_EQ (buffer.getSample (ch, i), processed ? g * x : x)
                        << c.path << " block " << block << " channel " << ch << " sample " << i;
                }
        }

        EXPECT_EQ (bypasser->count, 32) << c.path;
    }
}

TEST (FixedBlockXNode, BlockSizeTextChoosesTheChunkWithAFallbackOf64)
{
    struct Case { const char* text; int size; bool processes; };

    for (auto c : { Case { "48", 64, true }, Case { "16", 16, true }, Case { "1024", 1024, false }, Case { "abc", 64, true },
                    Case { "4", 64, true }, Case { "512", 512, true } })
    {
        SingleContainerNetwork rig ("container.fix_blockx");
        auto* probe = rig.add<ProbeNode> ("p");
        auto* affine = rig.add<AffineNode> ("a", 3.0f, 0.0f);
        rig.prepare (1, 2048);

        // The text is set after preparation, so the container itself has to pass the new size on
        // to its children.
        rig.node()->setNodePropertyValue ("BlockSize", c.text);
        auto* x = dynamic_cast<FixedBlockXNode*> (rig.node());
        // Two sizes are checked: the one resulting from the text, and the one the children were
        // last prepared for. They agree here but can differ after a rejected text.
        EXPECT_EQ (x->getBlockSize(), c.size) << c.text;
        EXPECT_EQ (x->getAppliedBlockSize(), c.size) << c.text;
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, c.size) << c.text;   // re-prepared with it

        auto buffer = SingleContainerNetwork::ramp (1, 2048);
        rig.process (buffer);

        // 1024 is accepted as a size and used for preparation, but processing then leaves the
        // children uncalled and the signal as it came in.
        if (c.processes)
        {
            EXPECT_EQ (probe->lengths, chunksOf (2048, c.size)) << c.text;
            // Sample 700 lies beyond the first chunk for every size that processes, even for 512.
            EXPECT_NEAR (buffer.getSample (0, 700), affine->apply (SingleContainerNetwork::input (0, 700)), 1e-4f);
        }
        else
        {
            EXPECT_TRUE (probe->lengths.empty()) << c.text;
            EXPECT_EQ (buffer.getSample (0, 700), SingleContainerNetwork::input (0, 700));
        }
    }
}

TEST (DynamicBlockSizeNode, BlockSizeParameterChoosesPerSampleOrChunks)
{
    struct Case { double index; int size; };

    // The parameter is an index, not a size: 0 selects single samples, and the other tested values
    // follow 4 * 2^index, so 1 gives 8, 4 gives 64 and 7 gives 512.
    for (auto c : { Case { 0.0, 1 }, Case { 4.0, 64 }, Case { 1.0, 8 }, Case { 7.0, 512 } })
    {
        SingleContainerNetwork rig ("container.dynamic_blocksize");
        auto* probe = rig.add<ProbeNode> ("p");
        auto* affine = rig.add<AffineNode> ("a", -2.0f, 0.25f);
        rig.prepare (2, 1024);

        rig.node()->getParameterFromName ("BlockSize")->setValueSync (c.index);
        auto* dyn = dynamic_cast<DynamicBlockSizeNode*> (rig.node());
        EXPECT_EQ (dyn->getAppliedBlockSize(), c.size);
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, c.size);

        // 1000 samples are fewer than the prepared 1024 and leave a remainder for the larger
        // chunks: 64 ends with 40, 512 with 488.
        auto buffer = SingleContainerNetwork::ramp (2, 1000);
        rig.process (buffer);

        // At size 1 the children are called per frame, so the probe has frames to count instead of
        // block lengths.
        if (c.size == 1)
            EXPECT_EQ (probe->frameChannels.size(), 1000u);
        else
            EXPECT_EQ (probe->lengths, chunksOf (1000, c.size)) << c.size;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), affine->apply (SingleContainerNetwork::input (ch, i)), 1e-4f) << c.size;
    }
}

TEST (DynamicBlockSizeNode, ValuesOutsideTheListAreIgnored)
{
    SingleContainerNetwork rig ("container.dynamic_blocksize");
    auto* dyn = dynamic_cast<DynamicBlockSizeNode*> (rig.node());

    // 8 is one past the last valid index, 7. The setter is called directly, so no parameter range
    // can limit the value first, and the initial 64 has to survive.
    for (double v : { -1.0, 8.0, 100.0 })
    {
        dyn->setBlockSize (v);
        EXPECT_EQ (dyn->getRequestedBlockSize(), 64) << v;
    }
}

TEST (RepitchNode, ChildrenReceiveTheBlockLengthDividedByTheFactor)
{
    struct Case { double factor; int n; int m; int channels; };

    // m is n divided by the factor: 512 / 2 = 256, 1024 / 0.5 = 2048, 300 / 1.5 = 200.
    for (auto c : { Case { 2.0, 512, 256, 1 }, Case { 0.5, 1024, 2048, 1 }, Case { 1.0, 300, 300, 2 }, Case { 1.5, 300, 200, 2 } })
    {
        SingleContainerNetwork rig ("container.repitch");
        auto* probe = rig.add<ProbeNode> ("p");
        rig.prepare (c.channels, c.n);
        // The factor is set only after this, so the room has to suffice before it is known; a
        // factor of 0.5 doubles the block.
        EXPECT_GE (probe->getCurrentSpecs().blockSize, c.m);   // room for the longest block
        // Unlike an oversampler, this container changes the length its children get but not the
        // rate they are told.
        EXPECT_EQ (probe->getCurrentSpecs().sampleRate, 44100.0);

        rig.node()->getParameterFromName ("RepitchFactor")->setValueSync (c.factor);
        auto buffer = SingleContainerNetwork::ramp (c.channels, c.n);
        rig.process (buffer);

        ASSERT_EQ (probe->lengths.size(), 1u);
        EXPECT_EQ (probe->lengths[0], c.m) << c.factor;
        EXPECT_EQ (probe->channels[0], c.channels);
    }
}

TEST (RepitchNode, FactorOneWithoutInterpolationGivesTheChildsResult)
{
    SingleContainerNetwork rig ("container.repitch");
    auto* affine = rig.add<AffineNode> ("a", 2.0f, 0.0f);
    rig.prepare (2, 128);
    rig.node()->getParameterFromName ("Interpolation")->setValueSync (2.0);

    auto buffer = SingleContainerNetwork::ramp (2, 128);
    rig.process (buffer);

    // zero-order hold at speed 1 delays by nothing beyond its own one-sample history
    int matches = 0;

    // Each output may match the current or the previous input sample, so the loop starts at 1.
    // Requiring more than 120 of the 127 leaves a little room for samples at the edges.
    for (int i = 1; i < 128; ++i)
        if (std::abs (buffer.getSample (1, i) - affine->apply (SingleContainerNetwork::input (1, i - 1))) < 1e-5f
            || std::abs (buffer.getSample (1, i) - affine->apply (SingleContainerNetwork::input (1, i))) < 1e-5f)
            ++matches;

    EXPECT_GT (matches, 120);
}

TEST (OversampleNode, ChildrenRunAtTheFactorTimesRateAndBlockSize)
{
    struct Case { const char* path; int factor; };

    // The path without a number starts with a factor of 2.
    for (auto c : { Case { "container.oversample2x", 2 }, Case { "container.oversample4x", 4 }, Case { "container.oversample16x", 16 },
                    Case { "container.oversample", 2 } })
    {
        SingleContainerNetwork rig (c.path);
        auto* probe = rig.add<ProbeNode> ("p");
        rig.prepare (2, 256);

        EXPECT_EQ (probe->getCurrentSpecs().sampleRate, 44100.0 * c.factor) << c.path;
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 256 * c.factor) << c.path;

        auto buffer = SingleContainerNetwork::ramp (2, 256);
        rig.process (buffer);
        // The up-sampled block arrives in one call, for example 1024 samples at factor 4, and is
        // not cut into pieces of 256.
        EXPECT_EQ (probe->lengths, (std::vector<int> { 256 * c.factor })) << c.path;
        EXPECT_EQ (probe->channels, (std::vector<int> { 2 }));
    }
}

TEST (OversampleNode, ScalingChildGivesTheScaledSignalAfterTheFilterLatency)
{
    // a gain inside the oversampler is linear: the result equals the same filters' output times the gain
    auto run = [] (float gain)
    {
        // Each run builds its own network, so both start with the same filter state and differ
        // only in the gain.
        SingleContainerNetwork rig ("container.oversample4x");
        rig.add<AffineNode> ("a", gain, 0.0f);
        rig.prepare (1, 256);

        juce::AudioBuffer<float> buffer (1, 256);

        // A slow sine, about two periods over the block, passes the filters largely unharmed.
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, std::sin (0.05f * (float) i));

        rig.process (buffer);
        return buffer;
    };

    const auto unity = run (1.0f);
    const auto half = run (0.5f);
    float peak = 0.0f;

    for (int i = 0; i < 256; ++i)
    {
        // Comparing two runs instead of output and input cancels the filters' delay and shape.
        ASSERT_NEAR (half.getSample (0, i), 0.5f * unity.getSample (0, i), 1e-5f) << i;
        peak = juce::jmax (peak, std::abs (unity.getSample (0, i)));
    }

    EXPECT_GT (peak, 0.5f);   // the signal came through the filters
}

TEST (OversampleNode, FailsInFrameContextsOtherRatesAndPolyphonicNetworks)
{
    {
        // A block size of 1 stands for a frame context, which the oversampler refuses.
        SingleContainerNetwork rig ("container.oversample2x");
        rig.prepare (1, 1);
        EXPECT_EQ (rig.errorCode (rig.node()), (uint32_t) Error::IllegalFrameCall);
    }
    {
        // The second argument makes the network polyphonic.
        SingleContainerNetwork rig ("container.oversample2x", true);
        rig.prepare (1, 64);
        EXPECT_EQ (rig.errorCode (rig.node()), (uint32_t) Error::IllegalPolyphony);
    }
    {
        // nested in another oversampler the sample rate differs from the network's
        nettest::TestNetworkHolder holder;
        // The outer container runs its children at 88200 Hz, so the inner one sees a rate other
        // than the network's 44100 Hz.
        auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.oversample2x", "outer", { nettest::makeNode ("container.oversample2x", "inner") }) })));
        n->setChannelCount (1);
        n->prepareToPlay (44100.0, 64);
        EXPECT_EQ (n->getErrorHandler().getErrorForNode (n->findNodeById ("inner")).code, (uint32_t) Error::SampleRateMismatch);
    }
}

TEST (OversampleNode, OversamplingParameterChangesTheFactorAndRePreparesTheChildren)
{
    SingleContainerNetwork rig ("container.oversample");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (2, 128);

    struct Case { double value; int factor; };

    // The value is an exponent: 3 gives 2^3 = 8 and 0 gives 1, while 9 is limited to the largest
    // factor, 16.
    for (auto c : { Case { 3.0, 8 }, Case { 0.0, 1 }, Case { 9.0, 16 } })
    {
        // The checks follow directly, so the new factor and the preparation of the children must
        // be complete when this call returns.
        rig.node()->getParameterFromName ("Oversampling")->setValueAsync (c.value);
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 128 * c.factor) << c.value;

        auto buffer = SingleContainerNetwork::ramp (2, 128);
        rig.process (buffer);
        // The probe keeps the lengths of earlier cases, so only the last entry belongs to this
        // one.
        EXPECT_EQ (probe->lengths.back(), 128 * c.factor) << c.value;
    }
}

TEST (RepitchNode, ResamplingIsLinearSoAScalingChildScalesTheResult)
{
    // down-sampling, the child and up-sampling are linear: a child gain g gives g times the
    // output of a passing child, for every factor and interpolation
    auto run = [] (double factor, double interpolation, float gain, int channels)
    {
        SingleContainerNetwork rig ("container.repitch");
        rig.add<AffineNode> ("a", gain, 0.0f);
        rig.prepare (channels, 256);
        rig.node()->getParameterFromName ("RepitchFactor")->setValueSync (factor);
        rig.node()->getParameterFromName ("Interpolation")->setValueSync (interpolation);

        juce::AudioBuffer<float> out (channels, 512);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                out.setSample (c, i, std::sin (0.03f * (float) i * (float) (c + 1)));

        // Two blocks of 256 go through the same network, so the state carried from one block to
        // the next is covered too.
        for (int pos = 0; pos < 512; pos += 256)
        {
            // Processing works in place on the output buffer. The pointer array has room for two
            // channels, and in mono the second stays null.
            float* pointers[2] = { out.getWritePointer (0, pos), channels > 1 ? out.getWritePointer (1, pos) : nullptr };
            lattix::BlockData d { pointers, nullptr, 256, 0, channels };
            rig.network->process (d);
        }

        return out;
    };

    // 1.3 does not divide 256 evenly, unlike 0.5 and 2.0, so fractional read positions are
    // included.
    for (double factor : { 0.5, 1.3, 2.0 })
        for (double interpolation : { 0.0, 1.0, 2.0 })
            for (int channels : { 1, 2 })
            {
                const auto passing = run (factor, interpolation, 1.0f, channels);
                const auto scaled = run (factor, interpolation, -0.5f, channels);
                float peak = 0.0f;

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 512; ++i)
                    {
                        ASSERT_NEAR (scaled.getSample (c, i), -0.5f * passing.getSample (c, i), 1e-5f)
                            << "factor " << factor << " interpolation " << interpolation << " channel " << c << " sample " << i;
                        peak = juce::jmax (peak, std::abs (passing.getSample (c, i)));
                    }

                // Without this, two silent outputs would satisfy the comparison as well.
                EXPECT_GT (peak, 0.5f) << factor;   // the signal came back
            }
}

TEST (DynamicBlockSizeNode, ABypassChangeNeverHandsChildrenMoreThanTheyWerePreparedFor)
{
    SingleContainerNetwork rig ("container.dynamic_blocksize");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (1, 1024);
    ASSERT_EQ (probe->getCurrentSpecs().blockSize, 64);

    rig.node()->setBypassed (true);   // takes effect with the next preparation
    auto buffer = SingleContainerNetwork::ramp (1, 1000);
    rig.process (buffer);

    // Until the next preparation the children are still set up for 64 samples, so the 1000 have to
    // arrive in chunks although the container is bypassed.
    for (auto length : probe->lengths)
        ASSERT_LE (length, probe->getCurrentSpecs().blockSize);

    // This preparation picks up the bypass: the children get the full 1024, and the 1000 samples
    // then come in one call.
    rig.prepare (1, 1024);
    EXPECT_EQ (probe->getCurrentSpecs().blockSize, 1024);
    rig.process (buffer);
    EXPECT_EQ (probe->lengths.back(), 1000);
}

TEST (RepitchNode, NestedRepitchContainersKeepTheirChildrensBlockSizeBounded)
{
    // each level doubles its children's room: a stored tree of nested ones would otherwise
    // ask for gigabytes, and past about twenty levels for more samples than an int holds
    auto top = nettest::makeNode ("container.repitch", "r0");
    // Both names refer to the same tree data, so whatever is added through deepest also grows the
    // tree under top.
    auto deepest = top;

    for (int i = 1; i < 40; ++i)
    {
        auto child = nettest::makeNode ("container.repitch", "r" + juce::String (i));
        deepest.getOrCreateChildWithName ("Nodes", nullptr).addChild (child, -1, nullptr);
        deepest = child;
    }

    deepest.getOrCreateChildWithName ("Nodes", nullptr).addChild (nettest::makeNode ("core.gain", "g"), -1, nullptr);

    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { top })));
    n->setChannelCount (2);
    n->prepareToPlay (44100.0, 512);

    // The lower bound catches a size that overflowed to zero or below, the upper one a size that
    // went on doubling: 512 doubled 22 times is already 2^31.
    for (auto* node : n->nodes)
    {
        EXPECT_GE (node->getCurrentSpecs().blockSize, 1) << node->getId();
        EXPECT_LE (node->getCurrentSpecs().blockSize, DspNetwork::maxBlockSize) << node->getId();
    }

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    // No output is compared; the block only has to run through all forty levels with the limited
    // sizes.
    n->process (b, nullptr, 0);
}

TEST (RepitchNode, TheInterpolationTypeIsTheValueTruncated)
{
    SingleContainerNetwork rig ("container.repitch");
    auto* repitch = dynamic_cast<RepitchNode*> (rig.node());
    ASSERT_NE (repitch, nullptr);

    // 0.9 and 1.9 separate truncation from rounding, which would give 1 and 2. Values outside the
    // list end at its nearest limit, so 7 becomes 2 and -3 becomes 0.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.9, 0 }, { 1.0, 1 }, { 1.9, 1 }, { 2.0, 2 }, { 7.0, 2 }, { -3.0, 0 } };

    for (auto [value, type] : cases)
    {
        repitch->setInterpolation (value);
        EXPECT_EQ (repitch->getInterpolationType(), type) << value;
    }
}

TEST (FixedBlockNode, InAFrameContextTheChildrenArePreparedForFramesAndABlockShorterThanTheChunkRunsOnce)
{
    {
        // a fixed-block container inside a frame container: the children get single samples
        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.frame2_block", "frame", { nettest::makeNode ("container.fix8_block", "c") }) })));
        auto* probe = nettest::addTestNode<ProbeNode> (*n, *dynamic_cast<NodeContainer*> (n->findNodeById ("c")), "p");
        n->setChannelCount (2);
        n->prepareToPlay (44100.0, 256);
        // A block size of 1 is passed on as it is and not raised to the chunk of 8, whereas a
        // longer block below the chunk size is prepared for the full chunk.
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 1);
    }

    SingleContainerNetwork rig ("container.fix256_block");
    auto* probe = rig.add<ProbeNode> ("p");
    rig.prepare (2, 128);
    auto buffer = SingleContainerNetwork::ramp (2, 128);
    rig.process (buffer);
    EXPECT_EQ (probe->lengths, (std::vector<int> { 128 }));
}

TEST (OversampleNode, ABypassedOversamplerRunsItsChildrenAtTheIncomingRateWithoutFilters)
{
    SingleContainerNetwork rig ("container.oversample4x");
    auto* probe = rig.add<ProbeNode> ("p");
    auto* affine = rig.add<AffineNode> ("a", 0.5f, 0.125f);
    // Set before preparation, so the children are prepared only with the bypass already in place.
    rig.node()->setBypassed (true);
    rig.prepare (2, 256);

    EXPECT_EQ (probe->getCurrentSpecs().sampleRate, 44100.0);
    EXPECT_EQ (probe->getCurrentSpecs().blockSize, 256);

    auto buffer = SingleContainerNetwork::ramp (2, 256);
    rig.process (buffer);
    EXPECT_EQ (probe->lengths, (std::vector<int> { 256 }));

    // no filter delay: each sample is the child's arithmetic on the same input sample
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (buffer.getSample (c, i), affine->apply (SingleContainerNetwork::input (c, i)), 1e-5f) << c << " " << i;
}

TEST (FixedBlockXNode, AnInvalidBlockSizeFallsBackTo64WithoutPreparingAgain)
{
    // 256 splits evenly into chunks of 128, while 1000 leaves a last one of 104.
    for (int blockSize : { 256, 1000 })
    {
        SingleContainerNetwork rig ("container.fix_blockx");
        auto* probe = rig.add<ProbeNode> ("p");
        rig.prepare (2, blockSize);
        auto* x = dynamic_cast<FixedBlockXNode*> (rig.node());
        ASSERT_NE (x, nullptr);

        rig.node()->setNodePropertyValue ("BlockSize", "128");
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 128) << "prepared again with it";

        // The rejected text changes only the requested size. The applied size stays at 128 because
        // the children have not been prepared again.
        rig.node()->setNodePropertyValue ("BlockSize", "100");
        EXPECT_EQ (x->getBlockSize(), 64);
        EXPECT_EQ (probe->getCurrentSpecs().blockSize, 128) << "not prepared again";
        EXPECT_EQ (x->getAppliedBlockSize(), 128);

        // the children still get the chunks they were prepared for
        probe->lengths.clear();
        auto buffer = SingleContainerNetwork::ramp (2, blockSize);
        rig.process (buffer);
        ASSERT_FALSE (probe->lengths.empty());

        for (auto l : probe->lengths)
            EXPECT_LE (l, 128);

        // Chunks of 64 would pass the limit above too; the first length shows that the applied
        // size is used and not the requested one.
        EXPECT_EQ (probe->lengths.front(), 128);
    }
}
