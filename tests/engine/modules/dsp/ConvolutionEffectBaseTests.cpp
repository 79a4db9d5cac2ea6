/*
 * Checks the convolution engine by rendering known impulses and comparing the output with a plain
 * convolution sum or a closed formula. TestConvolutionEngine supplies the impulse file, and its
 * load swaps an impulse in synchronously. A swap starts a crossfade, so tests that need exact
 * samples call settle before they render. The usual order is settings, prepareToPlay, load,
 * settle, render. The concurrency tests at the end swap impulses, switch modes or delete the
 * engine while audio or tail blocks are being computed.
 */
#include "engine/modules/dsp/ConvolutionEffectBase.h"
#include "tests/engine/modules/dsp/ConvolutionTestImpulse.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ImpulseTestProvider;
using testing::makeImpulseBuffer;
using testing::makeRandomSamples;

constexpr double testSampleRate = 44100.0;

/** The engine with an impulse file that test impulses are loaded into by name. */
class TestConvolutionEngine  : public ConvolutionEffectBase
{
public:
    TestConvolutionEngine()
    {
        // The file finds impulses through this provider, so it has to be set before load asks for
        // one by name.
        file->setProvider (provider.get());
    }

    MultiChannelAudioBuffer& getImpulseBufferBase() override                { return *file; }
    const MultiChannelAudioBuffer& getImpulseBufferBase() const override    { return *file; }

    /** Loads the impulse and prepares it at once, as a file change does. */
    void load (const juce::AudioSampleBuffer& impulse, double fileSampleRate = testSampleRate)
    {
        // Counting up gives each impulse a name of its own, "impulse1", then "impulse2", so a
        // second load on the same engine can't be mistaken for the first.
        const auto name = "impulse" + juce::String (++numLoaded);
        provider->add (name, impulse, fileSampleRate);
        file->fromBase64String (name);
        // Synchronous, so that the new convolvers are in place when load returns; several tests
        // read their partition sizes or emptiness right afterwards.
        requestReload (ReloadType::synchronous);
    }

    /** Runs silence until the crossfade to the new impulse is over, then clears the history
        and jumps the gains to their targets.
    */
    void settle (int samplesPerBlock)
    {
        std::vector<float> l ((size_t) samplesPerBlock), r ((size_t) samplesPerBlock);

        // At least 4096 samples run, in whole blocks. That outlasts the 20 ms crossfade at the
        // highest rate used here: 3840 samples at 192 kHz.
        for (int i = 0; i < 4096; i += samplesPerBlock)
        {
            float* ch[2] = { l.data(), r.data() };
            processBlock (ch, 2, samplesPerBlock);
        }

        reset();
    }

    juce::ReferenceCountedObjectPtr<ImpulseTestProvider> provider { new ImpulseTestProvider() };
    MultiChannelAudioBuffer::Ptr file { new MultiChannelAudioBuffer() };
    int numLoaded = 0;
};

/** Processes both channels in place in blocks of the size. */
void render (ConvolutionEffectBase& e, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    for (size_t pos = 0; pos < left.size(); pos += (size_t) blockSize)
    {
        // The last block may be shorter than the others: 6000 samples in blocks of 512 make eleven
        // full blocks and one of 368.
        const auto n = (int) juce::jmin ((size_t) blockSize, left.size() - pos);
        float* ch[2] = { left.data() + pos, right.data() + pos };
        e.processBlock (ch, 2, n);
    }
}

// One output sample of the convolution, straight from its definition and summed in double
// precision as the reference for the engine. The bound k <= n treats the input before sample 0 as
// silence. The cost grows with the impulse length, which is why tests with long impulses check
// only some of the samples.
double directConvolutionAt (const std::vector<float>& input, const std::vector<float>& impulse, size_t n)
{
    double sum = 0.0;

    for (size_t k = 0; k < impulse.size() && k <= n; ++k)
        sum += (double) impulse[k] * (double) input[n - k];

    return sum;
}

// An impulse that is the gain at sample 0 and zero after it, so convolving with it only scales the
// signal. The length still matters, as it counts towards the partitions. It must be at least 1.
std::vector<float> deltaImpulse (int length, float gain = 1.0f)
{
    std::vector<float> d ((size_t) length, 0.0f);
    d[0] = gain;
    return d;
}

