/*
 * Checks a modulation node against a hand-made signal source: how it binds, picks a read mode from
 * the two sample rates, produces audio or a bare value, and feeds its display. FakeSource hands
 * out a table whose slot 3 points back at itself; bindAndPrepare gives that table to the node,
 * selects the slot and prepares; render then pulls samples block by block, the read position
 * carrying over between calls. Value, intensity and processSignal are set before preparing,
 * because preparing sizes the ramps and jumps them to their targets.
 */
#include "lattix/nodes/modulation/ModBase.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace lattix::modulation;

namespace
{
// The binding test builds its sources from these two numbers, with testHash + 1, which is 78, for
// the one that must be refused.
constexpr int testType = 2, testHash = 77;

struct PlainConfig
{
    // Without a mode the samples reach the output as they were read, so audio-rate tests can
    // compare them with the source for exact equality.
    static constexpr bool hasMode = false;
    bool processSignal = true;
};

struct ModeConfig
{
    // With a mode, signal, value and intensity are combined before the output is written, and the
    // extra mode field picks the formula.
    static constexpr bool hasMode = true;
    bool processSignal = true;
    int mode = 1;
};

template <int NV, typename Config = PlainConfig>
using TestNode = indexable_mod_base<NV, orvo::runtime_target::indexers::fix_hash<testHash>, testType, Config>;

/** A source table over one buffer of values, or a constant when the count is 0. */
struct FakeSource
{
    // The table stores a plain function next to an object pointer, so this has to be static and
    // cast the pointer back. It keeps the arguments of the last call, so a test can look up
    // afterwards what the node passed in.
    static ModulationSignal query (void* object, const orvo::OrvoEvent& e, bool polyphonic)
    {
        auto& s = *static_cast<FakeSource*> (object);
        s.lastPolyphonic = polyphonic;
        s.lastTimeStamp = e.getTimeStamp();
        ++s.numQueries;

        ModulationSignal m;
        m.tag = 1;
        // The signal points into this object instead of copying it: resizing values after a query
        // would leave that pointer dangling, and the source has to outlive the node. The count
        // goes by address too; where it is 0, the constant is the signal.
        m.values = s.values.data();
        m.count = &s.count;
        m.constant = s.constant;
        return m;
    }

    SignalSource table (double rate)
    {
        SignalSource t;
        t.sampleRate = rate;
        t.blockSize = 512;
        // No other slot is filled; the rest keep their default state, which the slot test relies
        // on with index 5.
        t.slots[3] = { this, &FakeSource::query };
        return t;
    }

    std::vector<float> values;
    int count = 0;
    float constant = 0.25f;
    bool lastPolyphonic = false;
    int lastTimeStamp = -1;
    int numQueries = 0;
};

template <typename Node>
void bindAndPrepare (Node& node, FakeSource& source, double sourceRate, double nodeRate, int blockSize,
                     VoiceIndexHandler* h = nullptr)
{
    // The table goes in before prepare, because prepare compares the source rate with the node
    // rate and throws when a positive rate fits neither 1:1 nor 1:8.
    node.onSignalSource (source.table (sourceRate));
    node.setIndex (3.0);
    node.prepare ({ nodeRate, blockSize, 1, h });
}

/** Runs the whole buffer through the node in blocks of blockSize, channel 0 only. */
template <typename Node>
std::vector<float> render (Node& node, int total, int blockSize)
{
    // The source values and node values used here lie between 0 and 1, so a sample the node failed
    // to write stands out as -9.
    std::vector<float> out ((size_t) total, -9.0f);

    for (int pos = 0; pos < total; pos += blockSize)
    {
        float* ch[1] = { out.data() + pos };
        BlockData d;
        d.channels = ch;
        d.numChannels = 1;
        // The last block is cut to what is left, so a total that is no multiple of blockSize never
        // writes past the end of the buffer.
        d.numSamples = juce::jmin (blockSize, total - pos);
        node.process (d);
    }

    return out;
}

std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);

    // Despite the name this is a sine around 0.5 that stays within 0 and 1. Neighbouring values
    // differ, so reading one position too early or too late shows up in a comparison.
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = std::sin (0.37f * (float) i) * 0.5f + 0.5f;

    return v;
}
} // namespace

