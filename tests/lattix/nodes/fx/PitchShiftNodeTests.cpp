/*
 * Checks the pitch shifter on three levels: the bare resampling function against a formula worked
 * out here, the node's per-voice ratio and position, and the sound it makes inside a network. The
 * audio tests feed 300 Hz sines through fxtest::render, which overwrites the signal in place, and
 * then count zero crossings in its second half, where the start-up latency is over. A ratio only
 * reaches a voice once the node is prepared, so the order of prepare and setFreqRatio matters in
 * the tests that read voice state.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/fx/PitchShiftNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lattix;

namespace
{
/** The frequency of a signal from its rising zero crossings over the stretch. */
double measuredFrequency (const std::vector<float>& x, int start, double sampleRate)
{
    // The first crossing only marks where the measurement starts and each later one closes a
    // period. Fewer than two crossings therefore give 0.0 and no division by zero. At 300 Hz and
    // 44100 Hz a period is 147 samples, so a crossing placed a sample off hardly moves the result
    // over half a second.
    int first = -1, last = -1, crossings = 0;

    for (int i = start + 1; i < (int) x.size(); ++i)
    {
        // Strictly negative before and zero or above after: a sample of exactly zero on the way up
        // is counted once, and digital silence never counts.
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    return crossings > 0 ? sampleRate * crossings / (double) (last - first) : 0.0;
}

std::vector<float> sine (double frequency, int n)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0);

    return x;
}
}

// Compares resample with a direct evaluation of the interpolation. Output i reads the input at s =
// position + i * ratio and blends x[k], weight w, with the sample before it, where k is the whole
// part of s and w its fraction. At s = 0.25 this is 0.25 * x[0] + 0.75 * 7.0, the 7.0 standing in
// for the last sample of the preceding block.
TEST (PitchShiftNode, ResamplesBetweenTheSampleBeforeAndTheOneAtEachPosition)
{
    std::vector<float> x (64);

    // A parabola has a different slope between each pair of neighbours, so reading one sample too
    // early or too late shows up in the result.
    for (int i = 0; i < 64; ++i)
        x[(size_t) i] = (float) (i * i) * 0.01f - 0.3f;

    for (auto ratio : { 0.25, 0.5, 1.0, 1.5, 2.0, 4.0 })
    {
        for (auto position : { 0.0, 0.25, 0.9 })
        {
            // The count can run past the input: ratio 0.25 at position 0.9 gives ceil (256 - 0.9)
            // = 256 outputs, and the last one reads at 0.9 + 255 * 0.25 = 64.65.
            const auto count = (int) std::ceil (64.0 / ratio - position);
            std::vector<float> out ((size_t) count);
            const auto end = fx::pitch_shift<1>::resample (x.data(), 64, 7.0f, position, ratio, out.data(), count);
            // The returned position is not wrapped to the block; it is the plain sum of all steps
            // taken.
            EXPECT_DOUBLE_EQ (end, position + count * ratio);

            for (int i = 0; i < count; ++i)
            {
                const auto s = position + i * ratio;
                const auto k = (int) std::floor (s);
                const auto w = s - k;
                const auto before = k == 0 ? 7.0 : (double) x[(size_t) (k - 1)];
                // From k = 64 on there is no x[k] to blend with, so the last input sample is
                // expected to repeat.
                const auto expected = k >= 64 ? (double) x[63] : w * x[(size_t) k] + (1.0 - w) * before;
                ASSERT_NEAR (out[(size_t) i], expected, 1.0e-5) << ratio << " " << position << " " << i;
            }
        }
    }
}