//==============================================================================
TEST (ConvolutionEffectBase, WetPathIsHalfTheDirectConvolutionAtEveryBlockSizeWithAndWithoutTheThread)
{
    // The two channels get different impulses, so swapped or mixed channels would show.
    const auto left = makeRandomSamples (3000, 0.1f, 11);
    const auto right = makeRandomSamples (3000, 0.1f, 12);
    juce::AudioSampleBuffer impulse (2, 3000);
    impulse.copyFrom (0, 0, left.data(), 3000);
    impulse.copyFrom (1, 0, right.data(), 3000);

    const auto input = makeRandomSamples (6000, 1.0f, 13);

    // The sizes cover a single sample, 500, which is no power of two, and blocks both below and
    // near the length of the impulse.
    for (const auto blockSize : { 1, 64, 500, 512, 2048 })
    {
        for (const auto useThread : { false, true })
        {
            TestConvolutionEngine e;
            e.setUseBackgroundThread (useThread);
            e.prepareToPlay (testSampleRate, blockSize);
            e.load (impulse);
            e.settle (blockSize);

            auto l = input, r = input;
            render (e, l, r, blockSize);

            float largest = 0.0f;

            for (size_t i = 0; i < input.size(); ++i)
            {
                // At the default gains no dry signal is heard and the wet path comes out at half
                // the convolution, hence the factor 0.5 here and in the tests below.
                largest = juce::jmax (largest, std::abs (l[i] - 0.5f * (float) directConvolutionAt (input, left, i)));
                largest = juce::jmax (largest, std::abs (r[i] - 0.5f * (float) directConvolutionAt (input, right, i)));
            }

            EXPECT_LT (largest, 1.0e-5f) << "block " << blockSize << (useThread ? ", on the thread" : ", inline");
        }
    }
}

TEST (ConvolutionEffectBase, ALongImpulseHasItsTailComputedOnTheThreadOrInline)
{
    // Longer than two tail partitions of 8192, so that the tail stage runs.
    const auto impulse = makeRandomSamples (20000, 0.02f, 21);
    const auto input = makeRandomSamples (26000, 1.0f, 22);

    for (const auto useThread : { false, true })
    {
        TestConvolutionEngine e;
        e.setUseBackgroundThread (useThread);
        e.prepareToPlay (testSampleRate, 256);
        e.load (makeImpulseBuffer (impulse));
        e.settle (256);

        // Guards the premise of the test: with another tail size the samples compared below might
        // not depend on the tail stage.
        ASSERT_EQ (e.getCurrentConvolver (0)->getTailBlockSize(), 8192);

        auto l = input, r = input;
        render (e, l, r, 256);

        float largest = 0.0f;

        // By sample 16000 most of the impulse takes part in the sum. Each reference sample costs
        // up to 20000 products, so only every seventh one is compared.
        for (size_t i = 16000; i < input.size(); i += 7)
            largest = juce::jmax (largest, std::abs (r[i] - 0.5f * (float) directConvolutionAt (input, impulse, i)));

        EXPECT_LT (largest, 1.0e-5f) << (useThread ? "on the thread" : "inline");
    }
}

TEST (ConvolutionEffectBase, MixesDryAndWetAtTheirGains)
{
    struct Case { float dry, wet; };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.5f, 0.25f } };

    for (const auto& c : cases)
    {
        TestConvolutionEngine e;
        e.prepareToPlay (testSampleRate, 128);
        e.load (makeImpulseBuffer (deltaImpulse (100)));
        // The gains are set before settle, whose reset jumps them to their targets; otherwise the
        // render would begin inside a gain ramp.
        e.setDryGainLinear (c.dry);
        e.setWetGainLinear (c.wet);
        e.settle (128);

        // A constant input through a one-sample impulse gives a constant output, so one late
        // sample is enough. Dry 0.5 and wet 0.25 make 0.5 + 0.5 * 0.25 = 0.625. The opposite sign
        // on the right channel keeps the channels distinguishable.
        std::vector<float> l (1000, 1.0f), r (1000, -1.0f);
        render (e, l, r, 128);

        const auto expected = c.dry + 0.5f * c.wet;
        EXPECT_NEAR (l[999], expected, 1.0e-5f) << "dry " << c.dry << ", wet " << c.wet;
        EXPECT_NEAR (r[999], -expected, 1.0e-5f) << "dry " << c.dry << ", wet " << c.wet;
    }
}

