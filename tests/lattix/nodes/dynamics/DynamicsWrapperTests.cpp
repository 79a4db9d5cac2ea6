/*
 * Tests the compressor, limiter, gate and envelope follower nodes by rendering known signals and
 * comparing the result with a reference: the engine's core run separately, a formula worked out in
 * the test, or the same node at another block size. Most tests go through DynamicsRig, which sets
 * the parameters by name, prepares the node and renders in blocks or frames. Modulation output,
 * sidechain modes, display buffers, stored parameter ranges and a mode change from a second thread
 * are covered too. Many comparisons are exact, so a change in the order of the arithmetic can fail
 * them.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/dynamics/EnvelopeFollower.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace lattix;

namespace
{
// Owns one node with its parameter list and brings it into a playable state: defaults first, then
// prepare for 44.1 kHz and two channels, then reset. A test that needs another channel count must
// prepare and reset again.
template <typename T>
struct DynamicsRig
{
    DynamicsRig()
    {
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.prepare ({ 44100.0, 4096, 2, nullptr });
        node.reset();
    }

    // Parameters are found by their exact ID, so the spelling "Threshhold" matters. A name that
    // matches nothing changes nothing and raises no failure.
    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    /** Blocks of a size over the channels, or frames (0; 1 or 2 channels). */
    void render (juce::AudioBuffer<float>& b, int blockSize)
    {
        // Without an increment in the loop head, each path advances the position itself: by one
        // for a frame, by the block's length otherwise.
        for (int pos = 0; pos < b.getNumSamples(); )
        {
            if (blockSize == 0)
            {
                if (b.getNumChannels() == 1)
                    node.processMonoFrame (*b.getWritePointer (0, pos));
                else
                    node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));

                ++pos;
                continue;
            }

            // Room for eight channel pointers, which is the upper limit for buffers passed to the
            // block path.
            float* ch[8];

            for (int c = 0; c < b.getNumChannels(); ++c)
                ch[c] = b.getWritePointer (c, pos);

            // The last block takes what is left: 6000 samples in blocks of 4096 run as 4096 and
            // 1904.
            BlockData d { ch, nullptr, juce::jmin (blockSize, b.getNumSamples() - pos), 0, b.getNumChannels() };
            node.process (d);
            pos += d.numSamples;
        }
    }

    // Declared before the parameters, whose callbacks act on it, so it is destroyed after them.
    T node;
    parameter::data::List parameters;
};

// A sine whose first half peaks near 0.9 (about -1 dB) and whose second half near 0.05 (about -26
// dB), so a threshold of -20 dB lies between them. The second channel has half that level, and the
// phase differs per channel, so swapped or copied channels show up in a comparison.
juce::AudioBuffer<float> loudThenQuiet (int numChannels, int length)
{
    juce::AudioBuffer<float> b (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (i < length / 2 ? 0.9f : 0.05f) * std::sin (0.05f * (float) i + (float) c) * (c == 1 ? 0.5f : 1.0f));

    return b;
}
}

TEST (DynamicsNodes, TheCompressorMatchesTheEngineCoreAtEveryBlockSizeAndInFrames)
{
    constexpr int length = 6000;

    // the engine's compressor run on its own as the reference
    chunkware_simple::SimpleComp reference;
    reference.setSampleRate (44100.0);
    reference.setThreshold (-20.0);
    // The core takes the reciprocal of the ratio, so 0.25 here matches the node's 4.0 below.
    reference.setRatio (0.25);
    reference.setAttack (5.0);
    // The rigs below set no release, so the exact comparison also holds the node's default to 50
    // ms.
    reference.setRelease (50.0);
    auto expected = loudThenQuiet (2, length);

    for (int i = 0; i < length; ++i)
        reference.process (*expected.getWritePointer (0, i), *expected.getWritePointer (1, i));

    for (int blockSize : { 1, 7, 512, 4096, 0 })
    {
        DynamicsRig<dynamics::comp> rig;
        rig.set ("Threshhold", -20.0);
        rig.set ("Ratio", 4.0);
        rig.set ("Attack", 5.0);
        auto b = loudThenQuiet (2, length);
        rig.render (b, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (b.getSample (c, i), expected.getSample (c, i)) << blockSize << " sample " << i;

        // The core's envelope is the reduction in dB and the modulation value is one minus the
        // gain. A reduction of 6 dB is a gain of about 0.501 and a value of about 0.499.
        EXPECT_NEAR (rig.node.getModValue(), 1.0 - std::pow (10.0, -reference.getEnvelope() / 20.0), 1e-6);
    }
}

TEST (DynamicsNodes, TheSidechainKeysTheFirstChannelAndLeavesTheSecondAlone)
{
    DynamicsRig<dynamics::comp> rig;
    rig.set ("Threshhold", -40.0);
    rig.set ("Ratio", 8.0);
    rig.set ("Attack", 0.0);
    rig.set ("Sidechain", 2.0);

    juce::AudioBuffer<float> b (2, 2000);

    for (int i = 0; i < 2000; ++i)
    {
        b.setSample (0, i, 0.01f);                          // far below the threshold on its own
        b.setSample (1, i, i < 1000 ? 0.0f : 0.9f);         // the key
    }

    // Rendering works in place, so the input is kept for the comparison of the second channel.
    const auto key = b;
    rig.render (b, 256);

    EXPECT_NEAR (b.getSample (0, 500), 0.01f, 1e-6f) << "a silent key leaves the signal alone";
    // The key of 0.9 is about 39 dB over the threshold; at 8:1 that settles at roughly 34 dB of
    // reduction, which takes 0.01 to about 0.0002.
    EXPECT_LT (b.getSample (0, 1999), 0.005f) << "a loud key ducks it";

    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (b.getSample (1, i), key.getSample (1, i));

    EXPECT_GT (rig.node.getModValue(), 0.5f);
}

TEST (DynamicsNodes, ThreeChannelsPassButTheModulationFollowsTheCore)
{
    DynamicsRig<dynamics::limiter> rig;
    rig.set ("Threshhold", -20.0);
    auto b = loudThenQuiet (3, 512);
    const auto copy = b;
    rig.render (b, 512);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (c, i), copy.getSample (c, i));

    double v = -1.0;
    EXPECT_FALSE (rig.node.handleModulation (v)) << "no reduction yet: nothing new";

    // The same node continues with two channels, which it does process, so the earlier block must
    // not have left it in a state that blocks ducking.
    auto stereo = loudThenQuiet (2, 512);
    rig.render (stereo, 512);
    EXPECT_TRUE (rig.node.handleModulation (v));
    EXPECT_GT (v, 0.0);
    EXPECT_FALSE (rig.node.handleModulation (v)) << "handed out once";
}

