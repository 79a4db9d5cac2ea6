#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace framepath
{
constexpr double sampleRate = 44100.0;
constexpr int length = 2048;

struct Setting { const char* node; const char* parameter; double value; };

/** A chain of oscillator, gain, filter and compressor inside the given container, each with a
    non-default setting, rendered at the block size over channels of different sines.
*/
juce::AudioBuffer<float> renderThrough (const juce::String& containerPath, int numChannels, int blockSize, double sidechain,
                                        double oscillatorMode = 0.0)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode (containerPath, "box", {
            nettest::makeNode ("core.oscillator", "osc"),
            nettest::makeNode ("core.gain", "g"),
            nettest::makeNode ("filters.svf", "f"),
            nettest::makeNode ("dynamics.comp", "c") }) })));

    const Setting settings[] = {
        { "osc", "Frequency", 330.0 }, { "osc", "Gain", 0.5 }, { "osc", "Mode", oscillatorMode },
        { "g", "Gain", -6.0 },
        { "f", "Frequency", 1800.0 }, { "f", "Q", 2.0 },
        { "c", "Threshhold", -18.0 }, { "c", "Ratio", 4.0 }, { "c", "Attack", 2.0 }, { "c", "Release", 20.0 },
        { "c", "Sidechain", sidechain },
    };

    for (auto& s : settings)
    {
        auto* node = network->findNodeById (s.node);
        EXPECT_NE (node, nullptr) << s.node;

        if (node == nullptr)
            return {};

        auto* p = node->getParameterFromName (s.parameter);
        EXPECT_NE (p, nullptr) << s.node << " " << s.parameter;

        if (p != nullptr)
            p->setValueSync (s.value);
    }

    network->setChannelCount (numChannels);
    network->prepareToPlay (framepath::sampleRate, 512);

    juce::AudioBuffer<float> b (numChannels, framepath::length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < framepath::length; ++i)
            b.setSample (c, i, (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * (700.0 + 450.0 * c) * i / framepath::sampleRate)));

    for (int pos = 0; pos < framepath::length; pos += blockSize)
    {
        const auto n = juce::jmin (blockSize, framepath::length - pos);
        float* channels[8] {};

        for (int c = 0; c < numChannels; ++c)
            channels[c] = b.getWritePointer (c, pos);

        BlockData d { channels, nullptr, n, 0, numChannels };
        network->process (d);
    }

    return b;
}
} // namespace framepath



// The frame containers run their children sample by sample through their frame functions; for
// the nodes whose frame paths were made faster those must play what their block paths play.
TEST (NodeFramePath, OscillatorGainFilterAndCompressorFramesPlayTheirBlocks)
{
    struct Case { const char* frameContainer; int numChannels; double sidechain; };

    const Case cases[] = {
        { "container.frame1_block", 1, 0.0 }, { "container.framex_block", 1, 0.0 },
        { "container.frame2_block", 2, 0.0 }, { "container.framex_block", 2, 0.0 },
        { "container.frame2_block", 2, 1.0 }, { "container.frame2_block", 2, 2.0 },
    };

    for (auto& c : cases)
    {
        const auto reference = framepath::renderThrough ("container.chain", c.numChannels, 512, c.sidechain);
        ASSERT_EQ (reference.getNumChannels(), c.numChannels);

        for (int blockSize : { 1, 3, 64, 512 })
        {
            const auto frames = framepath::renderThrough (c.frameContainer, c.numChannels, blockSize, c.sidechain);
            ASSERT_EQ (frames.getNumChannels(), c.numChannels);

            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                float maxDiff = 0.0f, maxLevel = 0.0f;

                for (int i = 0; i < framepath::length; ++i)
                {
                    maxDiff = juce::jmax (maxDiff, std::abs (frames.getSample (ch, i) - reference.getSample (ch, i)));
                    maxLevel = juce::jmax (maxLevel, std::abs (reference.getSample (ch, i)));
                }

                EXPECT_GT (maxLevel, 0.01f) << c.frameContainer;
                EXPECT_LT (maxDiff, 1.0e-4f) << c.frameContainer << " channels " << c.numChannels << " sidechain " << c.sidechain
                                              << " block " << blockSize << " channel " << ch;
            }
        }
    }
}

