/*
 * Checks the bitcrusher at three levels: its sample arithmetic, its parameter and voice state, and
 * its behaviour inside a network. The long render compares the node with a reference quantiser
 * written here, while the short tests use hand-computed values. Depth and mode are set before any
 * audio is rendered, since the output depends on both. The voice test steers a shared handler,
 * whose current index decides which voice a setter or a render touches.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/BitcrushNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** The quantiser: truncation toward zero for "Bipolar"; for "DC" the next step up, less half a
    step. The scaled sample is a float, as in the node: a sample that lands on a step in float
    arithmetic but just beside it in double would pick the neighbouring step.
*/
double crushed (float x, double depth, bool bipolar)
{
    // Depth 4 gives 16 steps per unit. A fractional depth such as 8.5 gives about 362.04, so the
    // step count need not be whole.
    const auto steps = std::exp2 (depth);
    const auto scaled = (double) (x * (float) steps);
    // With 16 steps, 0.1 scales to 1.6: truncation gives 1/16 = 0.0625, while the ceiling gives
    // 2/16 less 1/32 = 0.09375.
    return bipolar ? std::trunc (scaled) / steps : std::ceil (scaled) / steps - 0.5 / steps;
}
}

TEST (BitcrushNode, QuantisesEveryChannelToTheBitDepthInBothModesAtEveryBlockSize)
{
    for (auto depth : { 1.0, 4.0, 8.5, 16.0 })
    {
        for (bool bipolar : { false, true })
        {
            for (auto numChannels : { 1, 2, 5 })
            {
                for (auto blockLength : fxtest::blockLengths())
                {
                    // Length 0 is a mode of its own and not an empty render: the voice test below
                    // gets processed samples from it. It is run here with one or two channels.
                    if (blockLength == 0 && numChannels > 2)
                        continue;

                    fx::bitcrush<1> node;
                    node.setBitDepth (depth);
                    node.setMode (bipolar ? 1.0 : 0.0);
                    node.prepare ({ 44100.0, 4096, numChannels, nullptr });

                    const auto input = fxtest::makeSignal (numChannels, 5000);
                    // The render works in place, so the input is kept apart for the reference.
                    auto output = input;
                    fxtest::render (node, output, blockLength);

                    for (int c = 0; c < numChannels; ++c)
                        for (int i = 0; i < 5000; ++i)
                            ASSERT_NEAR (output[(size_t) c][(size_t) i], crushed (input[(size_t) c][(size_t) i], depth, bipolar), 1.0e-6)
                                << "depth " << depth << " bipolar " << bipolar << " block " << blockLength << " channel " << c << " sample " << i;
                }
            }
        }
    }
}

TEST (BitcrushNode, AtOneBitDcSitsHalfAStepBelowAndBipolarTruncatesTowardZero)
{
    // Depth 1 means two steps per unit. In DC mode 0.3 scales to 0.6, rises to 1 and becomes 0.5 -
    // 0.25 = 0.25; in bipolar mode -0.6 scales to -1.2, truncates to -1 and becomes -0.5. These
    // results are exact in float, so plain equality holds.
    struct Case { bool bipolar; float in, out; };

    for (auto c : { Case { false, 0.0f, -0.25f }, Case { false, 0.3f, 0.25f }, Case { true, 0.3f, 0.0f }, Case { true, -0.6f, -0.5f } })
    {
        fx::bitcrush<1> node;
        node.setBitDepth (1.0);
        node.setMode (c.bipolar ? 1.0 : 0.0);
        auto x = c.in;
        node.processMonoFrame (x);
        EXPECT_EQ (x, c.out) << c.bipolar << " " << c.in;
    }
}

TEST (BitcrushNode, TheDepthIsHeldToOneToSixteenAndTheModeSwitchesAboveOneHalf)
{
    fx::bitcrush<1> node;
    EXPECT_EQ (node.bitDepth.getFirst(), 16.0f);

    // The order matters: 7.3 comes last because the check after the loop expects it to survive a
    // NaN.
    for (auto [value, depth] : { std::pair { 0.5, 1.0f }, std::pair { 20.0, 16.0f }, std::pair { 7.3, 7.3f } })
    {
        node.setBitDepth (value);
        EXPECT_EQ (node.bitDepth.getFirst(), depth) << value;
    }

    node.setBitDepth (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (node.bitDepth.getFirst(), 7.3f) << "a value that is not a number is ignored";

    // The threshold itself still counts as DC, so the comparison is strict.
    node.setMode (0.5);
    EXPECT_FALSE (node.bipolar);
    node.setMode (0.51);
    EXPECT_TRUE (node.bipolar);
}

TEST (BitcrushNode, EachVoiceHasItsOwnDepth)
{
    VoiceIndexHandler handler (true);
    fx::bitcrush<256> node;
    node.prepare ({ 44100.0, 512, 1, &handler });
    node.setBitDepth (2.0);     // all voices
    node.setMode (1.0);

    // With a voice selected, the setter changes that voice alone; voice 3 goes to one bit and the
    // others stay at two.
    handler.setVoiceIndex (3);
    node.setBitDepth (1.0);

    fxtest::Signal a { { 0.3f, 0.8f } };
    fxtest::render (node, a, 2);
    // Two steps per unit: 0.8 scales to 1.6, truncates to 1 and gives 0.5.
    EXPECT_EQ (a[0], (std::vector<float> { 0.0f, 0.5f }));

    handler.setVoiceIndex (7);
    fxtest::Signal b { { 0.3f, 0.8f } };
    fxtest::render (node, b, 0);
    // Four steps per unit: 0.3 scales to 1.2 and gives 0.25, 0.8 scales to 3.2 and gives 0.75. Had
    // voice 3's depth leaked, these would be 0 and 0.5.
    EXPECT_EQ (b[0], (std::vector<float> { 0.25f, 0.75f }));
    handler.setVoiceIndex (-1);
}

TEST (BitcrushNode, BothFormsAreCreatedByTheirFactoryPathWithDepthAndMode)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.bitcrush", "b") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("b");
        ASSERT_NE (node, nullptr) << poly;
        ASSERT_EQ (node->getNumParameters(), 2);
        EXPECT_EQ (node->getParameterFromName ("BitDepth")->getValue(), 16.0);
        // Both values are set before the network is prepared, so they must outlast prepareToPlay.
        node->getParameterFromName ("BitDepth")->setValueSync (4.0);
        node->getParameterFromName ("Mode")->setValueSync (1.0);

        network->setChannelCount (1);
        network->prepareToPlay (44100.0, 4);
        juce::AudioBuffer<float> buffer (1, 4);
        buffer.setSample (0, 0, 0.1f);
        buffer.setSample (0, 1, -0.1f);
        buffer.setSample (0, 2, 0.5f);
        buffer.setSample (0, 3, 0.03f);
        network->process (buffer, nullptr, 0);
        // Sixteen steps, truncated: 0.1 scales to 1.6 and gives 1/16, 0.5 lands on step 8 and is
        // unchanged, 0.03 scales to 0.48 and falls to 0.
        EXPECT_EQ (buffer.getSample (0, 0), 0.0625f) << poly;
        EXPECT_EQ (buffer.getSample (0, 1), -0.0625f) << poly;
        EXPECT_EQ (buffer.getSample (0, 2), 0.5f) << poly;
        EXPECT_EQ (buffer.getSample (0, 3), 0.0f) << poly;
    }
}