TEST (ConvolutionEffectBase, PredelayDelaysOnlyTheWetSignal)
{
    TestConvolutionEngine e;
    e.setPredelay (10.0f);
    e.setDryGainLinear (1.0f);
    e.prepareToPlay (testSampleRate, 64);
    e.load (makeImpulseBuffer (deltaImpulse (64)));
    e.settle (64);

    std::vector<float> l (1000, 0.0f), r (1000, 0.0f);
    l[0] = r[0] = 1.0f;
    render (e, l, r, 64);

    EXPECT_NEAR (l[0], 1.0f, 1.0e-5f) << "the dry signal";
    // 10 ms at 44.1 kHz are 441 samples. The loop below wants silence everywhere except at this
    // sample and at 0, so a smeared or doubled echo fails as well.
    EXPECT_NEAR (l[441], 0.5f, 1.0e-5f) << "the wet signal 10 ms later";

    for (int i = 1; i < 1000; ++i)
    {
        if (i != 441)
        {
            ASSERT_NEAR (l[(size_t) i], 0.0f, 1.0e-5f) << i;
        }
    }
}

TEST (ConvolutionEffectBase, APredelaySetBeforePreparationLastsItsTimeAtTheSampleRatePreparedFor)
{
    // Restored states set the predelay before the host gives its sample rate.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        TestConvolutionEngine e;
        e.setPredelay (10.0f);
        e.prepareToPlay (rate, 64);
        e.load (makeImpulseBuffer (deltaImpulse (64)), rate);
        e.settle (64);

        std::vector<float> l (2000, 0.0f), r (2000, 0.0f);
        l[0] = r[0] = 1.0f;
        render (e, l, r, 64);

        // 441, 480 and 960 samples for the three rates. A delay worked out once, at whatever rate
        // the engine had before preparation, would miss at least two of them.
        const auto expected = (size_t) juce::roundToInt (rate * 0.01);
        EXPECT_NEAR (l[expected], 0.5f, 1.0e-5f) << rate << " Hz: the wet signal 10 ms later";
    }
}

TEST (ConvolutionEffectBase, HighCutDampsTheHighsOfTheImpulseAndTwentyKilohertzLeavesItAsItIs)
{
    const auto impulse = makeRandomSamples (4000, 0.05f, 31);

    // Renders a sine through a fresh engine and returns the output together with the input, which
    // the last check needs for its reference.
    const auto renderSine = [&] (double hiCut, double frequency)
    {
        TestConvolutionEngine e;
        e.setHiCut (hiCut);
        e.prepareToPlay (testSampleRate, 512);
        e.load (makeImpulseBuffer (impulse));
        e.settle (512);

        std::vector<float> l (16384), r (16384);

        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / testSampleRate);

        // render works in place, so the input has to be copied first.
        auto input = l;
        render (e, l, r, 512);
        return std::make_pair (l, input);
    };

    // The root of the summed squares, not divided by the count, so it can only be compared between
    // renders of the same length. The first 8192 samples are left out, which is more than the
    // impulse of 4000 needs to fill.
    const auto level = [] (const std::vector<float>& s)
    {
        double sum = 0.0;

        for (size_t i = 8192; i < s.size(); ++i)
            sum += (double) s[i] * s[i];

        return std::sqrt (sum);
    };

    const auto [unfiltered, input] = renderSine (20000.0, 10000.0);
    // The cutoff falls from 20 kHz at the impulse's start, so its first few hundred samples
    // keep their highs: about a third of the level stays.
    const auto filteredHigh = renderSine (1000.0, 10000.0).first;
    EXPECT_LT (level (filteredHigh), 0.5 * level (unfiltered)) << "10 kHz through a 1 kHz high cut";

    // The low tone is the counterpart: a filter that merely turned everything down would pass the
    // check above and fail here.
    const auto lowUnfiltered = renderSine (20000.0, 100.0).first;
    const auto lowFiltered = renderSine (1000.0, 100.0).first;
    EXPECT_GT (level (lowFiltered), 0.8 * level (lowUnfiltered)) << "100 Hz through a 1 kHz high cut";

    // At 20 kHz the impulse is the file's: the output is its exact convolution.
    for (size_t i = 0; i < 2000; i += 13)
        ASSERT_NEAR (unfiltered[i], 0.5f * (float) directConvolutionAt (input, impulse, i), 1.0e-5f) << i;
}

