/*
 * Tests a first-order allpass whose coefficient is derived from the frequency and the sample rate.
 * A double-precision reference covers the general case; several others choose half the sample
 * rate, where the coefficient is 0 and the filter becomes a one-sample delay that can be checked
 * exactly. Since the coefficient needs both inputs, the tests set the frequency on either side of
 * prepare. State is checked per channel and per voice, including how a third channel shares the
 * second one's.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/PhaseDelayNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** The first-order allpass y[n] = a y[n-1] + x[n-1] - a x[n], in double, from silence. */
std::vector<double> allpass (const std::vector<float>& x, double a)
{
    std::vector<double> y (x.size());
    // The recursion needs one past input and one past output; zero for both is the state a reset
    // node starts from.
    double lastIn = 0.0, lastOut = 0.0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        // With a = 0 this leaves y[n] = x[n-1], a plain one-sample delay.
        y[i] = a * lastOut + lastIn - a * (double) x[i];
        lastIn = x[i];
        lastOut = y[i];
    }

    return y;
}
}

TEST (PhaseDelayNode, IsAFirstOrderAllpassPerChannelAtEveryBlockSize)
{
    for (auto [rate, frequency] : { std::pair { 44100.0, 400.0 }, std::pair { 48000.0, 2000.0 }, std::pair { 96000.0, 20.0 } })
    {
        // For 400 Hz at 44100 Hz, c = 400 / 22050, about 0.01814, and a = 0.98186 / 1.01814, about
        // 0.96436.
        const auto c = frequency / (rate * 0.5);
        const auto a = (1.0 - c) / (1.0 + c);

        for (auto numChannels : { 1, 2 })
        {
            for (auto blockLength : fxtest::blockLengths())
            {
                fx::phase_delay<1> node;
                node.prepare ({ rate, 4096, numChannels, nullptr });
                node.setFrequency (frequency);
                node.reset();

                const auto input = fxtest::makeSignal (numChannels, 6000);
                auto output = input;
                fxtest::render (node, output, blockLength);

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    // The coefficient is rounded to float first, as the node stores it. Otherwise
                    // the reference would run a slightly different filter, and the recursion would
                    // carry that difference along.
                    const auto expected = allpass (input[(size_t) ch], (double) (float) a);

                    // The node's rounding errors feed back through its last output, so the match
                    // is to a tolerance and not exact.
                    for (int i = 0; i < 6000; ++i)
                        ASSERT_NEAR (output[(size_t) ch][(size_t) i], expected[(size_t) i], 2.0e-5)
                            << frequency << " Hz block " << blockLength << " channel " << ch << " sample " << i;
                }
            }
        }
    }
}

TEST (PhaseDelayNode, TheCoefficientFollowsTheFrequencyOverHalfTheRate)
{
    fx::phase_delay<1> node;
    node.prepare ({ 44100.0, 512, 2, nullptr });
    node.setFrequency (400.0);
    EXPECT_NEAR (node.delays[0].getFirst().coefficient, 0.96436, 1.0e-5);
    EXPECT_NEAR (node.delays[1].getFirst().coefficient, 0.96436, 1.0e-5);

    // at half the rate the allpass is a one-sample delay
    node.setFrequency (22050.0);
    // c is exactly 1 here, so 1 - c and thus the coefficient are exactly 0.
    EXPECT_EQ (node.delays[0].getFirst().coefficient, 0.0f);
    fxtest::Signal s { { 1.0f, 2.0f, 3.0f }, { -1.0f, -2.0f, -3.0f } };
    fxtest::render (node, s, 3);
    EXPECT_EQ (s[0], (std::vector<float> { 0.0f, 1.0f, 2.0f }));
    EXPECT_EQ (s[1], (std::vector<float> { 0.0f, -1.0f, -2.0f }));
}

TEST (PhaseDelayNode, AFrequencySetBeforeTheRateIsKnownIsMadeAgainAtPrepare)
{
    fx::phase_delay<1> node;
    // No rate has been given yet, so the node must keep the frequency itself and derive the
    // coefficient again in prepare.
    node.setFrequency (400.0);
    node.prepare ({ 44100.0, 512, 2, nullptr });
    EXPECT_NEAR (node.delays[0].getFirst().coefficient, 0.96436, 1.0e-5);
}

TEST (PhaseDelayNode, ChannelsFromTheThirdOnContinueTheSecondChannelsState)
{
    fx::phase_delay<1> node;
    node.prepare ({ 44100.0, 512, 3, nullptr });
    node.setFrequency (22050.0);     // a one-sample delay
    node.reset();

    fxtest::Signal s { { 1.0f, 2.0f }, { 3.0f, 4.0f }, { 5.0f, 6.0f } };
    fxtest::render (node, s, 2);
    // The second channel leaves 4 as its last input. The third starts from it and gives 4, 5,
    // where a state of its own would give 0, 5.
    EXPECT_EQ (s[1], (std::vector<float> { 0.0f, 3.0f }));
    EXPECT_EQ (s[2], (std::vector<float> { 4.0f, 5.0f })) << "the third channel starts with the second one's last sample";
}

TEST (PhaseDelayNode, EachVoiceHasItsOwnStateAndCoefficient)
{
    VoiceIndexHandler handler (true);
    fx::phase_delay<256> node;
    node.prepare ({ 44100.0, 512, 1, &handler });
    node.setFrequency (22050.0);
    node.reset();

    handler.setVoiceIndex (1);
    // Set while voice 1 is selected, so the other voices keep the half-rate coefficient from
    // above.
    node.setFrequency (400.0);
    fxtest::Signal a { { 1.0f, 0.0f } };
    fxtest::render (node, a, 2);
    // From silence the first output is -a x 1, which shows the coefficient directly.
    EXPECT_NEAR (a[0][0], -0.96436f, 1.0e-5);

    handler.setVoiceIndex (2);
    fxtest::Signal b { { 7.0f, 0.0f } };
    fxtest::render (node, b, 2);
    // Coefficient 0 gives 0 and then 7. A shared state would have put voice 1's last values into
    // the first sample.
    EXPECT_EQ (b[0], (std::vector<float> { 0.0f, 7.0f })) << "another voice keeps the one-sample delay and its own state";
    handler.setVoiceIndex (-1);
}

TEST (PhaseDelayNode, BothFormsAreCreatedByTheirFactoryPath)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.phase_delay", "p") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("p");
        ASSERT_NE (node, nullptr) << poly;
        ASSERT_EQ (node->getNumParameters(), 1);
        auto* f = node->getParameterFromName ("Frequency");
        EXPECT_EQ (f->getValue(), 400.0);
        // The middle of the normalised range maps to 1000 Hz, so the parameter's scale is skewed
        // and not linear.
        EXPECT_NEAR (ParameterRange (node->getValueTree().getChildWithName (PropertyIds::Parameters).getChild (0)).convertFrom0to1 (0.5, false), 1000.0, 1.0e-6);
        // The value is set before the network is prepared at 40000 Hz, so the coefficient has to
        // be right for the later rate.
        f->setValueSync (20000.0);     // half the rate: a one-sample delay

        network->setChannelCount (1);
        network->prepareToPlay (40000.0, 4);
        juce::AudioBuffer<float> buffer (1, 4);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        network->process (buffer, nullptr, 0);
        // The impulse at sample 0 comes out at sample 1 with its full height, since the
        // coefficient is 0.
        EXPECT_EQ (buffer.getSample (0, 1), 1.0f) << poly;
    }
}