TEST (DynamicsNodes, TheGateClosesOnQuietSignalsAndIgnoresTheRatio)
{
    for (double ratio : { 1.0, 16.0 })
    {
        DynamicsRig<dynamics::gate> rig;
        rig.set ("Threshhold", -20.0);
        rig.set ("Attack", 0.0);
        rig.set ("Release", 1.0);
        rig.set ("Ratio", ratio);

        auto b = loudThenQuiet (2, 8000);
        rig.render (b, 64);

        // The two windows lie well inside the halves, which meet at sample 4000. The second starts
        // 3000 samples, about 68 ms, after the drop, long enough for a release of 1 ms.
        EXPECT_GT (b.getMagnitude (0, 1000, 1000), 0.8f) << ratio;
        EXPECT_LT (b.getMagnitude (0, 7000, 1000), 1e-3f) << ratio;
        EXPECT_NEAR (rig.node.getModValue(), 1.0f, 1e-3f) << "fully closed: all ducked";
    }
}

TEST (DynamicsNodes, TheEnvelopeFollowerMatchesItsClosedFormAndCanReplaceTheSignal)
{
    constexpr int length = 3000;
    // The coefficient leaves 1 % of a step after the given time. For 10 ms that is 441 samples and
    // a coefficient of about 0.9896; for 50 ms it is 2205 samples and about 0.9979.
    const auto attackC = std::exp (std::log (0.01) / (10.0 * 44100.0 * 0.001));
    const auto releaseC = std::exp (std::log (0.01) / (50.0 * 44100.0 * 0.001));

    for (int blockSize : { 1, 13, 1024, 0 })
    {
        DynamicsRig<dynamics::envelope_follower<1>> rig;
        rig.set ("Attack", 10.0);
        rig.set ("Release", 50.0);
        rig.set ("ProcessSignal", 1.0);
        auto b = loudThenQuiet (2, length);
        const auto input = b;
        rig.render (b, blockSize);

        double env = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto level = (double) juce::jmax (std::abs (input.getSample (0, i)), std::abs (input.getSample (1, i)));
            // The distance to the level shrinks by the coefficient, chosen by direction. Starting
            // at 0 with a level of 0.5, the first attack step gives 0.5 - 0.5 x 0.9896, about
            // 0.0052.
            env = (env - level) * (env < level ? attackC : releaseC) + level;
            ASSERT_NEAR (b.getSample (0, i), env, 1e-5) << blockSize << " sample " << i;
            // One envelope is computed from the louder channel and written to both.
            ASSERT_EQ (b.getSample (1, i), b.getSample (0, i));
        }
    }

    // an attack of 0 follows a rise at once
    DynamicsRig<dynamics::envelope_follower<1>> rig;
    rig.set ("Attack", 0.0);
    float x = 0.7f;
    rig.node.processMonoFrame (x);
    EXPECT_EQ (x, 0.7f) << "the signal stays without ProcessSignal";
    EXPECT_FLOAT_EQ (rig.node.getModValue(), 0.7f);
}

TEST (DynamicsNodes, TheFactoryMakesEveryDynamicsNode)
{
    // The factories must be registered before the network is asked for a node by its path.
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto id : { "gate", "comp", "limiter", "updown_comp", "envelope_follower" })
    {
        auto* n = network->createFromValueTree (true, nettest::makeNode (juce::String ("dynamics.") + id, id), true);
        ASSERT_NE (n, nullptr) << id;
        EXPECT_NE (dynamic_cast<ModulationSourceNode*> (n), nullptr) << id << " has a modulation output";
    }
}

