/*
 * Checks the delay nodes with linear, cubic and Thiran interpolation: how limit and delay time
 * turn into samples, and whether the audio is the same however it is cut into blocks. The setUp
 * helper sets limit and time before prepare, so each test also goes through the pending values.
 * The render helper takes its signal by value and returns the result, which leaves the input free
 * for comparison.
 */
#include "lattix/nodes/jdsp/JDelay.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
template <typename Node>
void setUp (Node& node, double limitMs, double delayMs, double sampleRate, int blockSize, int numChannels = 1)
{
    node.setLimit (limitMs);
    node.setDelayTime (delayMs);
    node.prepare ({ sampleRate, blockSize, numChannels, nullptr });
    node.reset();
}

std::vector<float> testSignal (int n)
{
    // Two unrelated frequencies keep the signal from repeating within a short shift, so a wrong
    // delay cannot match by chance.
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = std::sin (0.05f * (float) i) + 0.3f * std::cos (0.71f * (float) i);

    return v;
}

/** Blocks of blockSize, or (0) frame by frame. */
template <typename Node>
std::vector<float> render (Node& node, std::vector<float> signal, int blockSize)
{
    for (size_t pos = 0; pos < signal.size(); pos += (size_t) juce::jmax (1, blockSize))
    {
        if (blockSize == 0)
        {
            node.processMonoFrame (signal[pos]);
            continue;
        }

        float* ch[1] = { signal.data() + pos };
        BlockData d;
        d.channels = ch;
        d.numChannels = 1;
        d.numSamples = (int) juce::jmin ((size_t) blockSize, signal.size() - pos);
        node.process (d);
    }

    return signal;
}
} // namespace

// Times given before prepare wait until the sample rate is known: 1000 ms and 500 ms at 48000 Hz
// become 48000 and 24000 samples. The limit has to be applied first, as it bounds the delay.
TEST (JDelay, PendingLimitAndDelayApplyInOrderAtTheFirstPrepare)
{
    jdsp::jdelay<1> node;
    setUp (node, 1000.0, 500.0, 48000.0, 64);

    EXPECT_EQ (node.getMaximumDelayInSamples(), 48000);
    EXPECT_FLOAT_EQ (node.getDelayInSamples(), 24000.0f);
    // A value of -1 marks that no delay time is waiting any more.
    EXPECT_EQ (node.pendingDelayTime, -1.0);
}

TEST (JDelay, DelayIsCappedByTheLimitAndSanitised)
{
    struct Case { double limit, delay; float expected; };

    // A limit of 10 ms is 480 samples at 48000 Hz, so 500 ms is cut to that. Not-a-number and
    // negative times become no delay at all.
    for (auto c : { Case { 10.0, 500.0, 480.0f }, Case { 10.0, std::nan (""), 0.0f }, Case { 10.0, -4.0, 0.0f } })
    {
        jdsp::jdelay_cubic<1> node;
        setUp (node, c.limit, c.delay, 48000.0, 64);
        EXPECT_FLOAT_EQ (node.getDelayInSamples(), c.expected) << c.delay;
    }

    // a limit lowered while prepared caps the delay at once, without resizing the buffer
    jdsp::jdelay<1> node;
    setUp (node, 100.0, 50.0, 48000.0, 64);
    node.setLimit (10.0);
    EXPECT_FLOAT_EQ (node.getDelayInSamples(), 480.0f);
    // The buffer keeps the 4800 samples of the first limit, 100 ms, while the delay itself drops
    // from 2400 to 480.
    EXPECT_EQ (node.getMaximumDelayInSamples(), 4800);
}

TEST (JDelay, LinearLineDelaysByWholeAndFractionalSamplesAtEveryBlockSize)
{
    constexpr double sampleRate = 48000.0;
    const auto input = testSignal (8192);

    for (double delaySamples : { 37.0, 12.25 })
    {
        // independent: y[i] = (1 - f) x[i - D] + f x[i - D - 1], silence before the start
        const auto whole = (int) delaySamples;
        // For a delay of 12.25 samples whole is 12 and frac 0.25, so the expected output is 0.75 *
        // x[i - 12] + 0.25 * x[i - 13].
        const auto frac = (float) (delaySamples - whole);
        auto at = [&] (int i) { return i >= 0 ? input[(size_t) i] : 0.0f; };

        for (int blockSize : { 0, 1, 7, 64, 4096 })
        {
            jdsp::jdelay<1> node;
            // Block size 0 stands for frames, but the node still has to be prepared with at least
            // one sample.
            setUp (node, 10.0, delaySamples * 1000.0 / sampleRate, sampleRate, juce::jmax (1, blockSize));
            const auto out = render (node, input, blockSize);

            for (int i = 0; i < (int) input.size(); ++i)
                ASSERT_NEAR (out[(size_t) i], (1.0f - frac) * at (i - whole) + frac * at (i - whole - 1), 1.0e-5f)
                    << "delay " << delaySamples << " block " << blockSize << " sample " << i;
        }
    }
}

// The output must match bit for bit, not just closely. Every run needs a fresh node, because
// samples left in the line from an earlier run would change the result.
TEST (JDelay, EveryInterpolationGivesTheSameSamplesAtEveryBlockSize)
{
    const auto input = testSignal (4096);

    auto check = [&] (auto makeNode)
    {
        auto reference = makeNode();
        const auto expected = render (*reference, input, 4096);

        for (int blockSize : { 0, 1, 33, 512 })
        {
            auto node = makeNode();
            EXPECT_EQ (render (*node, input, blockSize), expected) << blockSize;
        }
    };

    auto make = [] (auto* tag)
    {
        // The null pointer is never read; it only carries the node type into the lambda. A delay
        // of 1.3 ms at 44100 Hz is 57.33 samples, so the interpolation really takes part.
        return [] { using T = std::remove_pointer_t<decltype (tag)>; auto n = std::make_unique<T>(); setUp (*n, 5.0, 1.3, 44100.0, 4096); return n; };
    };

    check (make ((jdsp::jdelay_cubic<1>*) nullptr));
    check (make ((jdsp::jdelay_thiran<1>*) nullptr));
}

// The polyphonic form offers at most 30 ms, which is 1440 samples at 48000 Hz. With no voice
// handler given, rendering has to work on the first voice.
TEST (JDelay, PolyphonicLinesKeepShortBuffersAndUseTheFirstVoiceWithoutAHandler)
{
    jdsp::jdelay<256> node;
    parameter::data::List list;
    node.createParameters (list);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].range.end, 30.0);
    EXPECT_EQ (list[0].defaultValue, 30.0);

    setUp (node, 30.0, 1.0, 48000.0, 16);
    EXPECT_EQ (node.getMaximumDelayInSamples(), 1440);

    const auto input = testSignal (64);
    const auto out = render (node, input, 16);

    // A delay of 1 ms is 48 samples, or three blocks of 16, so the input first appears at index
    // 48.
    for (int i = 48; i < 64; ++i)
        EXPECT_NEAR (out[(size_t) i], input[(size_t) (i - 48)], 1.0e-6f);
}
