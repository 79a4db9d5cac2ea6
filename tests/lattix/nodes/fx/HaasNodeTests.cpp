/*
 * Tests a stereo delay in which the sign of one position value picks the side: positive delays the
 * left channel, negative the right, and the other side passes unchanged. Delays are whole numbers
 * of samples, so rendered output is compared exactly with a shifted copy of the input. The
 * position is set both before and after prepare, because the delay in samples depends on the rate
 * as well. Voice and network tests use very low rates to make the delay two samples long.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/HaasNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** x delayed by d samples from silence. */
std::vector<float> delayed (const std::vector<float>& x, int d)
{
    // The first d samples stay zero; if d reaches the signal's length, the whole result is silent.
    std::vector<float> y (x.size(), 0.0f);

    for (size_t i = (size_t) d; i < x.size(); ++i)
        y[i] = x[i - (size_t) d];

    return y;
}
}

TEST (HaasNode, DelaysOneSideByThePositionTimesTwentyMillisecondsAtEveryBlockSize)
{
    // Delay is |position| x 0.02 x rate: 0.5 at 44100 Hz gives 441, and -0.3 at 48000 Hz gives 288
    // on the right. At 192000 Hz the product is 3840, but the delay is held to 2047 samples.
    struct Case { double rate, position; int left, right; };

    for (auto c : { Case { 44100.0, 0.5, 441, 0 }, Case { 44100.0, -1.0, 0, 882 }, Case { 192000.0, 1.0, 2047, 0 },
                    Case { 48000.0, 0.0, 0, 0 }, Case { 48000.0, -0.3, 0, 288 } })
    {
        for (auto blockLength : fxtest::blockLengths())
        {
            fx::haas<1> node;
            node.setPosition (c.position);
            node.prepare ({ c.rate, 4096, 2, nullptr });
            // The reset follows the position and the rate, so it must clear the signal without
            // losing the delay just set.
            node.reset();

            const auto input = fxtest::makeSignal (2, 9000);
            auto output = input;
            fxtest::render (node, output, blockLength);

            EXPECT_EQ (output[0], delayed (input[0], c.left)) << c.rate << " Hz at " << c.position << " block " << blockLength;
            EXPECT_EQ (output[1], delayed (input[1], c.right)) << c.rate << " Hz at " << c.position << " block " << blockLength;
        }
    }
}

TEST (HaasNode, APositionChangeMovesTheDelayAtOnceAndResetKeepsIt)
{
    fx::haas<1> node;
    node.prepare ({ 1000.0, 64, 2, nullptr });     // 20 ms are 20 samples
    node.reset();
    // 0.5 x 20 samples = 10, on the right because the value is negative.
    node.setPosition (-0.5);
    EXPECT_EQ (node.lines.getFirst().right.getDelayInSamples(), 10);
    EXPECT_EQ (node.lines.getFirst().left.getDelayInSamples(), 0);

    // Had this reset cleared the delay time too, the right channel would come out undelayed below.
    node.reset();
    auto s = fxtest::makeSignal (2, 100);
    const auto input = s;
    fxtest::render (node, s, 64);
    EXPECT_EQ (s[1], delayed (input[1], 10));
    EXPECT_EQ (s[0], input[0]);
}

TEST (HaasNode, AOneChannelSignalPasses)
{
    fx::haas<1> node;
    // Full left delay is asked for on purpose: with one channel it must have no effect.
    node.setPosition (1.0);
    node.prepare ({ 44100.0, 64, 1, nullptr });

    auto s = fxtest::makeSignal (1, 64);
    const auto input = s;
    fxtest::render (node, s, 64);
    fxtest::render (node, s, 0);
    EXPECT_EQ (s, input);
}

TEST (HaasNode, EachVoiceDelaysItsOwnSignal)
{
    VoiceIndexHandler handler (true);
    fx::haas<256> node;
    node.setPosition (1.0);
    node.prepare ({ 100.0, 64, 2, &handler });     // 2 samples
    node.reset();

    handler.setVoiceIndex (5);
    fxtest::Signal a { { 1.0f, 2.0f, 3.0f }, { 0.0f, 0.0f, 0.0f } };
    fxtest::render (node, a, 3);
    // The first two outputs are the line's initial silence, then the first input appears; 2 and 3
    // remain stored in voice 5's line.
    EXPECT_EQ (a[0], (std::vector<float> { 0.0f, 0.0f, 1.0f }));

    handler.setVoiceIndex (6);
    fxtest::Signal b { { 9.0f, 9.0f, 9.0f }, { 0.0f, 0.0f, 0.0f } };
    fxtest::render (node, b, 0);
    // A line shared between voices would give 2 and 3 here before the 9.
    EXPECT_EQ (b[0], (std::vector<float> { 0.0f, 0.0f, 9.0f })) << "the other voice's line starts silent";
    handler.setVoiceIndex (-1);
}

TEST (HaasNode, BothFormsAreCreatedByTheirFactoryPath)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.haas", "h") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("h");
        ASSERT_NE (node, nullptr) << poly;
        ASSERT_EQ (node->getNumParameters(), 1);
        node->getParameterFromName ("Position")->setValueSync (-1.0);

        network->setChannelCount (2);
        // 0.02 x 100 Hz = 2 samples, so the right impulse moves from sample 0 to sample 2 while
        // the left one stays.
        network->prepareToPlay (100.0, 4);     // 2 samples
        juce::AudioBuffer<float> buffer (2, 4);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        network->process (buffer, nullptr, 0);
        EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << poly;
        EXPECT_EQ (buffer.getSample (1, 0), 0.0f) << poly;
        EXPECT_EQ (buffer.getSample (1, 2), 1.0f) << poly;
    }
}