TEST (DynamicsNodes, TheCompressorGetsTheReciprocalOfTheRatio)
{
    struct Case { double ratio; double passed; };

    // A ratio of 0 has no reciprocal and is passed as 1.0, which means no compression.
    for (auto c : { Case { 4.0, 0.25 }, Case { 0.0, 1.0 }, Case { 1.0, 1.0 }, Case { 32.0, 1.0 / 32.0 } })
    {
        DynamicsRig<dynamics::comp> rig;
        rig.set ("Ratio", c.ratio);
        EXPECT_DOUBLE_EQ (rig.node.getCore().getRatio(), c.passed) << c.ratio;
    }
}

TEST (DynamicsNodes, TheDisplayIsAPlotWrittenByTheNodeAtItsRateOncePerBlockOrPerFrame)
{
    DynamicsRig<dynamics::comp> rig;
    rig.set ("Threshhold", -30.0);
    rig.set ("Ratio", 8.0);
    rig.set ("Attack", 1.0);

    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    // The node was already prepared by the rig, so attaching the buffer now has to bring the known
    // sample rate with it.
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

    EXPECT_EQ (buffer->getCurrentWriter(), &rig.node);
    EXPECT_EQ (buffer->propertyObjectClassIndex, 1000) << "a modulation plot";
    EXPECT_EQ (buffer->getWriteBuffer().getNumChannels(), 1) << "the stored specs are applied on attachment; the plot keeps one channel";
    EXPECT_EQ (buffer->getSamplerate(), 44100.0);

    // a block: one value standing for all of its 512 samples
    auto b = loudThenQuiet (2, 1024);
    rig.render (b, 512);
    const auto& w = buffer->getWriteBuffer();
    // Sample 512 is the first one of the second block, so it has to carry the same value as the
    // node's latest modulation output.
    const auto duck = w.getSample (0, 512);

    EXPECT_GT (duck, 0.0f);
    EXPECT_EQ (duck, rig.node.getModValue());

    for (int i = 512; i < 1024; ++i)
        ASSERT_EQ (w.getSample (0, i), duck) << i;

    // frames: one value per sample, following the core (a fresh plot, written from its start)
    buffer = new orvo::SimpleRingBuffer();
    DynamicsRig<dynamics::comp> frames;
    frames.set ("Threshhold", -30.0);
    frames.set ("Ratio", 8.0);
    frames.set ("Attack", 1.0);
    frames.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
    auto f = loudThenQuiet (2, 64);
    frames.render (f, 0);

    // The first buffer's reference w is not used here; the plot is read again through the new
    // buffer. 64 frames fill positions 0 to 63, so position 63 holds the latest value, while
    // position 10 was written when the envelope stood elsewhere.
    EXPECT_EQ (buffer->getWriteBuffer().getSample (0, 63), frames.node.getModValue());
    EXPECT_NE (buffer->getWriteBuffer().getSample (0, 10), buffer->getWriteBuffer().getSample (0, 63));
}

TEST (DynamicsNodes, AnInactiveDisplayWrittenByAnotherNodeIsLeftAlone)
{
    DynamicsRig<dynamics::limiter> rig;
    rig.set ("Threshhold", -30.0);

    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    rig.node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

    DynamicsRig<dynamics::limiter> other;
    // The buffer now belongs to the second node, although the first one still has it attached.
    buffer->setCurrentWriter (&other.node);
    buffer->setActive (false);

    auto b = loudThenQuiet (2, 512);
    rig.render (b, 512);
    // Makes sure the limiter did duck. Otherwise the zeros found in the display could be written
    // values and would prove nothing.
    ASSERT_GT (rig.node.getModValue(), 0.0f);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (buffer->getWriteBuffer().getReadPointer (0), buffer->getWriteBuffer().getNumSamples()), 0.0f);
}

TEST (DynamicsNodes, AnUnchangedGainReportsNoNewModulationValue)
{
    DynamicsRig<dynamics::comp> rig;
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();

    double v = -1.0;
    // The test starts from silence so that the initial value of 0 counts as already known and is
    // not reported as a change.
    rig.render (silence, 256);
    EXPECT_FALSE (rig.node.handleModulation (v)) << "no ducking from the start";

    auto b = loudThenQuiet (2, 256);
    rig.set ("Threshhold", -30.0);
    rig.set ("Ratio", 8.0);
    rig.render (b, 256);
    EXPECT_TRUE (rig.node.handleModulation (v));
    EXPECT_FALSE (rig.node.handleModulation (v)) << "reported once";
}

