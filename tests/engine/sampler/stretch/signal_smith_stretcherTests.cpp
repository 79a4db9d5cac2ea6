/*
 * Feeds synthesized sine tones through the stretch engine and compares the length, frequency,
 * level and delay of the result with the expected values. Input is built in memory, pushed through
 * in equal blocks, and the joined output is reduced to a few numbers that are checked within
 * tolerances. A ratio is input length over output length, so 0.5 doubles a sound. Each case makes
 * its own engine, so no signal history passes from one case to the next. The last test reaches the
 * engine through the holder instead.
 */
#include "engine/sampler/stretch/signal_smith_stretcher.h"
#include "engine/sampler/stretch/timestretch_holder.h"
#include "tests/support/AudioRendering.h"

#include <gtest/gtest.h>

using orvo::signal_smith_stretcher;

namespace
{

// Shared by tone generation, engine configuration and frequency measurement; if they differed,
// measured frequencies would be off by the quotient of the rates.
constexpr double toneSampleRate = 44100.0;

std::vector<float> makeTone (double frequency, int numSamples, float amplitude = 0.5f, int silenceBefore = 0, int silenceAfter = 0)
{
    // The zero fill supplies the silence on both sides; the loop below writes only the tone
    // between them.
    std::vector<float> tone ((size_t) (silenceBefore + numSamples + silenceAfter), 0.0f);

    for (int i = 0; i < numSamples; ++i)
        tone[(size_t) (silenceBefore + i)] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / toneSampleRate);

    return tone;
}

/** Runs a mono signal through the engine in blocks of blockInput samples, each giving
    blockInput / ratio output samples.
*/
std::vector<float> stretch (signal_smith_stretcher& engine, const std::vector<float>& input, double ratio, int blockInput = 256)
{
    std::vector<float> output;
    std::vector<float> block;

    // A tail shorter than a block is dropped: 88200 samples in blocks of 256 give 344 blocks, and
    // the last 136 samples are never fed.
    for (size_t start = 0; start + (size_t) blockInput <= input.size(); start += (size_t) blockInput)
    {
        // Rounded for each block separately, so a ratio that doesn't divide blockInput would drift
        // over many blocks. With 256, the ratios 0.5, 1 and 2 give exactly 512, 256 and 128.
        const auto numOutput = juce::roundToInt (blockInput / ratio);
        block.assign ((size_t) numOutput, 0.0f);

        // One channel pointer each, which matches the single channel set in makeMonoEngine().
        const float* in[] = { input.data() + start };
        float* out[] = { block.data() };
        engine.process (in, blockInput, out, numOutput);
        output.insert (output.end(), block.begin(), block.end());
    }

    return output;
}

std::unique_ptr<signal_smith_stretcher> makeMonoEngine()
{
    auto engine = std::make_unique<signal_smith_stretcher>();
    engine->configure (1, toneSampleRate);
    return engine;
}

std::unique_ptr<signal_smith_stretcher> makeMonoEngine (double transposeSemitones)
{
    auto engine = makeMonoEngine();
    engine->setTransposeSemitones (transposeSemitones, 0.0);
    return engine;
}

/** The mean frequency of a tone between the two samples. */
double measureFrequency (const std::vector<float>& signal, int start, int end)
{
    return orvo::testing::measureFrequency (signal.data() + start, end - start, toneSampleRate);
}

double rms (const std::vector<float>& signal, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];

    // The floor of 1 turns an empty range into a level of 0 instead of a division by zero.
    return std::sqrt (sum / juce::jmax (1, end - start));
}

/** The first and last sample of the part whose short-time level exceeds half the level given. */
juce::Range<int> findLoudPart (const std::vector<float>& signal, double level)
{
    // Longer than one period of the tones searched for (about 100 samples at 440 Hz), so a
    // window's level doesn't dip at zero crossings. Results are multiples of 128, and a last
    // partial window is ignored.
    constexpr int window = 128;
    int first = -1, last = -1;

    for (int start = 0; start + window <= (int) signal.size(); start += window)
    {
        if (rms (signal, start, start + window) > 0.5 * level)
        {
            if (first < 0)
                first = start;

            // Overwritten by each loud window, so quiet gaps inside the part count towards its
            // length. With no loud window the result is the empty range from -1 to -1.
            last = start + window;
        }
    }

    return { first, last };
}

} // namespace

//==============================================================================
TEST (signal_smith_stretcher, HalfTheRatioDoublesAToneAndKeepsItsFrequency)
{
    constexpr int toneLength = 22050;
    // 4096 + 22050 + 16606 = 42752 samples, exactly 167 blocks, so nothing is dropped. The silence
    // at the end gives the delayed end of the tone time to come out.
    const auto input = makeTone (440.0, toneLength, 0.5f, 4096, 16384 + 222);
    ASSERT_EQ (input.size() % 256, 0u);

    const auto engine = makeMonoEngine();
    const auto output = stretch (*engine, input, 0.5);
    ASSERT_EQ (output.size(), 2 * input.size());

    const auto loud = findLoudPart (output, 0.5 / std::sqrt (2.0));
    EXPECT_NEAR (loud.getLength(), 2 * toneLength, 0.02 * 2 * toneLength) << loud.getStart() << " to " << loud.getEnd();

    const auto middle = loud.getStart() + loud.getLength() / 2;
    // The 30000 samples around the middle stay about 7000 clear of either edge of the roughly
    // 44100 long tone, where onset and decay would disturb the measurement.
    const auto frequency = measureFrequency (output, middle - 15000, middle + 15000);
    EXPECT_NEAR (frequency, 440.0, 0.02 * 440.0);
}