// The oscillator's frames of the other band-limited waveforms take their own path beside the
// sine's: they too play what the block path plays, on one and two channels.
TEST (NodeFramePath, SawTriangleAndSquareFramesPlayTheirBlocks)
{
    for (double mode : { 1.0, 2.0, 3.0 })
    {
        for (int numChannels : { 1, 2 })
        {
            const auto path = numChannels == 1 ? "container.frame1_block" : "container.frame2_block";
            const auto reference = framepath::renderThrough ("container.chain", numChannels, 512, 0.0, mode);
            ASSERT_EQ (reference.getNumChannels(), numChannels);

            for (int blockSize : { 1, 64 })
            {
                const auto frames = framepath::renderThrough (path, numChannels, blockSize, 0.0, mode);
                ASSERT_EQ (frames.getNumChannels(), numChannels);

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    float maxDiff = 0.0f;

                    for (int i = 0; i < framepath::length; ++i)
                        maxDiff = juce::jmax (maxDiff, std::abs (frames.getSample (ch, i) - reference.getSample (ch, i)));

                    EXPECT_LT (maxDiff, 1.0e-4f) << "mode " << mode << " channels " << numChannels << " block " << blockSize << " channel " << ch;
                }
            }
        }
    }
}

// The gain's frames of one and two channels ramp as its block path does.
TEST (NodeFramePath, GainFramesPlayTheirBlocks)
{
    auto render = [] (const juce::String& path, int numChannels, int blockSize)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "box", { nettest::makeNode ("core.gain", "g") }) })));
        network->setChannelCount (numChannels);
        network->prepareToPlay (framepath::sampleRate, 512);

        juce::AudioBuffer<float> b (numChannels, framepath::length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < framepath::length; ++i)
                b.setSample (c, i, (float) (c + 1) * 0.1f);

        // a gain change that ramps over the rendered samples
        network->findNodeById ("g")->getParameterFromName ("Gain")->setValueSync (-12.0);

        for (int pos = 0; pos < framepath::length; pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, framepath::length - pos);
            float* channels[2] = { b.getWritePointer (0, pos), b.getWritePointer (numChannels - 1, pos) };
            BlockData d { channels, nullptr, n, 0, numChannels };
            network->process (d);
        }

        return b;
    };

    struct Case { const char* frameContainer; int numChannels; };

    for (auto c : { Case { "container.frame1_block", 1 }, Case { "container.frame2_block", 2 }, Case { "container.framex_block", 2 } })
    {
        const auto reference = render ("container.chain", c.numChannels, 512);

        for (int blockSize : { 1, 7, 512 })
        {
            const auto frames = render (c.frameContainer, c.numChannels, blockSize);

            for (int ch = 0; ch < c.numChannels; ++ch)
                for (int i = 0; i < framepath::length; i += 7)
                    ASSERT_NEAR (frames.getSample (ch, i), reference.getSample (ch, i), 1.0e-6f)
                        << c.frameContainer << " block " << blockSize << " channel " << ch << " sample " << i;

            EXPECT_LT (frames.getSample (0, framepath::length - 1), 0.1f * 0.26f) << "the gain has been applied";
        }
    }
}

namespace framepath
{
/** A chain of oscillator, gain, one-pole and state-variable filter in the frame container,
    optionally followed by an empty chain (a child without a frame function of its own, which
    makes the container call every child frame by frame), rendered at the block size with the
    filters and the gain moved halfway. The oscillator plays at the gain given.
*/
juce::AudioBuffer<float> renderFilterChain (const juce::String& containerPath, int numChannels, int blockSize, bool withEmptyChain,
                                            double oscillatorGain = 1.0)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;