TEST (ConvolutionEffectBase, DampingFadesTheImpulseTowardsItsEndGain)
{
    for (const auto g : { 1.0f, 0.0f, 0.25f })
    {
        TestConvolutionEngine e;
        e.setDampingGain (g);
        e.prepareToPlay (testSampleRate, 256);
        // An impulse of ones makes the response to a single click the damping curve itself, at
        // half its height.
        e.load (makeImpulseBuffer (std::vector<float> (1000, 1.0f)));
        e.settle (256);

        std::vector<float> l (1200, 0.0f), r (1200, 0.0f);
        l[0] = r[0] = 1.0f;
        render (e, l, r, 256);

        for (const int i : { 0, 250, 500, 999 })
        {
            // The curve starts at 1 and falls towards the end gain g. For g = 0.25 at sample 500
            // it is 0.25 + 0.75 * exp(-2) = 0.352, so the output is 0.176. With g = 1 the fading
            // part vanishes and the impulse stays flat.
            const auto expected = 0.5f * (g + (1.0f - g) * std::exp (-4.0f * (float) i / 1000.0f));
            EXPECT_NEAR (l[(size_t) i], expected, 1.0e-5f) << "damping gain " << g << ", sample " << i;
        }

        // One sample past the end of the impulse.
        EXPECT_NEAR (l[1000], 0.0f, 1.0e-5f);
    }
}

TEST (ConvolutionEffectBase, AnImpulseOfAnotherSampleRateIsResampledAndOneOfTheSameRateCopied)
{
    TestConvolutionEngine e;
    e.prepareToPlay (48000.0, 512);
    e.load (makeImpulseBuffer (std::vector<float> (44100, 1.0f)), 44100.0);
    e.settle (512);

    std::vector<float> l (50000, 0.0f), r (50000, 0.0f);
    // Only the left channel gets a click, so that the right one can show that nothing leaks
    // across.
    l[0] = 1.0f;
    render (e, l, r, 512);

    // Stretched to 48000 samples, each sample takes the share of the rates, so that the
    // impulse keeps its level.
    const auto share = (float) (44100.0 / 48000.0);
    // 0.5 * 44100 / 48000 = 0.459. The samples at 47990 and 48010 lie on either side of the
    // stretched end at 48000, with ten samples of room for the edge of the interpolation.
    EXPECT_NEAR (l[24000], 0.5f * share, 1.0e-3f);
    EXPECT_NEAR (l[47990], 0.5f * share, 1.0e-3f) << "the impulse lasts a second at the engine's rate";
    EXPECT_NEAR (l[48010], 0.0f, 1.0e-3f);
    EXPECT_EQ (r[100], 0.0f) << "a silent input channel stays silent";

    // The same rate: the samples as they are.
    const auto impulse = makeRandomSamples (700, 0.5f, 41);
    // The same engine takes a second impulse. settle ends the crossfade and clears the history, so
    // nothing of the first one sounds in the render below.
    e.load (makeImpulseBuffer (impulse), 48000.0);
    e.settle (512);
    std::vector<float> dl (1000, 0.0f), dr (1000, 0.0f);
    dl[0] = 1.0f;
    render (e, dl, dr, 512);

    for (size_t i = 0; i < impulse.size(); ++i)
        ASSERT_NEAR (dl[i], 0.5f * impulse[i], 1.0e-6f) << i;
}

TEST (ConvolutionEffectBase, TheWetLevelOfAnImpulseIsTheSameAtEveryHostRate)
{
    // The same room recorded at 44.1 kHz, played at the host's rate: a 1 kHz tone through it
    // comes out as loud at every rate.
    const auto impulse = makeImpulseBuffer (makeRandomSamples (2000, 0.1f, 17));

    // The level in decibels of a 1 kHz tone after the convolution. The impulse keeps its rate of
    // 44.1 kHz, so every other host rate goes through resampling.
    const auto wetLevelAt = [&impulse] (double rate)
    {
        TestConvolutionEngine e;
        e.prepareToPlay (rate, 512);
        e.load (impulse, 44100.0);
        e.settle (512);

        const auto length = (size_t) (rate * 0.5);
        std::vector<float> l (length), r (length);

        for (size_t i = 0; i < length; ++i)
            l[i] = r[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate);

        render (e, l, r, 512);

        double squares = 0.0;

        // Only the second half of the half second counts. The impulse lasts about 45 ms, so its
        // onset is long over by then, and dividing by the number of samples makes the rates
        // comparable.
        for (auto i = length / 2; i < length; ++i)
            squares += (double) l[i] * l[i];

        return 10.0 * std::log10 (squares / (double) (length - length / 2));
    };

    const auto reference = wetLevelAt (44100.0);

    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
        EXPECT_NEAR (wetLevelAt (rate), reference, 0.5) << rate << " Hz";
}