// Every sidechain mode at 1, 2 and 4 channels against the engine's compressor fed the pair the
// mode names, sample by sample, at several block sizes: the block path chooses its road once
// per block and must still play every sample as the one-sample step does.
TEST (DynamicsNodes, EverySidechainModePlaysItsPairAtOneTwoAndFourChannels)
{
    constexpr int length = 3000;

    // Returns a fresh core for each combination, so no envelope carries over from one to the next.
    auto makeCore = []
    {
        chunkware_simple::SimpleComp c;
        c.setSampleRate (44100.0);
        c.setThreshold (-24.0);
        c.setRatio (0.25);
        c.setAttack (1.0);
        c.setRelease (30.0);
        return c;
    };

    // one sample step by the table of modes, with the core run on its own
    auto step = [] (chunkware_simple::SimpleComp& core, int mode, int numChannels, float* s)
    {
        // The core runs on two copies of the key, whose processed values are thrown away. What
        // counts is the envelope it leaves, which is turned into a gain and applied to the signal
        // pair.
        auto keyed = [&core] (float& a, float& b, float key)
        {
            auto k1 = std::abs (key), k2 = k1;
            core.process (k1, k2);
            const auto g = (float) std::pow (10.0, -core.getEnvelope() / 20.0);
            a *= g;
            b *= g;
        };

        // The cases in which one channel alone is processed: mono, stereo with a sidechain mode
        // set, and four channels with mode 0. The channel is fed to both inputs of the stereo
        // core, and the others keep their samples.
        if (numChannels == 1 || (numChannels == 2 && mode != 0) || (numChannels == 4 && mode == 0))
        {
            auto a = s[0], b = s[0];

            if (numChannels == 2 && mode == 2)
                keyed (a, b, s[1]);
            else
                core.process (a, b);

            s[0] = a;
        }
        else if (numChannels == 2 || mode == 1)
            core.process (s[0], s[1]);
        else
            keyed (s[0], s[1], juce::jmax (std::abs (s[2]), std::abs (s[3])));
    };

    for (int numChannels : { 1, 2, 4 })
        for (int mode : { 0, 1, 2 })
        {
            if (numChannels == 1 && mode == 2)
                continue;   // the key of a mono signal is the implementer's choice

            auto expected = loudThenQuiet (numChannels, length);
            auto core = makeCore();

            for (int i = 0; i < length; ++i)
            {
                // Zeroed, so the channels beyond the current count hold a defined value.
                float s[4] {};

                for (int c = 0; c < numChannels; ++c)
                    s[c] = expected.getSample (c, i);

                step (core, mode, numChannels, s);

                // The result replaces the input in the same buffer, which works because a sample
                // is read before it is written and never read again.
                for (int c = 0; c < numChannels; ++c)
                    expected.setSample (c, i, s[c]);
            }

            for (int blockSize : { 1, 5, 256, 4096 })
            {
                DynamicsRig<dynamics::comp> rig;
                rig.set ("Threshhold", -24.0);
                rig.set ("Ratio", 4.0);
                rig.set ("Attack", 1.0);
                rig.set ("Release", 30.0);
                rig.set ("Sidechain", (double) mode);
                // The rig was prepared for two channels. This repeats the step with the channel
                // count under test and clears the state again before any audio runs.
                rig.node.prepare ({ 44100.0, 4096, numChannels, nullptr });
                rig.node.reset();

                auto b = loudThenQuiet (numChannels, length);
                rig.render (b, blockSize);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (b.getSample (c, i), expected.getSample (c, i))
                            << numChannels << " channels, mode " << mode << ", block " << blockSize << ", channel " << c << ", sample " << i;
            }
        }
}

// A mode set between two blocks takes effect from the first sample of the next block.
TEST (DynamicsNodes, ASidechainModeSetBetweenBlocksPlaysFromTheNextBlock)
{
    constexpr int length = 2048, half = 1024;

    DynamicsRig<dynamics::comp> rig;
    rig.set ("Threshhold", -24.0);
    rig.set ("Ratio", 4.0);
    rig.set ("Attack", 1.0);

    auto b = loudThenQuiet (2, length);
    const auto input = b;

    // The blocks are built by hand because the rig's render runs through a whole buffer and leaves
    // no place to change a parameter between two blocks.
    float* first[2] = { b.getWritePointer (0), b.getWritePointer (1) };
    BlockData d1 { first, nullptr, half, 0, 2 };
    rig.node.process (d1);

    rig.set ("Sidechain", 1.0);
    float* second[2] = { b.getWritePointer (0, half), b.getWritePointer (1, half) };
    BlockData d2 { second, nullptr, length - half, 0, 2 };
    rig.node.process (d2);

    // "Original" leaves the second channel alone from the first sample of its block on
    for (int i = half; i < length; ++i)
        ASSERT_EQ (b.getSample (1, i), input.getSample (1, i)) << i;

    EXPECT_NE (b.getSample (1, 100), input.getSample (1, 100)) << "the first block compressed both channels";
}