// Renders one second per case and compares the frequency of its second half with 300 Hz times the
// ratio, within 3 percent. The node is prepared once for 4096 samples, so the shorter blocks also
// show that it accepts less than its prepared size.
TEST (PitchShiftNode, ScalesThePitchByTheRatioAndKeepsTheLengthAtEveryBlockSize)
{
    constexpr int n = 44100;

    for (auto blockLength : { 64, 512, 4096 })
    {
        for (auto ratio : { 0.5, 1.0, 2.0 })
        {
            fx::pitch_shift<1> node;
            node.prepare ({ 44100.0, 4096, 2, nullptr });
            node.setFreqRatio (ratio);

            fxtest::Signal s { sine (300.0, n), sine (300.0, n) };
            fxtest::render (node, s, blockLength);

            // after the stretcher's latency the sine sounds at the shifted pitch, on both channels
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (measuredFrequency (s[(size_t) c], n / 2, 44100.0), 300.0 * ratio, 300.0 * ratio * 0.03)
                    << "ratio " << ratio << " block " << blockLength << " channel " << c;
        }
    }
}

// From position 0 a block of 512 at ratio 2 needs ceil (512 / 2 - 0) = 256 stretched samples. The
// state is read before rendering because the count belongs to the block about to be processed.
TEST (PitchShiftNode, ARatioOfTwoTakesHalfTheBlock)
{
    fx::pitch_shift<1> node;
    node.prepare ({ 44100.0, 512, 2, nullptr });
    node.setFreqRatio (2.0);
    EXPECT_EQ ((int) std::ceil (512.0 / node.voices.getFirst().ratio - node.voices.getFirst().position), 256);

    fxtest::Signal s { sine (300.0, 512), sine (300.0, 512) };
    fxtest::render (node, s, 512);
    EXPECT_EQ (node.voices.getFirst().position, 0.0) << "256 steps of 2 end on the next block's first sample";
}

// Follows one voice through a fixed sequence of calls, each expectation resting on the value left
// by the call before it. The limits seen are 0.25 and 4.0.
TEST (PitchShiftNode, TheRatioIsLimitedAndZeroOrNotANumberIgnored)
{
    fx::pitch_shift<1> node;
    node.setFreqRatio (2.0);
    EXPECT_EQ (node.voices.getFirst().ratio, 1.0) << "not applied before prepare";

    node.prepare ({ 44100.0, 512, 2, nullptr });
    EXPECT_EQ (node.voices.getFirst().ratio, 2.0) << "remembered for the prepare";

    // The order of the rows matters: not-a-number expects 0.25 because the row for 0.1 left that
    // value behind. The last row shows that valid ratios are still taken after ignored ones.
    for (auto [value, stored] : { std::pair { 10.0, 4.0 }, std::pair { 0.1, 0.25 }, std::pair { 0.0, 0.25 },
                                  std::pair { std::numeric_limits<double>::quiet_NaN(), 0.25 }, std::pair { 1.5, 1.5 } })
    {
        node.setFreqRatio (value);
        EXPECT_EQ (node.voices.getFirst().ratio, stored) << value;
    }

    node.prepare ({ 48000.0, 512, 2, nullptr });
    EXPECT_EQ (node.voices.getFirst().ratio, 1.5) << "a new prepare keeps the ratio";
}

// The channel list holds a single buffer here, so reading a second channel would go beyond it. The
// tolerance of 18 Hz is 3 percent of 600 Hz.
TEST (PitchShiftNode, AOneChannelBlockUsesItsChannelOnly)
{
    fx::pitch_shift<1> node;
    node.prepare ({ 44100.0, 512, 1, nullptr });
    node.setFreqRatio (2.0);

    fxtest::Signal s { sine (300.0, 22050) };
    fxtest::render (node, s, 512);
    EXPECT_NEAR (measuredFrequency (s[0], 11025, 44100.0), 600.0, 18.0);
}

TEST (PitchShiftNode, EachVoiceHasItsOwnRatio)
{
    VoiceIndexHandler handler (true);
    fx::pitch_shift<256> node;
    node.prepare ({ 44100.0, 512, 2, &handler });

    // While a voice is selected, setFreqRatio writes to that voice alone; its neighbour must stay
    // at the default of 1.0.
    handler.setVoiceIndex (7);
    node.setFreqRatio (2.0);
    EXPECT_EQ (node.voices.getAll()[7].ratio, 2.0);
    EXPECT_EQ (node.voices.getAll()[8].ratio, 1.0);
    // Back to no selected voice, so that later calls are not bound to voice 7.
    handler.setVoiceIndex (-1);
}

