#include "lattix/core/DataWrapper.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/SendReceive.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace lattix;

namespace frameruns
{
constexpr double sampleRate = 44100.0;
constexpr int length = 4096 + 300;

struct Setting { const char* parameter; double first, second; };

/** A child of the frame container and its parameters: the first value before playing, the
    second one from the middle of the render on.
*/
struct Child
{
    const char* path;
    std::vector<Setting> settings;
};

struct Render
{
    juce::String container;
    int numChannels = 2;
    int blockSize = 512;
    bool withEmptyChain = false;      // a child without a block of frames: every frame one by one
    int bypassToggleAt = -1;          // the sample from which the child "c0" is bypassed, -1 never
    bool polyphonic = false;
};

juce::AudioBuffer<float> render (const std::vector<Child>& children, const Render& r)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (r.polyphonic);

    auto box = nettest::makeNode (r.container, "box");
    juce::ValueTree nodes ("Nodes");

    for (size_t i = 0; i < children.size(); ++i)
        nodes.addChild (nettest::makeNode (children[i].path, "c" + juce::String ((int) i)), -1, nullptr);

    if (r.withEmptyChain)
        nodes.addChild (nettest::makeNode ("container.chain", "empty"), -1, nullptr);

    box.addChild (nodes, -1, nullptr);

    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { box })));

    if (network == nullptr)
    {
        ADD_FAILURE() << "no network";
        return {};
    }

    const auto set = [&] (bool second)
    {
        for (size_t i = 0; i < children.size(); ++i)
        {
            auto* n = network->findNodeById ("c" + juce::String ((int) i));
            EXPECT_NE (n, nullptr) << children[i].path;

            if (n == nullptr)
                continue;

            for (auto& s : children[i].settings)
            {
                auto* p = n->getParameterFromName (s.parameter);
                EXPECT_NE (p, nullptr) << children[i].path << " " << s.parameter;

                if (p != nullptr)
                    p->setValueSync (second ? s.second : s.first);
            }
        }
    };

    set (false);

    // the dynamic block size's first size is one sample
    if (r.container == "container.dynamic_blocksize")
        if (auto* p = network->findNodeById ("box")->getParameterFromName ("BlockSize"))
            p->setValueSync (0.0);

    network->setChannelCount (r.numChannels);
    network->prepareToPlay (sampleRate, 4096);

    juce::AudioBuffer<float> b (r.numChannels, length);

    for (int c = 0; c < r.numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (0.029 * (1 + c) * i) + 0.2 * std::sin (0.31 * i)));

    bool switched = false;

    for (int pos = 0; pos < length; pos += r.blockSize)
    {
        if (! switched && pos >= length / 2)
        {
            set (true);
            switched = true;
        }

        if (r.bypassToggleAt >= 0 && pos >= r.bypassToggleAt)
            if (auto* n = network->findNodeById ("c0"))
                n->setBypassed (true);

        const auto n = juce::jmin (r.blockSize, length - pos);
        float* channels[8] {};

        for (int c = 0; c < r.numChannels; ++c)
            channels[c] = b.getWritePointer (c, pos);

        BlockData d { channels, nullptr, n, 0, r.numChannels };
        network->process (d);
    }

    return b;
}

/** The number of samples that differ between the runs of frames and the frames one by one. */
int countDifferences (const std::vector<Child>& children, Render r, float& level)
{
    r.withEmptyChain = true;
    const auto oneByOne = render (children, r);
    r.withEmptyChain = false;
    const auto runs = render (children, r);

    int differing = 0;
    level = 0.0f;

    for (int ch = 0; ch < r.numChannels; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const auto a = runs.getSample (ch, i), b = oneByOne.getSample (ch, i);
            differing += (a != b && ! (std::isnan (a) && std::isnan (b))) ? 1 : 0;
            level = juce::jmax (level, std::abs (b));
        }
    }

    return differing;
}

struct Container { const char* path; int numChannels; };

// the one-channel and two-channel frames, a frame container on fewer or more channels than its
// frames have, and a framex container on more channels than run by run
constexpr Container containers[] = { { "container.frame1_block", 1 }, { "container.frame2_block", 2 },
                                     { "container.framex_block", 1 }, { "container.framex_block", 2 },
                                     { "container.frame2_block", 1 }, { "container.frame1_block", 2 },
                                     { "container.framex_block", 4 }, { "container.dynamic_blocksize", 2 } };
} // namespace frameruns