// A host or script moves "Sidechain" while the audio thread plays: every block plays one mode
// from its first sample to its last (the second channel is either untouched or ducked
// throughout), and the change races with nothing.
TEST (DynamicsNodesConcurrency, ASidechainModeSetWhileAudioRunsHoldsForAWholeBlock)
{
    constexpr int blockSize = 64, numBlocks = 3000;

    DynamicsRig<dynamics::comp> rig;
    // The settings make the modes easy to tell apart. The louder channel stays at 0.9 in either
    // mode, about 59 dB over the threshold, so a ducked 0.5 falls to roughly 0.0007 and cannot be
    // mistaken for an untouched one.
    rig.set ("Threshhold", -60.0);
    rig.set ("Ratio", 32.0);
    rig.set ("Attack", 0.0);
    rig.set ("Release", 250.0);

    // prime the core so that "Disabled" ducks every sample of both channels
    juce::AudioBuffer<float> primer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (primer.getWritePointer (c), 0.9f, 256);
    rig.render (primer, 256);

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            // Alternates between mode 0 ("Disabled") and mode 1 ("Original") as fast as the
            // scheduler allows.
            rig.set ("Sidechain", (double) (i & 1));
            std::this_thread::yield();
        }
    });

    int mixedBlocks = 0, originalBlocks = 0, disabledBlocks = 0;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (int n = 0; n < numBlocks; ++n)
    {
        // Processing overwrites the channels, so both are refilled before the next block.
        std::fill (left.begin(), left.end(), 0.9f);
        std::fill (right.begin(), right.end(), 0.5f);

        float* ch[2] = { left.data(), right.data() };
        BlockData d { ch, nullptr, blockSize, 0, 2 };
        rig.node.process (d);

        // An untouched sample is still exactly 0.5, so an exact count sorts the block: 64 means
        // the second channel was left alone, 0 means it was ducked throughout, and anything
        // between means the mode changed inside the block.
        const auto untouched = (int) std::count (right.begin(), right.end(), 0.5f);

        if (untouched == blockSize)
            ++originalBlocks;
        else if (untouched == 0)
            ++disabledBlocks;
        else
            ++mixedBlocks;
    }

    done = true;
    // The thread uses the rig and the flag by reference, so it has to end before they go out of
    // scope. Destroying a joinable std::thread would terminate the program, which is why no ASSERT
    // that returns early stands before this line.
    host.join();

    EXPECT_EQ (mixedBlocks, 0);
    // Which modes a run meets depends on thread timing, so the two counts are checked together.
    EXPECT_GT (originalBlocks + disabledBlocks, 0);
}

// The limiter looks ahead by its attack time: a loud burst comes out that many samples late and
// already ducked below the threshold's level, and a quiet signal comes out late and unchanged.
TEST (DynamicsNodes, TheLimiterDelaysTheSignalByItsAttackAndDucksThePeakItSawComing)
{
    constexpr int burstStart = 1000, length = 3000;
    // 1 ms at 44.1 kHz is 44.1 samples, rounded to 44, so the burst from sample 1000 comes out at
    // 1044.
    const auto lookAhead = juce::roundToInt (0.001 * 44100.0);

    DynamicsRig<dynamics::limiter> rig;
    rig.set ("Threshhold", -20.0);
    rig.set ("Attack", 1.0);
    rig.set ("Release", 50.0);

    juce::AudioBuffer<float> b (2, length);
    b.clear();

    for (int c = 0; c < 2; ++c)
        for (int i = burstStart; i < length; ++i)
            b.setSample (c, i, 0.9f);

    rig.render (b, 256);

    for (int i = 0; i < burstStart + lookAhead; ++i)
        ASSERT_EQ (b.getSample (0, i), 0.0f) << "nothing comes out before the delayed burst, sample " << i;

    EXPECT_GT (b.getSample (0, burstStart + lookAhead), 0.0f);
    // By then the envelope has had 45 samples to rise towards 0.9. About 1 % of the distance is
    // left, so the gain is near 0.11 and the output near 0.1.
    EXPECT_LT (b.getSample (0, burstStart + lookAhead), 0.5f) << "the gain fell while the burst was on its way";
    EXPECT_NEAR (b.getSample (0, length - 1), 0.1f, 0.01f) << "held at the threshold";
    // A held level of 0.9 against a threshold of 0.1 needs a gain of 0.111, so the ducked part is
    // about 0.889.
    EXPECT_NEAR (rig.node.getModValue(), 1.0f - 0.1f / 0.9f, 0.01f);

    // below the threshold: the same samples, later
    DynamicsRig<dynamics::limiter> quiet;
    quiet.set ("Threshhold", 0.0);
    quiet.set ("Attack", 2.0);

    auto input = loudThenQuiet (2, 2048);
    input.applyGain (0.5f);
    auto out = input;
    quiet.render (out, 0);

    const auto delay = juce::roundToInt (0.002 * 44100.0);

    // Starts at the delay of 88 samples so that the index into the input never goes below zero.
    for (int i = delay; i < 2048; ++i)
        ASSERT_EQ (out.getSample (1, i), input.getSample (1, i - delay)) << i;
}