TEST (ModBase, UnboundNodeLeavesAudioUntouchedAndPublishesNothing)
{
    TestNode<1> node ("test_mod");
    node.prepare ({ 44100.0, 64, 1, nullptr });

    std::vector<float> audio (64, 0.5f);
    float* ch[1] = { audio.data() };
    BlockData d;
    d.channels = ch;
    d.numChannels = 1;
    d.numSamples = 64;
    node.process (d);

    double v = 0.0;
    EXPECT_EQ (audio, std::vector<float> (64, 0.5f));
    EXPECT_FALSE (node.handleModulation (v));
    EXPECT_EQ (node.active, 0);
}

TEST (ModBase, SourceRateSetsReadModeAndAMismatchThrows)
{
    FakeSource source;
    source.count = 8;
    source.values = ramp (8);

    struct Case { double sourceRate; int expectedMode; };

    // A source at the node's own rate is read sample by sample (mode 2), one at an eighth of it,
    // here 5512.5, as control values (mode 1). Zero and negative rates give mode 0 and an inactive
    // node, not an error.
    for (auto c : { Case { 44100.0, 2 }, Case { 44100.0 / 8.0, 1 }, Case { 0.0, 0 }, Case { -1.0, 0 } })
    {
        TestNode<1> node ("test_mod");
        bindAndPrepare (node, source, c.sourceRate, 44100.0, 64);
        EXPECT_EQ (node.rateMode, c.expectedMode) << c.sourceRate;
        EXPECT_EQ (node.active, (c.expectedMode == 1 || c.expectedMode == 2) ? 1 : 0);
    }

    TestNode<1> node ("test_mod");
    // Neither 22050 nor 22050 x 8 = 176400 equals 44100, so prepare has to throw. The error
    // carries the eightfold source rate as expected and the node's rate as actual.
    node.onSignalSource (source.table (22050.0));

    try
    {
        node.prepare ({ 44100.0, 64, 1, nullptr });
        FAIL() << "a mismatched rate must throw";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::SampleRateMismatch);
        EXPECT_EQ (e.expected, 176400);
        EXPECT_EQ (e.actual, 44100);
    }
}

TEST (ModBase, AudioRateBlocksCopyTheSourceAtEveryBlockSize)
{
    constexpr int total = 4096;
    FakeSource source;
    source.values = ramp (total);
    source.count = total;

    // 1, 32, 512 and 4096 divide the total and are rendered and compared; 4096 leaves a remainder
    // of 1 with 7, so that size is only prepared.
    for (int blockSize : { 1, 7, 32, 512, 4096 })
    {
        TestNode<1> node ("test_mod");
        bindAndPrepare (node, source, 44100.0, 44100.0, blockSize);

        // with blocks dividing the count the read position wraps exactly at the end
        if (total % blockSize != 0)
            continue;

        EXPECT_EQ (render (node, total, blockSize), source.values) << blockSize;
        EXPECT_EQ (node.voices.getFirst().readPosition, 0);
    }
}

TEST (ModBase, ControlRateBlocksAreExpandedToEighthRamps)
{
    constexpr int total = 4096, numValues = total / 8;
    FakeSource source;
    source.values = ramp (numValues);
    source.count = numValues;

    // independent: sample 8k+s lies s/8 of the way from value k-1 (the start value for k=0) to value k
    std::vector<float> expected ((size_t) total);
    float previous = 0.0f;

    for (int k = 0; k < numValues; ++k)
    {
        // With a first value of 0.5 and a start of 0, sample 4 is 0.25 and sample 8 the full 0.5:
        // a value is reached one control period after its ramp begins, which is why previous moves
        // on only after all eight samples.
        for (int s = 0; s < 8; ++s)
            expected[(size_t) (8 * k + s)] = previous * (1.0f - (float) s / 8.0f) + source.values[(size_t) k] * ((float) s / 8.0f);

        previous = source.values[(size_t) k];
    }

    // All sizes are multiples of 8, so a block holds whole ramps, from one ramp at size 8 to 512
    // at size 4096. The result must not depend on the size, so the end of a ramp has to carry over
    // into the next block.
    for (int blockSize : { 8, 32, 256, 4096 })
    {
        TestNode<1> node ("test_mod");
        bindAndPrepare (node, source, 44100.0 / 8.0, 44100.0, blockSize);
        const auto out = render (node, total, blockSize);

        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], 1.0e-6f) << "block " << blockSize << " sample " << i;
    }
}