TEST (ConvolutionEffectBase, APredelayLastsItsTimeAtEveryHostRate)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        TestConvolutionEngine e;
        e.setPredelay (50.0f);
        e.prepareToPlay (rate, 512);
        e.load (makeImpulseBuffer (deltaImpulse (64)), rate);
        e.settle (512);

        // 2205, 4800 and 9600 samples; the buffers get 1000 more so that the echo lies inside them
        // at each rate.
        const auto expected = (size_t) juce::roundToInt (rate * 0.05);
        std::vector<float> l (expected + 1000, 0.0f), r (expected + 1000, 0.0f);
        l[0] = r[0] = 1.0f;
        render (e, l, r, 512);

        EXPECT_NEAR (l[expected], 0.5f, 1.0e-5f) << rate << " Hz: the wet signal 50 ms later";
    }
}

TEST (ConvolutionEffectBase, APredelayRunningForSecondsTouchesNoFreshMemoryOnTheAudioThread)
{
    // The ring of a predelay line is written all round whatever the delay: memory the system
    // maps only when it is first written would be mapped on the audio thread, one page fault
    // after another, in the first seconds after a predelay is set.
    TestConvolutionEngine e;
    e.setPredelay (10.0f);
    e.prepareToPlay (48000.0, 512);
    e.load (makeImpulseBuffer (deltaImpulse (64)), 48000.0);
    e.settle (512);

    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    // Counts the page faults of the calling thread alone, so work on other threads doesn't disturb
    // the result. RUSAGE_THREAD is specific to Linux.
    const auto faultsSoFar = []
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };

    // Taken after the buffers exist and settle has run, so the faults of setting up are not
    // counted.
    const auto before = faultsSoFar();

    // Eight seconds: far more samples than the longest predelay line holds.
    for (int i = 0; i < 48000 * 8; i += 512)
    {
        // The same two small buffers are used for all 750 blocks, so fresh pages can only come
        // from the engine.
        float* ch[2] = { l.data(), r.data() };
        e.processBlock (ch, 2, 512);
    }

    const auto faults = faultsSoFar() - before;
    // The limit leaves room for a few stray faults, while a line mapped page by page as it is
    // written would cause many more.
    EXPECT_LT (faults, 16) << faults << " page faults while the predelay ran";
}

TEST (ConvolutionEffectBase, AnImpulseThatWouldLastOverAMinuteAfterResamplingIsRefused)
{
    struct Case { int numSamples; double fileSampleRate; bool taken; };

    // The limit applies to the length after resampling. 100 samples at 1 Hz are a tiny file but
    // grow to 4,410,000 samples at 44.1 kHz, while the same 100 samples at 100 Hz make 44100 and
    // are taken.
    const Case cases[] = {
        { 100, 1.0, false },            // 100 s at 44.1 kHz
        { 100, 100.0, true },           // 1 s
        { 44100 * 61, 44100.0, false }, // too long at its own rate as well
        { 2000, 44100.0, true }
    };

    for (const auto& c : cases)
    {
        TestConvolutionEngine e;
        e.prepareToPlay (testSampleRate, 512);
        e.load (makeImpulseBuffer (std::vector<float> ((size_t) c.numSamples, 0.1f)), c.fileSampleRate);

        // A refused impulse must leave both an error text and an empty convolver; an accepted one
        // must leave neither.
        EXPECT_EQ (e.getImpulseError().isEmpty(), c.taken) << c.numSamples << " at " << c.fileSampleRate;
        EXPECT_EQ (e.getCurrentConvolver (0)->isEmpty(), ! c.taken) << c.numSamples << " at " << c.fileSampleRate;

        if (! c.taken)
        {
            // The wet path is silent, as without a file.
            e.settle (512);
            std::vector<float> l (2048, 0.5f), r (2048, 0.5f);
            render (e, l, r, 512);
            // No dry signal is mixed in by default, so none of the constant input may come
            // through.
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (l.data(), (int) l.size()), 0.0f);
        }
    }
}

TEST (ConvolutionEffectBase, AnImpulseWithSamplesThatAreNoNumbersOrInfiniteKeepsTheOutputFinite)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // At the engine's own rate the samples are copied, at half of it they are resampled, so
        // the bad values go through both ways of preparing an impulse.
        for (const auto fileRate : { testSampleRate, testSampleRate / 2.0 })
        {
            std::vector<float> samples (3000, 0.01f);
            // One bad value near the start and one of the opposite sign far into the impulse, so
            // that an early and a late part of it are both hit.
            samples[5] = bad;
            samples[2500] = -bad;

            TestConvolutionEngine e;
            e.prepareToPlay (testSampleRate, 512);
            e.load (makeImpulseBuffer (samples), fileRate);
            e.settle (512);

            std::vector<float> l (8192, 0.5f), r (8192, 0.5f);
            render (e, l, r, 512);

            auto finite = true;

            for (size_t i = 0; i < l.size(); ++i)
                finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);

            EXPECT_TRUE (finite) << bad << " at " << fileRate;
        }
    }
}