// The look-ahead is the attack time, at most 4095 samples; the sidechain key ducks the delayed
// first channel while the second passes undelayed and unchanged.
TEST (DynamicsNodes, TheLimiterLooksAheadAtMost4095SamplesAndKeysItsDelayedSignal)
{
    chunkware_simple::SimpleLimit core;
    core.setSampleRate (44100.0);
    // 250 ms would be 11025 samples, which is cut to the limit. The 0 ms set next counts as 0.02
    // ms, or 0.882 samples, which rounds to 1.
    core.setAttack (250.0);
    EXPECT_EQ (core.getLookAhead(), 4095);
    core.setAttack (0.0);
    EXPECT_EQ (core.getLookAhead(), 1) << "at least 0.02 ms";

    DynamicsRig<dynamics::limiter> rig;
    rig.set ("Threshhold", -20.0);
    rig.set ("Attack", 1.0);
    rig.set ("Sidechain", 2.0);

    juce::AudioBuffer<float> b (2, 2048);

    for (int i = 0; i < 2048; ++i)
    {
        // A constant first channel hides its own delay, so any difference in it comes from the
        // gain.
        b.setSample (0, i, 0.05f);
        b.setSample (1, i, i >= 1000 ? 0.9f : 0.0f);
    }

    const auto input = b;
    rig.render (b, 128);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (b.getSample (1, i), input.getSample (1, i)) << i;

    EXPECT_EQ (b.getSample (0, 500), 0.05f) << "no key, no reduction";
    // The key of 0.9 calls for a gain of 0.1/0.9, which takes 0.05 to about 0.0056.
    EXPECT_NEAR (b.getSample (0, 2047), 0.05f * 0.1f / 0.9f, 0.001f) << "ducked by the key's excess";
}

TEST (DynamicsNodes, AStoredLinearRangeKeepsItsSkewWhileANewNodeGetsTheCentredOne)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    // a compressor saved while its table still listed linear ranges
    auto stored = nettest::makeNode ("dynamics.comp", "old");
    juce::ValueTree parameters ("Parameters");

    // The names are in the order of the node's parameter indices; the comparison below relies on
    // that when it pairs index i with child i.
    for (auto name : { "Threshhold", "Attack", "Release", "Ratio" })
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", name, nullptr);
        p.setProperty ("MinValue", juce::String (name) == "Threshhold" ? -100.0 : (juce::String (name) == "Ratio" ? 1.0 : 0.0), nullptr);
        p.setProperty ("MaxValue", juce::String (name) == "Threshhold" ? 0.0 : (juce::String (name) == "Ratio" ? 32.0 : 250.0), nullptr);
        p.setProperty ("StepSize", 0.1, nullptr);
        p.setProperty ("SkewFactor", 1.0, nullptr);
        p.setProperty ("Value", juce::String (name) == "Ratio" ? 2.0 : 20.0 * (juce::String (name) == "Threshhold" ? -1.0 : 1.0), nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    stored.addChild (parameters, -1, nullptr);
    // A juce::ValueTree is a shared reference, so a plain copy would follow changes made to the
    // stored tree. The deep copy keeps the state from before the node was created.
    const auto before = stored.createCopy();

    auto* old = network->createFromValueTree (true, stored, true);
    auto* fresh = network->createFromValueTree (true, nettest::makeNode ("dynamics.comp", "fresh"), true);
    ASSERT_NE (old, nullptr);
    ASSERT_NE (fresh, nullptr);

    // A skew puts a value in the middle of the range when its proportion raised to the skew is
    // 0.5. For the threshold, -12 dB is at 0.88 of -100 to 0, and 0.88 to the power 5.4223 is 0.5.
    // By the same rule 0.4307 centres 50 ms and 0.2968 centres a ratio of 4.
    const double centredSkews[] = { 5.4223, 0.4307, 0.4307, 0.2968 };

    for (int i = 0; i < 4; ++i)
    {
        auto* o = old->getParameterFromIndex (i);
        auto* f = fresh->getParameterFromIndex (i);
        ASSERT_NE (o, nullptr);
        ASSERT_NE (f, nullptr);
        EXPECT_DOUBLE_EQ ((double) o->getTreeData()["SkewFactor"], 1.0) << i;
        EXPECT_DOUBLE_EQ ((double) o->getRangeObject()["SkewFactor"], 1.0) << i;
        EXPECT_NEAR ((double) f->getRangeObject()["SkewFactor"], centredSkews[i], 1.0e-3) << i;
        EXPECT_TRUE (o->getTreeData().isEquivalentTo (before.getChildWithName ("Parameters").getChild (i))) << i;
    }
}

// Blocks of every size and frames give the limiter's samples and ducking alike: the delay line
// and the peak hold run on across block borders.
TEST (DynamicsNodes, TheLimiterGivesTheSameSamplesAtEveryBlockSizeAndInFrames)
{
    // Builds a new limiter per call, so runs differ in block size alone. It returns the audio
    // together with the final ducking value.
    auto render = [] (int blockSize)
    {
        DynamicsRig<dynamics::limiter> rig;
        rig.set ("Threshhold", -12.0);
        rig.set ("Attack", 3.0);
        rig.set ("Release", 20.0);
        auto b = loudThenQuiet (2, 3 * 4096);
        rig.render (b, blockSize);
        return std::make_pair (b, rig.node.getModValue());
    };

    const auto expected = render (4096);

    // The delay of 3 ms is 132 samples, so sizes 1, 3 and 64 are shorter than the delay line. 511
    // and 4095 do not divide 12288 and end with short blocks of 24 and 3 samples.
    for (int blockSize : { 0, 1, 3, 64, 511, 4095 })
    {
        const auto out = render (blockSize);
        EXPECT_EQ (out.second, expected.second) << blockSize;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.first.getNumSamples(); ++i)
                ASSERT_EQ (out.first.getSample (c, i), expected.first.getSample (c, i)) << "block size " << blockSize << ", channel " << c << ", sample " << i;
    }
}