// Every kind of plain node a frame container runs run by run must play the samples of its
// frames one by one: the filters' subtypes that filter per channel and those that don't, the
// oscillator's waveforms, the delays and modulators with state, at block sizes that end inside
// a run and inside a filter's update interval, across parameter changes.
TEST (FrameRuns, EveryNodeKindPlaysTheSamplesOfItsFramesOneByOne)
{
    using frameruns::Child;

    const std::vector<std::vector<Child>> chains = {
        { { "core.oscillator", { { "Mode", 1, 3 }, { "Frequency", 330, 1200 } } }, { "core.gain", { { "Gain", -6, -20 } } } },
        { { "core.oscillator", { { "Mode", 2, 0 }, { "Frequency", 90, 4000 } } } },
        { { "filters.svf", { { "Mode", 2, 3 }, { "Frequency", 800, 3000 }, { "Q", 3, 0.5 } } } },
        { { "filters.svf", { { "Mode", 4, 1 }, { "Frequency", 200, 9000 } } } },
        { { "filters.biquad", { { "Mode", 5, 4 }, { "Frequency", 600, 2500 }, { "Gain", 6, -9 } } } },
        { { "filters.biquad", { { "Mode", 2, 1 }, { "Frequency", 300, 5000 } } } },
        { { "filters.ladder", { { "Frequency", 700, 3000 }, { "Q", 4, 1 } } } },
        { { "filters.moog", { { "Mode", 2, 0 }, { "Frequency", 1500, 400 }, { "Q", 2, 6 } } } },
        { { "filters.moog", { { "Mode", 1, 2 }, { "Frequency", 500, 5000 } } } },
        { { "filters.svf_eq", { { "Mode", 4, 2 }, { "Frequency", 900, 300 }, { "Gain", 9, -6 } } } },
        { { "filters.allpass", { { "Frequency", 300, 2000 } } } },
        { { "filters.ring_mod", { { "Frequency", 440, 1000 } } } },
        { { "filters.one_pole", { { "Mode", 1, 0 }, { "Frequency", 100, 2000 } } } },
        { { "filters.one_pole", { { "Enabled", 1, 0 } } }, { "filters.svf", { { "Enabled", 0, 1 } } } },
        { { "core.gain", { { "Gain", -3, -40 } } }, { "filters.one_pole", { { "Frequency", 900, 300 } } },
          { "filters.moog", { { "Frequency", 2000, 700 } } }, { "core.oscillator", { { "Mode", 3, 1 } } } },
        { { "fx.bitcrush", {} }, { "fx.sampleandhold", {} }, { "fx.haas", {} }, { "fx.phase_delay", {} } },
        { { "jdsp.jdelay", {} }, { "jdsp.jpanner", {} }, { "jdsp.jchorus", {} } },
        { { "core.fix_delay", { { "DelayTime", 3, 11 } } }, { "core.gain", { { "Gain", -1, -9 } } } },
        { { "core.phasor", { { "Frequency", 300, 900 } } }, { "core.fm", { { "Modulator", 0.2, 0.6 }, { "Frequency", 200, 500 } } } },
        { { "routing.ms_encode", {} }, { "routing.selector", {} }, { "routing.matrix", {} },
          { "routing.ms_decode", {} }, { "core.mono2stereo", {} } },
    };

    for (auto& chain : chains)
    {
        for (auto& c : frameruns::containers)
        {
            for (int blockSize : { 1, 13, 512, 4096 })
            {
                frameruns::Render r;
                r.container = c.path;
                r.numChannels = c.numChannels;
                r.blockSize = blockSize;

                float level = 0.0f;
                const auto differing = frameruns::countDifferences (chain, r, level);
                EXPECT_GT (level, 0.001f) << chain.front().path << " in " << c.path << " " << c.numChannels << " block " << blockSize;
                EXPECT_EQ (differing, 0) << chain.front().path << " (" << chain.size() << " children) in " << c.path
                                         << " with " << c.numChannels << " channels, block " << blockSize;
            }
        }
    }
}

// A child bypassed between two blocks, at a sample inside a run, stops where its frames one by
// one would stop; the others keep their state across it.
TEST (FrameRuns, AChildBypassedBetweenBlocksStopsAtTheSameFrame)
{
    using frameruns::Child;
    const std::vector<Child> chain = { { "filters.svf", { { "Frequency", 700, 2000 } } },
                                       { "core.oscillator", { { "Mode", 1, 1 } } },
                                       { "filters.one_pole", { { "Frequency", 3000, 800 } } } };

    for (auto& c : frameruns::containers)
    {
        for (int blockSize : { 1, 13, 512 })
        {
            frameruns::Render r;
            r.container = c.path;
            r.numChannels = c.numChannels;
            r.blockSize = blockSize;
            r.bypassToggleAt = 1001;

            float level = 0.0f;
            EXPECT_EQ (frameruns::countDifferences (chain, r, level), 0) << c.path << " block " << blockSize;
            EXPECT_GT (level, 0.001f);
        }
    }
}

// A polyphonic network's frame container runs the voice's own state run by run (no voice is
// playing outside a voice rendering: the nodes play their first voice's state).
TEST (FrameRuns, APolyphonicNetworkPlaysTheSamplesOfItsFramesOneByOne)
{
    using frameruns::Child;
    const std::vector<Child> chain = { { "core.oscillator", { { "Frequency", 300, 700 } } },
                                       { "core.gain", { { "Gain", -6, -18 } } },
                                       { "filters.svf", { { "Frequency", 700, 2000 } } },
                                       { "filters.one_pole", { { "Frequency", 3000, 800 } } } };

    for (auto& c : frameruns::containers)
    {
        for (int blockSize : { 13, 512 })
        {
            frameruns::Render r;
            r.container = c.path;
            r.numChannels = c.numChannels;
            r.blockSize = blockSize;
            r.polyphonic = true;

            float level = 0.0f;
            EXPECT_EQ (frameruns::countDifferences (chain, r, level), 0) << c.path << " block " << blockSize;
        }
    }
}


// A node type that reads another node's frames keeps its frames one by one also inside the
// data wrapper, which holds it as a member: the wrapper passes the type's declaration on.
TEST (FrameRuns, ADataWrappedNodeThatReadsOtherNodesFramesHasNoRunsOfItsOwn)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    ASSERT_NE (network, nullptr);

    using Wrapped = wrap::data<routing::receive<1>, data::dynamic::displaybuffer>;
    std::unique_ptr<NodeBase> node (InterpretedNode::createNode<Wrapped> (network, nettest::makeNode ("routing.receive", "r")));
    ASSERT_NE (node, nullptr);

    for (int channels : { 1, 2 })
    {
        const auto direct = node->getDirectFrame (channels);
        EXPECT_NE (direct.function, nullptr) << channels;
        EXPECT_EQ (direct.frames, nullptr) << channels;
    }
}