TEST (ModBase, FramesInterpolateInEighthsAndMatchBlocks)
{
    constexpr int total = 256;
    FakeSource source;
    source.values = ramp (total / 8);
    source.count = total / 8;

    // Two nodes are needed because reading moves a node's position; both start at the beginning of
    // the same source.
    TestNode<1> blockNode ("test_mod"), frameNode ("test_mod");
    bindAndPrepare (blockNode, source, 44100.0 / 8.0, 44100.0, 32);
    bindAndPrepare (frameNode, source, 44100.0 / 8.0, 44100.0, 32);

    const auto blocks = render (blockNode, total, 32);

    for (int i = 0; i < total; ++i)
    {
        float s = -9.0f;
        frameNode.processMonoFrame (s);
        ASSERT_NEAR (s, blocks[(size_t) i], 1.0e-6f) << i;

        // Eight frames use up one control value, so the eighth frame moves the position from 0 to
        // 1.
        if (i == 7)
        {
            EXPECT_EQ (frameNode.voices.getFirst().readPosition, 1);
        }
    }
}

TEST (ModBase, ValueOnlyModeAdvancesOncePerBlockAndKeepsAudio)
{
    FakeSource source;
    source.values = ramp (64);
    source.count = 64;

    struct Case { int blockSize; int expectedAdvance; };

    // The advance is the block size over 8, but at least 1: 32 gives 4, 4 gives 1 and 512 gives
    // 64, which wraps to position 0 in a source of 64 values.
    for (auto c : { Case { 32, 4 }, Case { 4, 1 }, Case { 512, 64 } })
    {
        TestNode<1> node ("test_mod");
        node.config.processSignal = false;
        bindAndPrepare (node, source, 44100.0 / 8.0, 44100.0, c.blockSize);

        std::vector<float> audio ((size_t) c.blockSize, 0.75f);
        float* ch[1] = { audio.data() };
        BlockData d;
        d.channels = ch;
        d.numChannels = 1;
        d.numSamples = c.blockSize;
        node.process (d);

        double v = 0.0;
        EXPECT_TRUE (node.handleModulation (v));
        // The published value is the one at the start of the block, before the position advances.
        EXPECT_FLOAT_EQ ((float) v, source.values[0]);
        EXPECT_EQ (node.voices.getFirst().readPosition, c.expectedAdvance % 64) << c.blockSize;
        EXPECT_EQ (audio, std::vector<float> ((size_t) c.blockSize, 0.75f));
    }
}

TEST (ModBase, SlotOutsideTheTableGivesTheValueRamp)
{
    FakeSource source;
    source.count = 0;

    // -1 and 64 are the ends that setIndex clamps to, and 5 is a slot the table leaves at its
    // default. None of them yields a signal, so the node's own value of 0.6 fills the block.
    for (double index : { -1.0, 64.0, 5.0 })
    {
        TestNode<1> node ("test_mod");
        node.onSignalSource (source.table (44100.0));
        node.setValue (0.6);
        node.setIndex (index);
        node.prepare ({ 44100.0, 16, 1, nullptr });

        const auto out = render (node, 16, 16);
        EXPECT_EQ (out, std::vector<float> (16, 0.6f)) << index;
    }
}

TEST (ModBase, IndexRoundsHalvesToEvenAndClamps)
{
    TestNode<1> node ("test_mod");

    struct Case { double in; int slot; };

    // Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. Values beyond the ends
    // stop at -1 and 64.
    for (auto c : { Case { 2.5, 2 }, Case { 3.5, 4 }, Case { 100.0, 64 }, Case { -7.0, -1 }, Case { 63.4, 63 } })
    {
        node.setIndex (c.in);
        EXPECT_EQ (node.slotIndex, c.slot) << c.in;
    }
}