// From 44.1 to 192 kHz the look-ahead is the attack in samples, between 0.02 ms and 4095
// samples, and a pair below the threshold leaves exactly that many samples later.
TEST (DynamicsNodes, TheLimitersDelayIsItsAttackInSamplesAtEveryRateUpToTheLongestLine)
{
    struct Case { double sampleRate, attackMs; int lookAhead; };
    // The expected value is the attack times the rate, rounded and then limited. 42.6 ms at 96 kHz
    // is 4089.6 and gives 4090; 21.4 ms at 192 kHz is 4108.8 and gives 4095; 0 ms at 192 kHz
    // counts as 0.02 ms, or 3.84, and gives 4.
    const Case cases[] = {
        { 44100.0, 0.0, 1 }, { 44100.0, 1.0, 44 }, { 44100.0, 92.85, 4095 }, { 44100.0, 250.0, 4095 },
        { 48000.0, 0.0, 1 }, { 48000.0, 50.0, 2400 }, { 88200.0, 0.02, 2 }, { 96000.0, 42.6, 4090 },
        { 192000.0, 0.0, 4 }, { 192000.0, 21.0, 4032 }, { 192000.0, 21.4, 4095 }, { 192000.0, 250.0, 4095 },
    };

    for (const auto& c : cases)
    {
        // Set up without the rig, which is fixed to 44.1 kHz. The attack arrives before the sample
        // rate, so the look-ahead has to be right after prepare whichever of the two came first.
        dynamics::limiter node;
        parameter::data::List parameters;
        node.createParameters (parameters);

        for (auto& p : parameters)
            p.callback.call (p.id == "Attack" ? c.attackMs : p.defaultValue);

        node.prepare ({ c.sampleRate, 512, 2, nullptr });
        node.reset();
        ASSERT_EQ (node.getCore().getLookAhead(), c.lookAhead) << c.sampleRate << " Hz, " << c.attackMs << " ms";

        // an impulse below the 0 dB threshold, then silence past the longest line
        constexpr int length = 2 * 4096 + 100;
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        b.setSample (0, 10, 0.5f);
        b.setSample (1, 10, -0.25f);

        float* ch[2] = { b.getWritePointer (0), b.getWritePointer (1) };

        for (int pos = 0; pos < length; pos += 512)
        {
            float* p[2] = { ch[0] + pos, ch[1] + pos };
            BlockData d { p, nullptr, juce::jmin (512, length - pos), 0, 2 };
            node.process (d);
        }

        for (int i = 0; i < length; ++i)
        {
            // The impulse at sample 10 must appear once, for example at 54 with a look-ahead of
            // 44. Other positions must be exactly zero, so a smeared or repeated impulse fails as
            // well.
            const auto at = i == 10 + c.lookAhead;
            ASSERT_EQ (b.getSample (0, i), at ? 0.5f : 0.0f) << c.sampleRate << " Hz, " << c.attackMs << " ms, sample " << i;
            ASSERT_EQ (b.getSample (1, i), at ? -0.25f : 0.0f) << c.sampleRate << " Hz, " << c.attackMs << " ms, sample " << i;
        }
    }
}

// A NaN or infinite sample leaves the line once, delayed; it neither sticks in the envelope nor
// stops the limiting of what follows, and the ducking amount stays a number.
TEST (DynamicsNodes, ANonFiniteSamplePassesTheLimiterOnceAndLeavesItsGainAlone)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        DynamicsRig<dynamics::limiter> rig;
        rig.set ("Threshhold", -20.0);
        rig.set ("Attack", 1.0);
        rig.set ("Release", 10.0);

        constexpr int length = 8192;
        juce::AudioBuffer<float> b (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, 0.9f);

        b.setSample (0, 2000, bad);
        rig.render (b, 128);

        const auto lookAhead = rig.node.getCore().getLookAhead();

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                // The bad sample went into channel 0 at 2000 and leaves at 2044. That one position
                // is exempt; the other channel must be finite even there, although both share one
                // gain.
                if (! (c == 0 && i == 2000 + lookAhead))
                {
                    ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << c << " " << i;
                }
            }
        }

        EXPECT_NEAR (b.getSample (0, length - 1), 0.1f, 0.01f);
        EXPECT_TRUE (std::isfinite (rig.node.getModValue()));
    }
}

