/*
 * Renders test signals through the JUCE-based nodes and holds the result against a formula, a
 * parameter read back or JUCE's own processor. A node tested directly first gets its defaults
 * through the parameter callbacks, then the values the test is about, and is prepared before audio
 * runs. The render helper drives it in blocks or frame by frame, so both paths can be compared.
 * Other tests reach the nodes through a network, where the factories have to be registered first.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/ReverbNode.h"
#include "lattix/nodes/jdsp/JChorus.h"
#include "lattix/nodes/jdsp/JCompressor.h"
#include "lattix/nodes/jdsp/JLinkwitzRiley.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace
{
constexpr double sampleRate = 44100.0;
// 12288 samples, about 279 ms. The tests read the later part of the signal, so the length has to
// leave time for filters, ramps and delays to settle first.
constexpr int length = 3 * 4096;

// Sends every default through its callback, the way a later parameter change goes. The caller
// keeps the filled list and moves single parameters by their index in it.
template <typename Node>
void applyDefaults (Node& node, parameter::data::List& list)
{
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);
}

// Both channels get the same full-scale sine. The phase is worked out from the sample index in
// double precision, so it doesn't drift and two calls give identical samples.
juce::AudioBuffer<float> sines (double frequency)
{
    juce::AudioBuffer<float> b (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));

    return b;
}

// Processes the stereo buffer in place. A block size of 0 stands for the frame path, one
// processStereoFrame call per sample; without that branch the block loop would never advance.
template <typename Node>
void render (Node& node, juce::AudioBuffer<float>& b, int blockSize)
{
    if (blockSize == 0)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            node.processStereoFrame (*b.getWritePointer (0, i), *b.getWritePointer (1, i));

        return;
    }

    for (int pos = 0; pos < b.getNumSamples(); pos += blockSize)
    {
        float* ch[2] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
        // The last block may be shorter: at size 7, 12288 samples make 1755 full blocks and one of
        // 3.
        BlockData d { ch, nullptr, juce::jmin (blockSize, b.getNumSamples() - pos), 0, 2 };
        node.process (d);
    }
}
}

TEST (JdspNodes, TheLinkwitzRileyLowPassFollowsItsAnalyticResponseAtEveryBlockSize)
{
    juce::AudioBuffer<float> reference;

    // The first size, 4096, fills the reference that the others are compared with, ending with the
    // frame path at 0.
    for (int blockSize : { 4096, 1, 7, 512, 0 })
    {
        jdsp::jlinkwitzriley node;
        parameter::data::List list;
        applyDefaults (node, list);
        list[0].callback.call (500.0);
        node.prepare ({ sampleRate, 4096, 2, nullptr });

        auto b = sines (1000.0);
        render (node, b, blockSize);

        // fourth order: 1 / (1 + (f / fc)^4), with the bilinear pre-warp of both frequencies
        const auto w = std::tan (juce::MathConstants<double>::pi * 1000.0 / sampleRate) / std::tan (juce::MathConstants<double>::pi * 500.0 / sampleRate);
        // With f = 1000 and fc = 500 the warped ratio is about 2.003, its fourth power about
        // 16.08, and the expected gain about 0.0585.
        const auto expected = 1.0 / (1.0 + std::pow (w, 4.0));
        // Only the last 3072 samples are measured, after the filter's onset has died away.
        EXPECT_NEAR (b.getMagnitude (0, length * 3 / 4, length / 4), expected, expected * 0.02) << blockSize;

        if (reference.getNumSamples() == 0)
            reference = b;

        // Equality is exact, since splitting the signal must not change the arithmetic. This reads
        // channel 1 while the magnitude above reads channel 0, so both channels are covered.
        for (int i = 0; i < length; i += 101)
            ASSERT_EQ (b.getSample (1, i), reference.getSample (1, i)) << blockSize;
    }
}

TEST (JdspNodes, TheLinkwitzRileyIgnoresCutoffsAtOrPastTheLimits)
{
    jdsp::jlinkwitzriley node;
    parameter::data::List list;
    applyDefaults (node, list);
    EXPECT_EQ (node.processor.getCutoffFrequency(), 2000.0f);

    // The limits themselves are refused, and a refused value leaves the old cutoff standing
    // instead of being clamped. NaN compares false with both limits, so it has to be refused as
    // well.
    for (double v : { 20.0, 20000.0, std::nan (""), 5.0 })
    {
        node.setFrequency (v);
        EXPECT_EQ (node.processor.getCutoffFrequency(), 2000.0f) << v;
    }

    // The fraction is cut off, not rounded: 1.9 selects type 1, the high pass.
    node.setType (1.9);
    EXPECT_EQ (node.processor.getType(), juce::dsp::LinkwitzRileyFilterType::highpass);
    EXPECT_EQ (list[1].valueNames, juce::StringArray ({ "LP", "HP", "AP" }));
}

TEST (JdspNodes, TheCompressorSettlesOnItsStaticCurveAndKeepsRatiosOfAtLeastOne)
{
    struct Case { double ratio; double expected; };
    // The input sits at 0 dB, 12 dB over the threshold. A ratio of 4 leaves 3 dB of that, so the
    // output is -9 dB, a gain of about 0.355.
    const Case cases[] = {
        { 4.0, std::pow (10.0, (-12.0 + 12.0 / 4.0) / 20.0) },
        { 0.5, 1.0 },    // raised to 1: no compression
    };

    for (const auto& c : cases)
    {
        jdsp::jcompressor node;
        parameter::data::List list;
        applyDefaults (node, list);
        EXPECT_EQ (list[0].id, "Treshold");
        list[0].callback.call (-12.0);
        list[1].callback.call (c.ratio);
        node.prepare ({ sampleRate, 512, 2, nullptr });

        juce::AudioBuffer<float> b (2, length);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, length);

        render (node, b, 512);
        // The input is constant, so the last sample shows the static curve once the attack has run
        // its course.
        EXPECT_NEAR (b.getSample (0, length - 1), c.expected, 1e-3) << c.ratio;
    }
}

TEST (FxNodes, TheReverbOutputsOnlyItsTailAndWidthSetsTheWidth)
{
    fx::reverb node;
    parameter::data::List list;
    applyDefaults (node, list);
    node.prepare ({ sampleRate, 512, 2, nullptr });

    EXPECT_EQ (node.r.getParameters().dryLevel, 0.0f);

    // Damping is read as well, to show that moving the width leaves it at its default.
    list[1].callback.call (0.2);
    EXPECT_EQ (node.r.getParameters().width, 0.2f);
    EXPECT_EQ (node.r.getParameters().damping, 0.5f);

    // A value past the top of the range is limited to 1.
    list[0].callback.call (1.5);
    EXPECT_EQ (node.r.getParameters().damping, 1.0f);

    // an impulse: nothing comes out at once, the tail follows
    juce::AudioBuffer<float> b (2, 8192);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    render (node, b, 512);
    // With the dry level at 0, the first sample could only come from the reverb's delay lines,
    // which are still empty.
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
    EXPECT_GT (b.getMagnitude (0, 0, 8192), 0.01f);
}

TEST (JdspNodes, NetworksMakeTheJuceNodesByPath)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

    for (auto path : { "jdsp.jcompressor", "jdsp.jlinkwitzriley", "fx.reverb" })
    {
        // The id is the part after the first dot, so "fx.reverb" becomes "reverb"; the lookups
        // below rely on it.
        const auto id = juce::String (path).fromFirstOccurrenceOf (".", false, false);
        network->createAndAdd (path, id, juce::var (network->getRootNode()));
        ASSERT_NE (network->findNodeById (id), nullptr) << path;
    }

    EXPECT_EQ (network->findNodeById ("jcompressor")->getNumParameters(), 4);
    EXPECT_EQ (network->findNodeById ("jlinkwitzriley")->getNumParameters(), 2);
    EXPECT_EQ (network->findNodeById ("reverb")->getNumParameters(), 3);
}

TEST (JdspNodes, TheChorusPassesTheDrySignalAtMixZeroAndMovesItOtherwise)
{
    for (double mix : { 0.0, 1.0 })
    {
        jdsp::jchorus node;
        parameter::data::List list;
        applyDefaults (node, list);
        list[4].callback.call (mix);
        list[0].callback.call (150.0);      // limited to 99.9 ms
        list[3].callback.call (100.0);      // limited to 99.9 Hz
        node.prepare ({ sampleRate, 512, 2, nullptr });
        node.reset();

        auto b = sines (300.0);
        // Render overwrites b, so the dry signal has to be copied first.
        const auto input = b;
        render (node, b, 512);

        float largestDifference = 0.0f;

        // The comparison starts at sample 6144. The centre delay of 99.9 ms is about 4406 samples,
        // so delayed signal has arrived by then.
        for (int i = length / 2; i < length; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (b.getSample (0, i) - input.getSample (0, i)));

        if (mix == 0.0)
            EXPECT_LT (largestDifference, 1.0e-4f);
        else
            EXPECT_GT (largestDifference, 0.05f);
    }
}

TEST (JdspNodes, TheLinkwitzRileyTellsItsFilterDataTheRateItRunsAt)
{
    NodeLibrary::registerFactories();

    for (double rate : { 44100.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 512 })
        {
            // A new network for each case, so no rate is carried over from the one before.
            nettest::TestNetworkHolder holder;
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode ("jdsp.jlinkwitzriley", "lr") })));

            auto* node = dynamic_cast<InterpretedNode*> (network->findNodeById ("lr"));
            ASSERT_NE (node, nullptr);
            ASSERT_NE (node->getDataSlot (kurn::ExternalData::DataType::FilterCoefficients, 0), nullptr) << "the node has a filter slot";
            auto& object = node->getOpaqueNode();

            orvo::FilterDataObject::Ptr data (new orvo::FilterDataObject());
            // 1.0 is neither of the tested rates, so any write by the node would show.
            data->setSampleRate (1.0);

            // not yet prepared: the data keeps its rate
            object.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, data.get(), 0);
            EXPECT_EQ (data->getSampleRate(), 1.0);

            network->setChannelCount (2);
            network->prepareToPlay (rate, blockSize);
            // Handed over again now that the node has a rate: after both steps the data has to
            // hold the network's rate.
            object.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, data.get(), 0);
            EXPECT_EQ (data->getSampleRate(), rate) << blockSize;

            // and the filter still runs at that block size
            juce::AudioBuffer<float> b (2, blockSize);
            b.clear();
            network->process (b, nullptr, 0);
            EXPECT_EQ (b.getSample (0, 0), 0.0f);
        }
    }
}

TEST (JdspNodes, TheChorusGivesTheSamplesOfJucesChorusFrameByFrameAndInBlocks)
{
    // JUCE's chorus itself, run as the node is: one frame per call, or whole blocks
    struct Case { int numChannels, blockSize; };

    // Block size 0 again means frame by frame, through the mono call when there is one channel.
    for (const auto c : { Case { 2, 0 }, Case { 2, 1 }, Case { 2, 512 }, Case { 1, 0 }, Case { 1, 64 } })
    {
        jdsp::jchorus node;
        juce::dsp::Chorus<float> reference;
        parameter::data::List list;
        applyDefaults (node, list);

        // Moves the node and the reference together. A value set on one side only would make the
        // exact comparison at the end fail.
        const auto set = [&] (double centre, double depth, double feedback, double rate, double mix)
        {
            list[0].callback.call (centre);
            list[1].callback.call (depth);
            list[2].callback.call (feedback);
            list[3].callback.call (rate);
            list[4].callback.call (mix);
            reference.setCentreDelay ((float) centre);
            reference.setDepth ((float) depth);
            reference.setFeedback ((float) feedback);
            reference.setRate ((float) rate);
            reference.setMix ((float) mix);
        };

        set (12.0, 0.8, 0.6, 2.5, 0.7);
        node.prepare ({ sampleRate, 512, c.numChannels, nullptr });
        node.reset();
        reference.prepare ({ sampleRate, 512, (juce::uint32) c.numChannels });

        auto ours = sines (300.0);
        auto theirs = ours;
        // 6144 is twelve blocks of 512, so pos lands on it exactly. If half the length weren't a
        // multiple of 512, the change would be skipped silently.
        const auto half = length / 2;

        for (int pos = 0; pos < length; pos += 512)
        {
            // a change halfway, so that every ramp moves while the signal runs
            if (pos == half)
                set (30.0, 0.3, -0.7, 0.4, 0.25);

            const auto n = juce::jmin (512, length - pos);
            float* ch[2] = { ours.getWritePointer (0, pos), ours.getWritePointer (1, pos) };

            if (c.blockSize == 0)
            {
                for (int i = 0; i < n; ++i)
                {
                    if (c.numChannels == 2)
                        node.processStereoFrame (ch[0][i], ch[1][i]);
                    else
                        node.processMonoFrame (ch[0][i]);
                }
            }
            else
            {
                for (int p = 0; p < n; p += c.blockSize)
                {
                    float* sub[2] = { ch[0] + p, ch[1] + p };
                    BlockData d { sub, nullptr, juce::jmin (c.blockSize, n - p), 0, c.numChannels };
                    node.process (d);
                }
            }

            float* ref[2] = { theirs.getWritePointer (0, pos), theirs.getWritePointer (1, pos) };
            // The reference takes all n samples in one call whatever size the node was given, so
            // equality also proves that splitting a block changes nothing.
            juce::dsp::AudioBlock<float> block (ref, (size_t) c.numChannels, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i))
                    << c.numChannels << " channels, block " << c.blockSize << ", channel " << ch << ", sample " << i;
    }
}