TEST (PitchShiftNode, BothFormsAreCreatedByTheirFactoryPath)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("fx.pitch_shift", "p") })));
        ASSERT_NE (network, nullptr);
        auto* node = network->findNodeById ("p");
        ASSERT_NE (node, nullptr) << poly;
        ASSERT_EQ (node->getNumParameters(), 1);
        auto* ratio = node->getParameterFromName ("FreqRatio");
        EXPECT_EQ (ratio->getValue(), 1.0);
        // The middle of the normalised range must be the unshifted ratio 1.0, although the plain
        // midpoint of 0.25 and 4.0 would be 2.125. The range therefore has to be skewed.
        EXPECT_NEAR (ParameterRange (node->getValueTree().getChildWithName (PropertyIds::Parameters).getChild (0)).convertFrom0to1 (0.5, false), 1.0, 1.0e-9);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        network->process (buffer, nullptr, 0);
        // Silence must come out as exact zeros, with no residue from the stretcher.
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
}

TEST (PitchShiftNode, ScalesThePitchAtTheEndsOfTheRangeForBlocksTheRatioDoesNotDivide)
{
    constexpr int n = 44100;

    struct Case { double ratio; int blockLength; int channels; };

    // In the first case steps of 3 do not land on the end of 10 samples: four of them reach 12.
    // With ratio 4 and blocks of 3, a single step is longer than the whole block.
    for (auto c : { Case { 3.0, 10, 2 }, Case { 4.0, 7, 2 }, Case { 4.0, 3, 1 }, Case { 2.5, 100, 1 },
                    Case { 0.25, 512, 1 }, Case { 0.25, 100, 2 }, Case { 0.3, 7, 1 } })
    {
        fx::pitch_shift<1> node;
        node.prepare ({ 44100.0, 512, c.channels, nullptr });
        node.setFreqRatio (c.ratio);

        fxtest::Signal s ((size_t) c.channels, sine (300.0, n));
        fxtest::render (node, s, c.blockLength);

        const auto expected = 300.0 * c.ratio;
        EXPECT_NEAR (measuredFrequency (s[0], n / 2, 44100.0), expected, expected * 0.03)
            << "ratio " << c.ratio << " block " << c.blockLength << " channels " << c.channels;
    }
}

// A single bad sample per channel, in the second block of 64, must not stay in the voice's state.
// By the second half of the signal the output has to be finite again and at the right pitch,
// within 3 percent.
TEST (PitchShiftNode, ANotANumberOrInfiniteInputSampleLeavesTheVoiceSounding)
{
    for (auto ratio : { 0.25, 1.0, 4.0 })
    {
        fx::pitch_shift<1> node;
        node.prepare ({ 44100.0, 64, 2, nullptr });
        node.setFreqRatio (ratio);

        fxtest::Signal s { sine (300.0, 44100), sine (300.0, 44100) };
        s[0][100] = std::numeric_limits<float>::quiet_NaN();
        s[1][100] = std::numeric_limits<float>::infinity();
        fxtest::render (node, s, 64);

        for (int c = 0; c < 2; ++c)
        {
            int notFinite = 0;

            for (int i = 22050; i < 44100; ++i)
                notFinite += std::isfinite (s[(size_t) c][(size_t) i]) ? 0 : 1;

            EXPECT_EQ (notFinite, 0) << "ratio " << ratio << " channel " << c;
            EXPECT_NEAR (measuredFrequency (s[(size_t) c], 22050, 44100.0), 300.0 * ratio, 9.0 * ratio) << "ratio " << ratio << " channel " << c;
        }
    }
}
