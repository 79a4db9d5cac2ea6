#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/parameters/StaticCable.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace network_member_tests
{
using namespace lattix;

using Delay = jdsp::jdelay<1>;
using Panner = jdsp::jpanner<1>;
using Gain = core::gain<1>;
using Cable = cable::block<1, 1>;

lattix::PrepareSpecs makeSpecs (int blockSize)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    return specs;
}

/** A small network of library members: a gain, a feedback delay (receive, delay in 8-sample
    chunks, send), and a split over two panners, with its parameters on fixed connections.
*/
struct SmallNetwork
{
    using FeedbackChain = container::chain<parameter::empty_connection,
                                           routing::receive<1, Cable>,
                                           wrap::fix_block<8, Delay>,
                                           routing::send<1, Cable>>;
    using Spread = container::split<parameter::empty_connection, Panner, Panner>;
    using Tree = container::chain<parameter::empty_connection, Gain, FeedbackChain, Spread>;

    LATTIX_RANGE (DelayRange, 0.0, 100.0)
    LATTIX_RANGE (DelayTimeRange, 0.0, 20.0)
    LATTIX_RANGE (LeftPanRange, -1.0, 0.0)
    LATTIX_RANGE (RightPanRange, 0.0, 1.0)
    using Parameters = parameter::connection_list<
        parameter::chain<ranges::Identity, parameter::plain<Gain, 0>>,
        parameter::chain<DelayRange, parameter::from0To1<Delay, 1, DelayTimeRange>>,
        parameter::chain<ranges::Identity, parameter::plain<routing::receive<1, Cable>, 0>>,
        parameter::chain<DelayRange, parameter::from0To1_inv<Panner, 0, LeftPanRange>,
                                                    parameter::from0To1<Panner, 0, RightPanRange>>>;

    SmallNetwork()
    {
        auto& feedback = tree.get<1>();
        routing::connectCable (feedback.get<2>(), feedback.get<0>());

        parameters.get<0>().connect<0> (tree.get<0>());
        parameters.get<1>().connect<0> (feedback.get<1>().obj);
        parameters.get<2>().connect<0> (feedback.get<0>());
        parameters.get<3>().connect<0> (tree.get<2>().get<0>());
        parameters.get<3>().connect<1> (tree.get<2>().get<1>());

        tree.get<0>().setSmoothing (5.0);
        parameter::callNodeSetter<0> (feedback.get<1>().obj, 50.0);     // limit, before prepare

        parameters.call (0, -6.0);
        parameters.call (1, 50.0);     // 10 ms, pending until prepare
        parameters.call (2, 0.5);
        parameters.call (3, 40.0);
    }

    SmallNetwork& withoutFeedback()
    {
        parameters.call (2, 0.0);
        return *this;
    }

    std::vector<float> render (int blockSize, int length)
    {
        tree.prepare (makeSpecs (blockSize));
        tree.reset();

        std::vector<float> l ((size_t) length, 0.0f), r ((size_t) length, 0.0f);

        for (int i = 0; i < 64; ++i)
            l[(size_t) i] = r[(size_t) i] = std::sin ((float) i * 0.3f);

        for (int pos = 0; pos < length; pos += blockSize)
        {
            float* ch[2] = { l.data() + pos, r.data() + pos };
            lattix::BlockData d;
            d.channels = ch;
            d.numChannels = 2;
            d.numSamples = juce::jmin (blockSize, length - pos);
            tree.process (d);
        }

        l.insert (l.end(), r.begin(), r.end());
        return l;
    }

    Parameters parameters;
    Tree tree;
};

TEST (NetworkMembers, TheGainStartsAtUnityAndRampsFromSilenceOnReset)
{
    Gain g;
    EXPECT_EQ (g.getTargetFactor(), 1.0f);
    g.prepare (makeSpecs (64));
    g.reset();

    // 0.02 ms at 44.1 kHz: one step from the reset value 0 to the gain
    std::vector<float> l (4, 1.0f), r (4, 1.0f);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 4;
    g.process (d);
    EXPECT_EQ (l, (std::vector<float> { 0.0f, 1.0f, 1.0f, 1.0f }));
}

TEST (NetworkMembers, TheGainIsAParameterHolderListedAsPolyphonic)
{
    static_assert (std::is_base_of_v<OrvoDspBase, core::gain<1>>);
    static_assert (std::is_base_of_v<polyphonic_base, core::gain<1>>);

    const juce::SharedResourcePointer<NodeTraitRegistry> traits;
    const core::gain<1> g;
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("gain", "IsPolyphonic"));

    // the node factory's gain as well: it describes the three parameters the node shows
    parameter::data::List list;
    core::gain<1> described;
    static_cast<ParameterHolder&> (described).createParameters (list);
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].id, "Gain");
    EXPECT_EQ (list[1].id, "Smoothing");
    EXPECT_EQ (list[2].id, "ResetValue");
}

TEST (NetworkMembers, ADelaySetBeforePrepareTakesEffectThere)
{
    auto n = std::make_unique<SmallNetwork>();
    const auto out = n->render (64, 2048);

    // 10 ms is 441 samples: nothing comes back before, the echo (at half feedback) after
    const auto at = [&] (int i) { return std::abs (out[(size_t) i]); };
    float early = 0.0f, echo = 0.0f;

    for (int i = 100; i < 441; ++i)
        early = juce::jmax (early, at (i));

    for (int i = 441; i < 441 + 64; ++i)
        echo = juce::jmax (echo, at (i));

    EXPECT_LT (early, 1e-6f);
    EXPECT_GT (echo, 0.1f);

    // the cable hands the send's block to the receive with the next block: the second echo
    // comes one block after twice the delay, at half the first one's level
    float between = 0.0f, second = 0.0f;

    for (int i = 441 + 64; i < 882 + 64; ++i)
        between = juce::jmax (between, at (i));

    for (int i = 882 + 64; i < 882 + 128; ++i)
        second = juce::jmax (second, at (i));

    EXPECT_LT (between, 1e-6f);
    EXPECT_NEAR (second, 0.5f * echo, 0.05f * echo);
}

TEST (NetworkMembers, ANetworkOfLibraryMembersGivesTheSameSamplesAtEveryBlockSize)
{
    // without the cable's feedback, whose delay is one block by its nature
    const auto length = 8192;
    const auto reference = std::make_unique<SmallNetwork>()->withoutFeedback().render (8, length);

    for (const auto bs : { 1, 2, 3, 4, 8, 64, 333, 512, 4096 })
    {
        const auto out = std::make_unique<SmallNetwork>()->withoutFeedback().render (bs, length);
        ASSERT_EQ (out.size(), reference.size());

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], reference[i], 1e-5f) << "block size " << bs << " sample " << i;
    }
}
} // namespace network_member_tests