TEST (signal_smith_stretcher, TransposingMovesAToneToTheTargetFrequency)
{
    const double semitones[] = { -12.0, -5.0, 0.0, 7.0, 12.0 };

    for (auto s : semitones)
    {
        const auto engine = makeMonoEngine (s);

        const auto output = stretch (*engine, makeTone (440.0, 88200), 1.0, 512);
        const auto expected = 440.0 * std::pow (2.0, s / 12.0);

        // A semitone is a step of about 6 %, so a tolerance of 2 % still catches a pitch that is
        // one semitone off.
        EXPECT_NEAR (measureFrequency (output, 20000, 80000), expected, 0.02 * expected) << s << " semitones";
    }
}

TEST (signal_smith_stretcher, OutputKeepsTheLevelOfTheInput)
{
    const struct { double ratio; double semitones; } cases[] = { { 1.0, 0.0 }, { 0.5, 0.0 }, { 2.0, 0.0 }, { 1.0, 12.0 }, { 1.0, -12.0 } };

    for (const auto& c : cases)
    {
        const auto engine = makeMonoEngine (c.semitones);

        const auto output = stretch (*engine, makeTone (330.0, 88200, 0.4f), c.ratio);
        // The middle third leaves out the latency and onset at the start. At a ratio of 2 it still
        // spans more than 14000 samples.
        const auto steady = rms (output, (int) output.size() / 3, 2 * (int) output.size() / 3);
        const auto inputLevel = 0.4 / std::sqrt (2.0);

        EXPECT_NEAR (juce::Decibels::gainToDecibels (steady / inputLevel), 0.0, 1.0) << "ratio " << c.ratio << ", " << c.semitones << " semitones";
    }
}

TEST (signal_smith_stretcher, AConstantOffsetKeepsItsLevelBesideATone)
{
    const struct { double ratio; double semitones; } cases[] = { { 1.0, 0.0 }, { 0.5, 0.0 }, { 2.0, 0.0 }, { 1.0, 12.0 }, { 1.0, -12.0 } };

    for (const auto& c : cases)
    {
        const auto engine = makeMonoEngine (c.semitones);

        auto input = makeTone (330.0, 88200, 0.3f);

        for (auto& x : input)
            x += 0.4f;

        const auto output = stretch (*engine, input, c.ratio);
        const auto start = (int) output.size() / 3, end = 2 * (int) output.size() / 3;

        double mean = 0.0;

        for (int i = start; i < end; ++i)
            mean += output[(size_t) i];

        // Over this many periods the tone averages out almost completely, which leaves the offset.
        mean /= (end - start);

        std::vector<float> tone;

        // The offset has to go before the level is taken: with it, rms would give about 0.45
        // instead of the tone's 0.21.
        for (int i = start; i < end; ++i)
            tone.push_back (output[(size_t) i] - (float) mean);

        EXPECT_NEAR (mean, 0.4, 0.01) << "ratio " << c.ratio << ", " << c.semitones << " semitones";
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (tone, 0, (int) tone.size()) / (0.3 / std::sqrt (2.0))), 0.0, 1.0)
            << "ratio " << c.ratio << ", " << c.semitones << " semitones";
    }
}

TEST (signal_smith_stretcher, OutputLagsTheInputByItsLatency)
{
    // At a ratio of 1 the output lags by the latency, measured where a tone reaches half its level.
    constexpr int onset = 10000;
    const auto input = makeTone (500.0, 30000, 0.5f, onset, 8192);

    const auto engine = makeMonoEngine();
    const auto output = stretch (*engine, input, 1.0);
    const auto loud = findLoudPart (output, 0.5 / std::sqrt (2.0));

    // Expected at 10000 + 4096 = 14096; the tolerance is two windows of findLoudPart().
    EXPECT_NEAR (loud.getStart(), onset + engine->getLatency (1.0), 256.0);
    EXPECT_EQ (engine->getLatency (1.0), 4096.0);
    // The latency counts input samples and depends on the ratio; both values fit 2048 + 2048 *
    // ratio.
    EXPECT_EQ (engine->getLatency (0.5), 3072.0);
}

TEST (signal_smith_stretcher, WithoutOutputItOnlyTakesInInput)
{
    const auto engine = makeMonoEngine();
    const auto input = makeTone (440.0, 8192);

    engine->setOutputEnabled (false);
    // Filled with ones so that the zeros expected below must have been written by process().
    std::vector<float> block (512, 1.0f);
    const float* in[] = { input.data() };
    float* out[] = { block.data() };
    engine->process (in, 512, out, 512);

    EXPECT_EQ (block, std::vector<float> (512, 0.0f));
}

TEST (signal_smith_stretcher, TheHolderCreatesItForItsEngineId)
{
    orvo::timestretch_holder holder (true);
    EXPECT_EQ (holder.getEngineId(), signal_smith_stretcher::getStaticId());
    EXPECT_EQ (holder.getEngineId().toString(), "signalsmith");
    EXPECT_EQ (holder.getLatency (1.0), 4096.0);

    // After skipping its latency, the engine's output follows a tone at once.
    holder.configure (2, toneSampleRate);
    holder.setResampleBuffer (1.0, nullptr, 0);

    const auto tone = makeTone (440.0, 20000);
    const float* input[] = { tone.data(), tone.data() };
    // The return value is the amount of input consumed, needed as an offset for the next block.
    const auto fed = (int) holder.skipLatency (input, 1.0);
    EXPECT_EQ (fed, 4096);

    std::vector<float> left (512), right (512);
    float* output[] = { left.data(), right.data() };
    // Continues right after the samples already fed, since a gap or repeat would put a jump into
    // the tone.
    const float* next[] = { tone.data() + fed, tone.data() + fed };
    holder.process (next, 512, output, 512);

    EXPECT_GT (rms (left, 0, 512), 0.5 * 0.5 / std::sqrt (2.0));
}