TEST (ModBase, ConstantSignalPassesThroughTheMode)
{
    FakeSource source;
    source.count = 0;
    source.constant = 0.5f;

    TestNode<1, ModeConfig> node ("test_mod");
    node.setValue (0.1);
    node.setIntensity (0.5);
    bindAndPrepare (node, source, 44100.0, 44100.0, 8);

    // unipolar: value + intensity x signal
    EXPECT_EQ (render (node, 8, 8), std::vector<float> (8, 0.1f + 0.5f * 0.5f));
}

TEST (ModBase, ModeTableMatchesItsFormulas)
{
    using M = mod_base<1, orvo::runtime_target::indexers::fix_hash<testHash>, testType, ModeConfig>;
    const float x = 0.8f, v = 0.7f, i = 0.5f;

    // With these inputs mode 0 gives 0.2 + 0.28 = 0.48, mode 1 reaches 1.1 and is clamped to 1,
    // and mode 2 lands at 0.7 + 0.5 x 0.6 = 1.
    EXPECT_FLOAT_EQ (M::applyModeToValue (0, x, v, i), juce::jlimit (0.0f, 1.0f, v - i + i * v * x));
    EXPECT_FLOAT_EQ (M::applyModeToValue (1, x, v, i), 1.0f);
    EXPECT_FLOAT_EQ (M::applyModeToValue (2, x, v, i), juce::jlimit (0.0f, 1.0f, v + i * (2.0f * x - 1.0f)));
    // Mode 3 hands the signal back unclamped, so 1.7 stays 1.7, while the unlisted mode 9 gives 1
    // for the same input. Mode 5 scales the value: 0.7 x 0.9 = 0.63.
    EXPECT_FLOAT_EQ (M::applyModeToValue (3, 1.7f, v, i), 1.7f);
    EXPECT_FLOAT_EQ (M::applyModeToValue (5, x, v, i), v * (1.0f - i + i * x));
    EXPECT_FLOAT_EQ (M::applyModeToValue (9, 1.7f, v, i), 1.0f);
}

TEST (ModBase, BindsOnlyTheMatchingSourceOnce)
{
    struct Source  : orvo::runtime_target::source_base
    {
        Source (int t, int h) : type (t), hash (h) {}
        int getRuntimeHash() const override     { return hash; }
        int getType() const override            { return type; }
        int type, hash;
    };

    // Declared before the node so that they are destroyed after it, since the connection keeps a
    // pointer to its source.
    Source other (testType, testHash + 1), first (testType, testHash), second (testType, testHash);
    TestNode<1> node ("test_mod");

    node.connectToRuntimeTarget (true, other.createConnection());
    EXPECT_FALSE (node.isConnected());

    node.connectToRuntimeTarget (true, first.createConnection());
    // The first match wins: a second fitting source is ignored until the bound one has been
    // disconnected.
    node.connectToRuntimeTarget (true, second.createConnection());
    EXPECT_EQ (node.getCurrentConnection().source, &first);

    node.connectToRuntimeTarget (false, first.createConnection());
    node.connectToRuntimeTarget (true, second.createConnection());
    EXPECT_EQ (node.getCurrentConnection().source, &second);
}

TEST (ModBase, PolyphonicNoteOnStartsReadingAtItsControlPosition)
{
    FakeSource source;
    source.values = ramp (64);
    source.count = 64;

    VoiceIndexHandler handler (true);
    TestNode<256> node ("test_mod");
    bindAndPrepare (node, source, 44100.0 / 8.0, 44100.0, 64, &handler);

    // The voice has to be chosen before the event and stay chosen for handleModulation, as both
    // work on the handler's current voice.
    handler.setVoiceIndex (5);
    orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    // 100 samples are 12.5 control values; the fraction is dropped, so voice 5 starts at position
    // 12.
    e.setTimeStamp (100);
    node.handleOrvoEvent (e);

    EXPECT_TRUE (source.lastPolyphonic);
    EXPECT_EQ (node.voices.getAll()[5].readPosition, 12);

    double v = 0.0;
    EXPECT_TRUE (node.handleModulation (v));
    EXPECT_FLOAT_EQ ((float) v, source.values[12]);
}