TEST (ConvolutionEffectBase, PartitionsFollowTheBlockSizeAndTheImpulseLength)
{
    struct Case { int blockSize, impulseLength, head, tail; };
    // The head is the block size rounded up to a power of two: 300 gives 512, and 1 stays 1. The
    // tail depends on the impulse length as well: 1000 samples get a tail of 1024 with a head of
    // 64, but 512 with a head of 512. Neither of the two longest impulses gets more than 8192.
    const Case cases[] = { { 512, 100000, 512, 8192 }, { 512, 1000, 512, 512 }, { 300, 5000, 512, 8192 },
                           { 64, 1000, 64, 1024 }, { 1, 3000, 1, 4096 } };

    for (const auto& c : cases)
    {
        TestConvolutionEngine e;
        e.prepareToPlay (testSampleRate, c.blockSize);
        e.load (makeImpulseBuffer (std::vector<float> ((size_t) c.impulseLength, 0.1f)));

        // The head is read from the left convolver and the tail from the right one, so both
        // channels need to have been set up.
        EXPECT_EQ (e.getCurrentConvolver (0)->getHeadBlockSize(), c.head) << c.blockSize << ", " << c.impulseLength;
        EXPECT_EQ (e.getCurrentConvolver (1)->getTailBlockSize(), c.tail) << c.blockSize << ", " << c.impulseLength;
    }
}

TEST (ConvolutionEffectBase, SwitchingProcessingOffFadesTheWetSignalOutAndOnFadesItBackIn)
{
    TestConvolutionEngine e;
    e.prepareToPlay (testSampleRate, 100);
    e.load (makeImpulseBuffer (deltaImpulse (16)));
    e.settle (100);

    constexpr int fadeLength = 2646;    // 60 ms
    std::vector<float> l (6000, 1.0f), r (6000, 1.0f);

    e.setProcessInput (false);
    render (e, l, r, 100);

    EXPECT_NEAR (l[0], 0.5f, 1.0e-5f);
    // Halfway through the fade the level is only bounded, so the test doesn't depend on the exact
    // shape of the curve.
    EXPECT_GT (l[fadeLength / 2], 0.1f);
    EXPECT_LT (l[fadeLength / 2], 0.45f);
    // One block of 100 samples is allowed beyond the fade. After it the output must be exactly
    // zero.
    EXPECT_EQ (l[fadeLength + 100], 0.0f) << "only the dry path (silent here) runs";
    EXPECT_EQ (l[5999], 0.0f);

    // The first render wrote its output over the constant input, so the buffers are filled again.
    std::fill (l.begin(), l.end(), 1.0f);
    std::fill (r.begin(), r.end(), 1.0f);
    e.setProcessInput (true);
    render (e, l, r, 100);

    EXPECT_LT (l[100], 0.01f) << "the wet signal starts from silence";
    EXPECT_NEAR (l[5999], 0.5f, 1.0e-4f);
}

TEST (ConvolutionEffectBase, ANewImpulseCrossfadesInTwentyMilliseconds)
{
    TestConvolutionEngine e;
    e.prepareToPlay (testSampleRate, 64);
    e.load (makeImpulseBuffer (deltaImpulse (32)));
    e.settle (64);

    std::vector<float> l (4096, 1.0f), r (4096, 1.0f);
    render (e, l, r, 64);
    EXPECT_NEAR (l[4095], 0.5f, 1.0e-5f);

    e.load (makeImpulseBuffer (deltaImpulse (32, 0.5f)));
    // The crossfade counts as running from the load on, before any block has been processed.
    EXPECT_TRUE (e.isCrossfading());

    std::fill (l.begin(), l.end(), 1.0f);
    std::fill (r.begin(), r.end(), 1.0f);
    render (e, l, r, 64);

    // The new convolvers hear the input faded in by t², the old ones' output fades by (1 - t)².
    const auto t = 400.0f / 882.0f;
    EXPECT_FALSE (e.isCrossfading());
    EXPECT_NEAR (l[400], 0.5f * (0.5f * t * t + (1.0f - t) * (1.0f - t)), 2.0e-3f);
    EXPECT_NEAR (l[900], 0.25f, 1.0e-5f) << "the new impulse alone after 882 samples";
}