    const auto osc = nettest::makeNode ("core.oscillator", "osc");
    const auto g = nettest::makeNode ("core.gain", "g");
    const auto lp = nettest::makeNode ("filters.one_pole", "lp");
    const auto f = nettest::makeNode ("filters.svf", "f");

    const auto box = withEmptyChain ? nettest::makeNode (containerPath, "box", { osc, g, lp, f, nettest::makeNode ("container.chain", "empty") })
                                    : nettest::makeNode (containerPath, "box", { osc, g, lp, f });

    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { box })));

    const auto set = [network] (const char* node, const char* parameter, double value)
    {
        auto* n = network->findNodeById (node);
        auto* p = n != nullptr ? n->getParameterFromName (parameter) : nullptr;
        EXPECT_NE (p, nullptr) << node << " " << parameter;

        if (p != nullptr)
            p->setValueSync (value);
    };

    set ("osc", "Frequency", 210.0);
    set ("osc", "Gain", oscillatorGain);
    set ("g", "Gain", -3.0);
    set ("lp", "Frequency", 900.0);
    set ("f", "Frequency", 2500.0);

    network->setChannelCount (numChannels);
    network->prepareToPlay (framepath::sampleRate, 512);

    juce::AudioBuffer<float> b (numChannels, framepath::length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < framepath::length; ++i)
            b.setSample (c, i, (float) (0.6 * std::sin (0.031 * (1 + c) * i)));

    for (int pos = 0; pos < framepath::length; pos += blockSize)
    {
        if (pos >= framepath::length / 2 && pos - blockSize < framepath::length / 2)
        {
            set ("g", "Gain", -12.0);
            set ("lp", "Frequency", 300.0);
            set ("f", "Frequency", 700.0);
        }

        const auto n = juce::jmin (blockSize, framepath::length - pos);
        float* channels[8] {};

        for (int c = 0; c < numChannels; ++c)
            channels[c] = b.getWritePointer (c, pos);

        BlockData d { channels, nullptr, n, 0, numChannels };
        network->process (d);
    }

    return b;
}
} // namespace framepath

// Children that read nothing another child writes frame by frame run a run of frames each in
// turn: the samples must be exactly those of calling every child for every frame, across
// parameter ramps and blocks that end inside a run, with the oscillator at full gain (which its
// runs take as it is) and below.
TEST (NodeFramePath, ChildrenRunningTheirOwnFramesPlayExactlyTheFramesOneByOne)
{
    struct Case { const char* frameContainer; int numChannels; double oscillatorGain; };
    const Case cases[] = { { "container.frame1_block", 1, 1.0 }, { "container.frame2_block", 2, 1.0 }, { "container.framex_block", 2, 1.0 },
                           { "container.frame1_block", 1, 0.37 }, { "container.frame2_block", 2, 0.37 } };

    for (auto& c : cases)
    {
        for (int blockSize : { 1, 13, 100, 512 })
        {
            const auto oneByOne = framepath::renderFilterChain (c.frameContainer, c.numChannels, blockSize, true, c.oscillatorGain);
            const auto runs = framepath::renderFilterChain (c.frameContainer, c.numChannels, blockSize, false, c.oscillatorGain);
            ASSERT_EQ (runs.getNumChannels(), c.numChannels);

            int differing = 0;
            float level = 0.0f;

            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                for (int i = 0; i < framepath::length; ++i)
                {
                    differing += runs.getSample (ch, i) != oneByOne.getSample (ch, i) ? 1 : 0;
                    level = juce::jmax (level, std::abs (oneByOne.getSample (ch, i)));
                }
            }

            EXPECT_GT (level, 0.01f) << c.frameContainer;
            EXPECT_EQ (differing, 0) << c.frameContainer << " block " << blockSize << " oscillator gain " << c.oscillatorGain;
        }
    }
}