TEST (ModBase, DisplayReceivesAFewValuesPerBlockAndTwoEverySixtyFourFrames)
{
    FakeSource source;
    source.count = 0;

    struct Case { int blockSize; int expectedWrites; };

    // One value is written for each full 32 samples: 95 / 32 gives 2, 96 / 32 gives 3 and 512 / 32
    // gives 16.
    for (auto c : { Case { 64, 2 }, Case { 95, 2 }, Case { 96, 3 }, Case { 127, 3 }, Case { 512, 16 } })
    {
        orvo::SimpleRingBuffer::Ptr display (new orvo::SimpleRingBuffer());
        display->setRingBufferSize (1, 2048);
        TestNode<1> node ("test_mod");
        node.setDisplayBuffer (display.get());
        bindAndPrepare (node, source, 44100.0, 44100.0, c.blockSize);

        juce::AudioSampleBuffer readBack (display->getWriteBuffer().getNumChannels(), display->getWriteBuffer().getNumSamples());
        // This first read empties the display, so the next one counts only what render has
        // written.
        display->read (readBack);
        render (node, c.blockSize, c.blockSize);
        EXPECT_EQ (display->read (readBack), c.expectedWrites) << c.blockSize;
    }

    orvo::SimpleRingBuffer::Ptr display (new orvo::SimpleRingBuffer());
    display->setRingBufferSize (1, 2048);
    TestNode<1> node ("test_mod");
    node.setDisplayBuffer (display.get());
    bindAndPrepare (node, source, 44100.0, 44100.0, 64);

    juce::AudioSampleBuffer readBack (display->getWriteBuffer().getNumChannels(), display->getWriteBuffer().getNumSamples());
    display->read (readBack);

    for (int i = 0; i < 128; ++i)
    {
        float s = 0.0f;
        node.processMonoFrame (s);
    }

    EXPECT_EQ (display->read (readBack), 4);
}

TEST (ModBase, PrepareGivesBothRampsTwentyMillisecondsAtTheSignalOrBlockRateAndResetJumpsThem)
{
    FakeSource source;
    source.values = ramp (64);
    source.count = 64;

    struct Case { double rate; int blockSize; bool processSignal; int steps; };

    // A ramp lasts 0.02 s, counted in samples when the signal is processed (44100 x 0.02 = 882)
    // and in blocks otherwise: 44100 / 512 x 0.02 = 1.72 rounds to 2, and 44100 / 4410 x 0.02 =
    // 0.2 rounds to 0, a ramp that jumps.
    for (auto c : { Case { 44100.0, 512, false, 2 }, Case { 44100.0, 512, true, 882 }, Case { 48000.0, 64, false, 15 },
                    Case { 96000.0, 1, true, 1920 }, Case { 44100.0, 441, false, 2 }, Case { 44100.0, 4410, false, 0 } })
    {
        TestNode<256> node ("test_mod");
        node.config.processSignal = c.processSignal;
        node.setValue (0.5);
        node.setIntensity (0.25);
        bindAndPrepare (node, source, c.rate, c.rate, c.blockSize);

        for (auto& v : node.voices.getAll())
        {
            ASSERT_EQ (v.value.numSteps, c.steps) << c.rate << " " << c.blockSize;
            ASSERT_EQ (v.intensity.numSteps, c.steps);
            // A ramp of 0 steps must have a divider of 0, as 1 / steps would divide by zero.
            ASSERT_FLOAT_EQ (v.value.stepDivider, c.steps > 0 ? 1.0f / (float) c.steps : 0.0f);
            ASSERT_EQ (v.value.current, 0.5f) << "reset jumps to the target";
            ASSERT_EQ (v.intensity.current, 0.25f);
            ASSERT_FALSE (v.value.isActive());
            ASSERT_EQ (v.readPosition, 0);
        }
    }
}

TEST (ModBase, AnAttachedDisplayBecomesAPlainModulationPlotWrittenByTheNode)
{
    orvo::SimpleRingBuffer::Ptr display (new orvo::SimpleRingBuffer());
    // Starts at something other than 1000, so the check below proves that attaching the display
    // changed it.
    display->propertyObjectClassIndex = 2001;

    TestNode<1> node ("test_mod");
    node.setDisplayBuffer (display.get());

    EXPECT_EQ (display->propertyObjectClassIndex, 1000);
    EXPECT_EQ (display->getCurrentWriter(), &node);
}