TEST (ConvolutionEffectBase, ReloadsInEveryOrderAroundTheCrossfadeEndOnTheLastImpulse)
{
    // Two reloads between blocks, a reload in the middle of a crossfade, a preparation while a
    // crossfade runs and an engine deleted in the middle of one: after each the last impulse
    // plays alone, and nothing is freed twice or left behind (under the address sanitizer).
    enum Step { reloadTwice, reloadDuringCrossfade, prepareDuringCrossfade, deleteDuringCrossfade };

    for (const auto useThread : { false, true })
    {
        for (const auto step : { reloadTwice, reloadDuringCrossfade, prepareDuringCrossfade, deleteDuringCrossfade })
        {
            auto e = std::make_unique<TestConvolutionEngine>();
            e->setUseBackgroundThread (useThread);
            e->prepareToPlay (testSampleRate, 64);
            e->load (makeImpulseBuffer (deltaImpulse (32)));
            e->settle (64);

            std::vector<float> l (256, 1.0f), r (256, 1.0f);
            auto lastGain = 0.0f;   // of the impulse loaded last

            for (int i = 0; i < 6; ++i)
            {
                lastGain = 0.1f * (float) (i + 1);
                e->load (makeImpulseBuffer (deltaImpulse (32, lastGain)));

                // The gain is halved inside the argument, so lastGain always belongs to the
                // impulse loaded last. In the last round 0.6 becomes 0.3, and the output has to
                // settle at 0.15.
                if (step == reloadTwice)
                    e->load (makeImpulseBuffer (deltaImpulse (32, lastGain *= 0.5f)));

                render (*e, l, r, 64);
                // 256 samples are far fewer than the 882 of a crossfade, so the step below does
                // hit a running one.
                ASSERT_TRUE (e->isCrossfading());

                if (step == reloadDuringCrossfade)
                    e->load (makeImpulseBuffer (deltaImpulse (32, lastGain *= 0.5f)));
                else if (step == prepareDuringCrossfade)
                    e->prepareToPlay (testSampleRate, 64);
                else if (step == deleteDuringCrossfade && i == 5)
                    break;
            }

            if (step == deleteDuringCrossfade)
            {
                // The loop was left with a crossfade under way, so the engine goes while it holds
                // the old and the new convolvers. No output is left to compare.
                e.reset();
                continue;
            }

            // 4096 samples outlast the crossfade. settle isn't used, because its reset could hide
            // a crossfade that never ends.
            std::vector<float> settleL (4096, 1.0f), settleR (4096, 1.0f);
            render (*e, settleL, settleR, 64);
            EXPECT_FALSE (e->isCrossfading());
            EXPECT_NEAR (settleL.back(), 0.5f * lastGain, 1.0e-5f) << "step " << (int) step << (useThread ? ", thread" : ", inline");
            EXPECT_NEAR (settleR.back(), 0.5f * lastGain, 1.0e-5f);
        }
    }
}

TEST (ConvolutionEffectBase, ReloadsBeforeTheFirstPreparationDoNothing)
{
    TestConvolutionEngine e;
    // These are the steps of load without a preparation before them. The request must neither
    // build a convolver nor mark the engine as prepared.
    e.provider->add ("early", makeImpulseBuffer (deltaImpulse (10)), testSampleRate);
    e.file->fromBase64String ("early");
    e.requestReload (ConvolutionEffectBase::ReloadType::synchronous);

    EXPECT_TRUE (e.getCurrentConvolver (0)->isEmpty());
    EXPECT_FALSE (e.isPrepared());

    e.prepareToPlay (testSampleRate, 64);
    // The file kept the impulse, so preparing the engine loads it without a second request.
    EXPECT_FALSE (e.getCurrentConvolver (0)->isEmpty()) << "the preparation loads the impulse";
}

TEST (ConvolutionEffectBase, RendersWithinRoundOffOfEachOtherAtEveryBlockSize)
{
    // The head partition follows the block size, so the sums run in another order: the
    // renders differ by round-off only.
    const auto impulse = makeRandomSamples (20000, 0.02f, 51);
    const auto input = makeRandomSamples (30000, 1.0f, 52);

    const auto renderAt = [&] (int blockSize)
    {
        TestConvolutionEngine e;
        e.setDryGainLinear (0.5f);
        e.prepareToPlay (testSampleRate, blockSize);
        // There is no settle here, so the crossfade into the impulse is part of the comparison and
        // has to run alike at each block size.
        e.load (makeImpulseBuffer (impulse));

        auto l = input, r = input;
        render (e, l, r, blockSize);
        return l;
    };

    const auto reference = renderAt (512);

    for (const auto blockSize : { 13, 64, 1300, 4096 })
    {
        const auto other = renderAt (blockSize);
        float largest = 0.0f;

        for (size_t i = 0; i < reference.size(); ++i)
            largest = juce::jmax (largest, std::abs (other[i] - reference[i]));

        EXPECT_LT (largest, 1.0e-5f) << "block " << blockSize;
    }
}