// A smaller peak close behind a larger one is still in the line when the larger one's hold
// runs out: the held peak must not fall to the present level then, or with a short release
// the smaller peak leaves unlimited (0.8 where the threshold is 0.1).
TEST (DynamicsNodes, ASmallerPeakBehindALargerOneIsStillLimited)
{
    chunkware_simple::SimpleLimit core;
    core.setSampleRate (44100.0);
    core.setThreshold (-20.0);
    core.setAttack (1.0);
    core.setRelease (0.0);

    float loudest = 0.0f;

    for (int i = 0; i < 400; ++i)
    {
        // With a look-ahead of 44 samples the peaks leave at 144 and 154. The second needs a gain
        // of 0.1/0.8 ten samples after the first has gone, and with no release time the envelope
        // drops as soon as the held peak does.
        auto l = i == 100 ? 0.9f : (i == 110 ? 0.8f : 0.0f), r = l;
        core.process (l, r);
        loudest = juce::jmax (loudest, std::abs (l));
    }

    EXPECT_LT (loudest, 0.2f) << "the second peak came out unlimited";
}

// The held peak is the loudest key among the pairs in the line, the leaving one included, while
// the attack time (and with it the look-ahead) shortens and lengthens between samples: a longer
// window finds the older peaks again. Checked against the loudest of the last look-ahead + 1
// keys counted out, through the envelope to the gain and the delayed samples.
TEST (DynamicsNodes, TheLimitersHeldPeakIsTheLoudestKeyInItsLineWhileTheLookAheadChanges)
{
    constexpr double sampleRate = 44100.0, thresholdDb = -20.0;
    constexpr int length = 24000, changeEvery = 53;
    // The look-ahead jumps between 1 and 4095 samples, and with a change every 53 samples the long
    // windows are usually cut short before they could fill with new keys.
    const double attacks[] = { 1.0, 0.02, 40.0, 92.85, 5.0, 0.5, 92.85, 0.02, 20.0, 60.0, 2.0 };

    for (auto releaseMs : { 0.0, 5.0 })
    {
        chunkware_simple::SimpleLimit core;
        core.setSampleRate (sampleRate);
        core.setThreshold (thresholdDb);
        core.setRelease (releaseMs);
        core.reset();

        // The fixed seed makes each run see the same signal.
        juce::Random random (63);
        std::vector<float> left, right, keys;
        double envelope = 0.0, attackCoefficient = 0.0;
        const auto releaseCoefficient = orvo::DynamicsEnvelope::getCoefficient (releaseMs, sampleRate);
        const auto threshold = std::pow (10.0, thresholdDb / 20.0);

        for (int i = 0; i < length; ++i)
        {
            if (i % changeEvery == 0)
            {
                const auto attackMs = attacks[(size_t) (i / changeEvery) % std::size (attacks)];
                core.setAttack (attackMs);
                // Applies the same lower limit of 0.02 ms that the core puts on its attack, so an
                // attack set below it would still match.
                attackCoefficient = orvo::DynamicsEnvelope::getCoefficient (juce::jmax (0.02, attackMs), sampleRate);
            }

            // sparse peaks of every size, the channels apart
            auto spike = [&random] { const auto x = random.nextFloat(); return (random.nextBool() ? 1.0f : -1.0f) * x * x * x * x; };
            // The fourth power makes large values rare: a random 0.5 becomes 0.0625, and 0.9
            // becomes about 0.66.
            left.push_back (spike());
            right.push_back (0.5f * spike());
            keys.push_back (juce::jmax (std::abs (left.back()), std::abs (right.back())));

            // Read after a possible change of the attack, since the new length applies from this
            // sample on.
            const auto lookAhead = core.getLookAhead();
            const auto oldest = juce::jmax (0, i - lookAhead);
            // The window holds look-ahead + 1 keys, from the pair now leaving to the one just
            // added. In the first samples it is shorter because it cannot reach before index 0.
            const auto peak = (double) *std::max_element (keys.begin() + oldest, keys.end());

            envelope = peak + (peak > envelope ? attackCoefficient : releaseCoefficient) * (envelope - peak);
            // Above the threshold the gain brings the envelope down to it: an envelope of 0.4
            // against 0.1 gives 0.25.
            const auto gain = envelope > threshold ? threshold / envelope : 1.0;

            auto l = left.back(), r = right.back();
            core.process (l, r);

            // The gain is compared before the samples, so a failure here points to the held peak
            // or the envelope and not to the delay.
            ASSERT_DOUBLE_EQ (core.getGainFactor(), gain) << "release " << releaseMs << " ms, sample " << i << ", look-ahead " << lookAhead;

            const auto delayed = i - lookAhead;
            // The product is formed in double and rounded to float once, which the exact
            // comparison depends on. Before the line has filled, the output is zero. When the
            // look-ahead grows, the index steps back and older samples come out again.
            ASSERT_EQ (l, delayed < 0 ? 0.0f : (float) (left[(size_t) delayed] * gain)) << "release " << releaseMs << " ms, sample " << i;
            ASSERT_EQ (r, delayed < 0 ? 0.0f : (float) (right[(size_t) delayed] * gain)) << "release " << releaseMs << " ms, sample " << i;
        }
    }
}
