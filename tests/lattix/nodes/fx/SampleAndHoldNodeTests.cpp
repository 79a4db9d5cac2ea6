/*
 * Checks the sample-and-hold node through its output and through the counter and factor kept for
 * each voice. A capture stores the input and loads the counter with the factor; each following
 * sample repeats the stored value and lowers the counter, and at 0 the next sample is captured. A
 * factor of N thus gives runs of N + 1 equal samples. The tests cover blocks, frames, several
 * channel counts, separate voices and the node inside a network.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/SampleAndHoldNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (SampleAndHoldNode, OutputsEachCapturedSampleCounterPlusOneTimesAtEveryBlockSize)
{
    for (auto counter : { 1, 3, 7, 64 })
    {
        for (auto numChannels : { 1, 2, 8 })
        {
            for (auto blockLength : fxtest::blockLengths())
            {
                // Frame-by-frame rendering has only mono and stereo forms, so this combination
                // cannot be run with eight channels.
                if (blockLength == 0 && numChannels > 2)
                    continue;

                fx::sampleandhold<1> node;
                node.setCounter (counter);
                node.prepare ({ 44100.0, 4096, numChannels, nullptr });
                node.reset();

                const auto input = fxtest::makeSignal (numChannels, 9000);
                // Rendering overwrites its signal, so the untouched input is kept for the
                // comparison.
                auto output = input;
                fxtest::render (node, output, blockLength);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < 9000; ++i)
                        ASSERT_EQ (output[(size_t) c][(size_t) i], input[(size_t) c][(size_t) (i - i % (counter + 1))])
                            << "counter " << counter << " block " << blockLength << " channel " << c << " sample " << i;
            }
        }
    }
}

// First uses the default factor of 1, which gives pairs, then splits one hold over two blocks to
// show that value and counter carry over.
TEST (SampleAndHoldNode, AShortBlockAfterACaptureRepeatsTheHeldValueAndCountsDown)
{
    fx::sampleandhold<1> node;
    node.prepare ({ 44100.0, 512, 1, nullptr });

    fxtest::Signal ramp { { 1.0f, 2.0f, 3.0f, 4.0f } };
    fxtest::render (node, ramp, 4);
    EXPECT_EQ (ramp[0], (std::vector<float> { 1.0f, 1.0f, 3.0f, 3.0f }));

    node.setCounter (3);
    // The reset puts the counter back to 0, so that the 5.0 is captured as the start of a new
    // hold.
    node.reset();
    fxtest::Signal first { { 5.0f } }, next { { 6.0f, 7.0f } };
    fxtest::render (node, first, 1);
    fxtest::render (node, next, 2);
    EXPECT_EQ (next[0], (std::vector<float> { 5.0f, 5.0f }));
    // The capture loaded 3 and the two repeated samples took it down to 1.
    EXPECT_EQ (node.data.getFirst().counter, 1);
}

// Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Results are then held between
// 1 and 44100, which also covers infinity.
TEST (SampleAndHoldNode, TheCounterTakesTheNearestIntegerAndStaysInItsLimits)
{
    struct Case { double value; int factor; };

    for (auto c : { Case { 2.5, 2 }, Case { 3.5, 4 }, Case { 2.4, 2 }, Case { 64.0, 64 }, Case { 0.0, 1 }, Case { -7.0, 1 },
                    Case { 1.0e12, 44100 }, Case { std::numeric_limits<double>::infinity(), 44100 } })
    {
        fx::sampleandhold<1> node;
        node.setCounter (c.value);
        EXPECT_EQ (node.data.getFirst().factor, c.factor) << c.value;
    }

    fx::sampleandhold<1> node;
    node.setCounter (5.0);
    node.setCounter (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (node.data.getFirst().factor, 5) << "a value that is not a number is ignored";
}

// Blocks of nine channels are never captured. With the counter at 0 they pass through unchanged,
// but a hold that is already running still replaces their samples.
TEST (SampleAndHoldNode, ABlockOfMoreThanEightChannelsIsHeldOnlyWhileTheCounterCoversIt)
{
    fx::sampleandhold<1> node;
    node.setCounter (10);
    node.prepare ({ 44100.0, 512, 9, nullptr });
    node.reset();

    auto s = fxtest::makeSignal (9, 4);
    const auto input = s;
    fxtest::render (node, s, 4);
    EXPECT_EQ (s, input) << "nothing is captured: the counter starts at 0";

    // a capture through a two-channel frame, then a nine-channel block inside the hold
    float l = 0.25f, r = -0.5f;
    node.processStereoFrame (l, r);
    auto held = fxtest::makeSignal (9, 4);
    fxtest::render (node, held, 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (held[0][(size_t) i], 0.25f);
        EXPECT_EQ (held[1][(size_t) i], -0.5f);
        // The stereo frame stored only two channels, so the ninth gets the cleared value, not its
        // own input.
        EXPECT_EQ (held[8][(size_t) i], 0.0f);
    }

    // The frame loaded 10 and the block of four samples used up four of them.
    EXPECT_EQ (node.data.getFirst().counter, 6);
}

TEST (SampleAndHoldNode, EachVoiceCountsAndHoldsOnItsOwn)
{
    VoiceIndexHandler handler (true);
    fx::sampleandhold<256> node;
    node.prepare ({ 44100.0, 512, 1, &handler });
    // Has to come before a voice is selected, since the same call then reaches one voice only.
    node.setCounter (2);        // all voices
    node.reset();

    handler.setVoiceIndex (4);
    node.setCounter (1);        // this voice only
    fxtest::Signal a { { 1.0f, 2.0f, 3.0f, 4.0f } };
    fxtest::render (node, a, 4);
    EXPECT_EQ (a[0], (std::vector<float> { 1.0f, 1.0f, 3.0f, 3.0f }));

    handler.setVoiceIndex (9);
    fxtest::Signal b { { 5.0f, 6.0f, 7.0f, 8.0f } };
    // Voice 9 starts with its own counter at 0, so it captures 5.0 at once, repeats it twice and
    // captures again at the fourth sample.
    fxtest::render (node, b, 4);
    EXPECT_EQ (b[0], (std::vector<float> { 5.0f, 5.0f, 5.0f, 8.0f })) << "another voice keeps the counter of 2 and holds its own value";
    handler.setVoiceIndex (-1);
}

TEST (SampleAndHoldNode, BothFormsAreCreatedByTheirFactoryPathAndKeepTheCounter)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.sampleandhold", "sh") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("sh");
        ASSERT_NE (node, nullptr) << poly;
        ASSERT_EQ (node->getNumParameters(), 1);
        auto* counter = node->getParameterFromName ("Counter");
        ASSERT_NE (counter, nullptr);
        // Set before prepareToPlay, so the value must reach both the tree and the node and also
        // survive the preparation.
        counter->setValueSync (3.0);

        auto tree = node->getValueTree().createCopy();
        EXPECT_EQ ((double) tree.getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::Value], 3.0);

        network->setChannelCount (1);
        network->prepareToPlay (44100.0, 8);
        juce::AudioBuffer<float> buffer (1, 8);

        // The buffer holds 1 to 8. With counter 3 the first four samples become 1.0 and the fifth,
        // index 4, is the next capture.
        for (int i = 0; i < 8; ++i)
            buffer.setSample (0, i, (float) (i + 1));

        network->process (buffer, nullptr, 0);
        EXPECT_EQ (buffer.getSample (0, 3), 1.0f) << poly;
        EXPECT_EQ (buffer.getSample (0, 4), 5.0f) << poly;
    }
}