//==============================================================================
TEST (ConvolutionEffectBaseConcurrency, ImpulsesSwappedWhileRenderingOnTheBackgroundThreadKeepTheOutputFinite)
{
    TestConvolutionEngine e;
    e.setUseBackgroundThread (true);
    e.prepareToPlay (testSampleRate, 256);
    e.load (makeImpulseBuffer (makeRandomSamples (20000, 0.02f, 61)));

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        // The input is made once, before the loop, and copied for each block because processBlock
        // works in place.
        auto input = makeRandomSamples (256, 1.0f, 62);
        std::vector<float> l (256), r (256);

        while (! stop.load())
        {
            l = input;
            r = input;
            float* ch[2] = { l.data(), r.data() };
            e.processBlock (ch, 2, 256);

            for (auto x : l)
                if (! std::isfinite (x))
                    finite = false;

            ++numBlocks;
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        // Short and long impulses alternate, so the swaps keep changing the amount of work for the
        // background thread.
        e.load (makeImpulseBuffer (makeRandomSamples (i % 2 == 0 ? 3000 : 20000, 0.02f, 70 + i)));

        // Switches the thread off at rounds 3 and 11 and back on at round 7, while audio is
        // running.
        if (i % 4 == 3)
            e.setUseBackgroundThread (i % 8 != 3);

        // Waits until the audio thread has rendered 20 more blocks, so that each impulse is really
        // played before the next replaces it. Twelve rounds make the 240 blocks checked at the
        // end.
        const auto target = numBlocks.load() + 20;

        while (numBlocks.load() < target)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (numBlocks.load(), 240);
}

TEST (ConvolutionEffectBaseConcurrency, AnEngineDeletedWhileItsThreadComputesATailBlockLeavesNothingBehind)
{
    for (int i = 0; i < 8; ++i)
    {
        auto e = std::make_unique<TestConvolutionEngine>();
        e->setUseBackgroundThread (true);
        e->prepareToPlay (testSampleRate, 256);
        e->load (makeImpulseBuffer (makeRandomSamples (40000, 0.01f, 80 + i)));

        // Just past a tail block, so that the thread has just been handed one.
        std::vector<float> l (8192 * (1 + i % 3) + 1, 0.3f), r = l;
        render (*e, l, r, 256);
        // Deletes the engine straight after the render, without waiting for the block that the
        // thread may still be computing.
        e.reset();
    }
}

// The mode switch takes the swap lock for reading; the audio thread's try-read must never
// skip a block because of it.
TEST (ConvolutionEffectBaseConcurrency, SwitchingToOfflineRenderingWhileRenderingKeepsTheConvolution)
{
    const auto impulse = makeRandomSamples (20000, 0.02f, 90);
    const auto input = makeRandomSamples (8192 * 8, 1.0f, 91);

    TestConvolutionEngine e;
    e.setUseBackgroundThread (true);
    e.prepareToPlay (testSampleRate, 256);
    e.load (makeImpulseBuffer (impulse));
    e.settle (256);

    auto l = input, r = input;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        // Until the join below, only this thread touches l and r.
        render (e, l, r, 256);
        done = true;
    });

    for (int i = 0; ! done.load(); ++i)
    {
        // Switches offline rendering on and off about once a millisecond until the render is done,
        // beginning with on.
        e.nonRealtimeModeChanged (i % 2 == 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The join has to come before the comparison, which reads what the audio thread wrote.
    audio.join();
    e.nonRealtimeModeChanged (false);

    float largest = 0.0f;

    // A block that was skipped or computed from a missing tail would differ from the direct sum by
    // far more than the tolerance. Every eleventh sample still hits each block of 256 many times.
    for (size_t i = 0; i < input.size(); i += 11)
        largest = juce::jmax (largest, std::abs (l[i] - 0.5f * (float) directConvolutionAt (input, impulse, i)));

    EXPECT_LT (largest, 1.0e-5f);
}

} // namespace
} // namespace orvo
