/*
 * Pins down how a delay line limits its requests, when a new time takes effect, how the fade
 * between two read positions is weighted, and that the block form agrees with the sample form. A
 * time set on an idle line becomes the current delay at once and starts a fade; one set after that
 * fade has played a sample is held, and the last one held starts its own fade when the first ends.
 * Fades advance by processed samples, so the tests step the line an exact number of times before
 * reading its state. A fade length of 0 switches fading off.
 */
#include "engine/modules/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvo
{
namespace
{

/** Feeds an impulse followed by silence and returns the index of the first non-zero output. */
template <int N>
int findImpulse (DelayLine<N>& line, int maxSamples)
{
    // The impulse goes in at i = 0, so the returned index is the delay in samples, and -1 means
    // nothing came out within maxSamples. The line must hold only silence beforehand, or an older
    // sample would be found first.
    for (int i = 0; i < maxSamples; ++i)
        if (line.getDelayedValue (i == 0 ? 1.0f : 0.0f) != 0.0f)
            return i;

    return -1;
}

TEST (DelayLine, DelayRequestsAreLimitedToOneSampleBelowTheCapacity)
{
    struct Case { double seconds; int expected; };

    // The expected values rest on 44100 Hz, without a rate being set: 0.01 s gives 441 samples. A
    // request of 1024 samples is already one too many and ends at 1023, as infinity does, while a
    // NaN has to end at 0.
    const Case cases[] = {
        { 0.01, 441 },
        { 1023.5 / 44100.0, 1023 },
        { 1024.0 / 44100.0, 1023 },
        { 10.0, 1023 },
        { 1.0e30, 1023 },
        { std::numeric_limits<double>::infinity(), 1023 },
        { -0.5, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
    {
        DelayLine<1024> line;
        line.setDelayTimeSeconds (c.seconds);
        EXPECT_EQ (line.getDelayInSamples(), c.expected) << c.seconds;
    }

    DelayLine<1024> line;
    line.setDelayTimeSamples (5000);
    EXPECT_EQ (line.getDelayInSamples(), 1023);
    line.setFadeLength (0);
    line.setDelayTimeSamples (-7);
    EXPECT_EQ (line.getDelayInSamples(), 0);
}

TEST (DelayLine, WithoutAFadeAnImpulseComesOutAfterTheDelayInBothForms)
{
    DelayLine<4096> single;
    single.setFadeLength (0);
    single.setDelayTimeSamples (300);
    EXPECT_EQ (findImpulse (single, 4096), 300);

    DelayLine<4096> block;
    block.setFadeLength (0);
    block.setDelayTimeSamples (300);

    std::vector<float> data (1000, 0.0f);
    data[0] = 1.0f;

    // The impulse enters in the first block and must leave as the first sample of the fourth, so
    // the held samples and the position have to carry over between calls.
    for (int start = 0; start < 1000; start += 100)
        block.processBlock (data.data() + start, 100);

    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (data[(size_t) i], i == 300 ? 1.0f : 0.0f) << i;
}

TEST (DelayLine, WithFadeLengthZeroATimeChangeMovesTheReadPositionAtOnce)
{
    DelayLine<1024> line;
    line.setFadeLength (0);
    line.setDelayTimeSamples (10);

    for (int i = 0; i < 50; ++i)
        line.getDelayedValue ((float) i);

    line.setDelayTimeSamples (20);

    // Sample 50 is written now; 20 samples back lies the value 30.
    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (line.getDelayedValue (50.0f), 30.0f);
}

TEST (DelayLine, ATimeChangeCrossfadesLinearlyFromTheOldReadPositionToTheNewOne)
{
    constexpr int fade = 8;
    DelayLine<1024> line;
    line.setFadeLength (fade);
    line.setDelayTimeSamples (10);

    for (int i = 0; i < fade; ++i)     // lets the initial fade run out
        line.getDelayedValue (0.0f);

    // A ramp input makes old and new positions distinguishable: x[n] = n.
    int n = fade;

    for (; n < 100; ++n)
        line.getDelayedValue ((float) n);

    line.setDelayTimeSamples (30);

    // The weight a starts at 0, so the first sample is still the old position alone. At c = 4, n
    // is 104 and a is 0.5: the old position gives 94, the new one 74, and the result is 84. The
    // last step has a = 7/8, so the new position stands alone only from the ninth sample on.
    for (int c = 0; c < fade; ++c, ++n)
    {
        const auto a = (float) c / (float) fade;
        const auto expected = (1.0f - a) * (float) (n - 10) + a * (float) (n - 30);
        EXPECT_NEAR (line.getDelayedValue ((float) n), expected, 1.0e-4f) << c;
    }

    EXPECT_FALSE (line.isFading());
    EXPECT_EQ (line.getDelayedValue ((float) n), (float) (n - 30));
}

TEST (DelayLine, RequestsDuringAFadeWaitAndOnlyTheLastOneIsApplied)
{
    constexpr int fade = 16;
    DelayLine<1024> line;
    line.setFadeLength (fade);
    line.setDelayTimeSamples (10);

    for (int i = 0; i < 5; ++i)
        line.getDelayedValue (0.0f);

    // Only 5 of the 16 fade samples have played, so both requests are held and 200 replaces 100.
    line.setDelayTimeSamples (100);
    line.setDelayTimeSamples (200);

    EXPECT_EQ (line.getDelayInSamples(), 10);
    EXPECT_EQ (line.getPendingDelay(), 200);

    // Calls 5 to 15 complete the 16 of the running fade. The switch to 200 must happen within the
    // last of them, without waiting for another sample.
    for (int i = 5; i < fade; ++i)
        line.getDelayedValue (0.0f);

    // The running fade ended: the pending time starts its own fade at once.
    EXPECT_EQ (line.getDelayInSamples(), 200);
    EXPECT_EQ (line.getPendingDelay(), 0);
    EXPECT_TRUE (line.isFading());

    for (int i = 0; i < fade; ++i)
        line.getDelayedValue (0.0f);

    EXPECT_FALSE (line.isFading());
}

TEST (DelayLine, ClearingSilencesTheHeldSamplesAndKeepsTheDelay)
{
    DelayLine<1024> line;
    line.setFadeLength (0);
    line.setDelayTimeSamples (64);

    for (int i = 0; i < 200; ++i)
        line.getDelayedValue (1.0f);

    line.clear();

    // Any of the old ones still held would show up in these 64 outputs. The 0.5 goes in with the
    // first call and so comes out with the 65th, just after the loop.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (line.getDelayedValue (i == 0 ? 0.5f : 0.0f), 0.0f) << i;

    EXPECT_EQ (line.getDelayedValue (0.0f), 0.5f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (DelayLine, ATimeWaitingForAFadeIsNotLostWhenTheLineIsCleared)
{
    DelayLine<1024> line;
    line.setFadeLength (16);
    line.setDelayTimeSamples (10);
    line.getDelayedValue (0.0f);
    line.setDelayTimeSamples (40);     // waits for the running fade

    line.clear();

    EXPECT_EQ (line.getDelayInSamples(), 40);
    EXPECT_EQ (line.getPendingDelay(), 0);
    // Finding 40 also shows that no fade from the old delay is left. Such a fade would still give
    // the position at 10 a weight of 6/16 on sample 10, and the search would stop there.
    EXPECT_EQ (findImpulse (line, 1024), 40);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (DelayLine, AZeroDelayRequestedDuringAFadeIsTheLastRequestAndIsApplied)
{
    struct Case { const char* name; std::vector<int> requestsDuringTheFade; };

    // A pending delay of 0 is also what the line reports when nothing waits, so a held request for
    // 0 has to be told apart from no request. If it were not, the line would stay at 10 in the
    // first case or go to 50 in the second.
    const Case cases[] = {
        { "zero alone", { 0 } },
        { "zero after another time", { 50, 0 } },
    };

    for (const auto& c : cases)
    {
        constexpr int fade = 16;
        DelayLine<1024> line;
        line.setFadeLength (fade);
        line.setDelayTimeSamples (10);
        line.getDelayedValue (0.0f);

        for (auto d : c.requestsDuringTheFade)
            line.setDelayTimeSamples (d);

        // One sample has played already, so these 31 make 32: 16 to end the first fade and 16 for
        // the fade to 0.
        for (int i = 1; i < 2 * fade; ++i)
            line.getDelayedValue (0.0f);

        EXPECT_EQ (line.getDelayInSamples(), 0) << c.name;
        EXPECT_FALSE (line.isFading()) << c.name;
        EXPECT_EQ (line.getDelayedValue (0.75f), 0.75f) << c.name << ": a zero delay passes the input";
    }
}

TEST (DelayLine, ATimeSetAgainBeforeTheFadeHasRunFadesFromWhatWasHeard)
{
    // The input is a ramp, so every output tells the delay it was read at.
    constexpr int fade = 8;
    DelayLine<1024> line;
    line.setFadeLength (fade);
    line.setDelayTimeSamples (10);

    int n = 0;

    for (; n < 100; ++n)
        line.getDelayedValue ((float) n);

    ASSERT_FALSE (line.isFading());
    ASSERT_EQ (line.getDelayedValue ((float) n), (float) (n - 10));
    ++n;

    // Two requests before the next sample: the fade must still start at the delay of 10 that
    // was playing, not at the first request that was never heard.
    line.setDelayTimeSamples (20);
    // Here n is 101, so the next output must be 91; a fade that started at the unheard 20 would
    // begin with 81.
    line.setDelayTimeSamples (30);

    for (int c = 0; c < fade; ++c, ++n)
    {
        const auto a = (float) c / (float) fade;
        const auto expected = (1.0f - a) * (float) (n - 10) + a * (float) (n - 30);
        EXPECT_NEAR (line.getDelayedValue ((float) n), expected, 1.0e-3f) << c;
    }

    EXPECT_EQ (line.getDelayedValue ((float) n), (float) (n - 30));
}

TEST (DelayLine, TheBlockFormReturnsWhatTheSampleFormReturnsAcrossTheRingsEndAndFades)
{
    // A small ring, so that blocks wrap around its end; the time changes start fades, during
    // which the block form must decline, and delays shorter than a block must be declined too.
    DelayLine<256> perSample, perBlock;
    constexpr int blockSize = 48;
    int numBlockReads = 0;

    for (auto* line : { &perSample, &perBlock })
    {
        line->setFadeLength (32);
        line->setDelayTimeSamples (100);
    }

    juce::Random r (3);
    float held[blockSize], written[blockSize];

    for (int block = 0; block < 60; ++block)
    {
        if (block == 20 || block == 40)
            for (auto* line : { &perSample, &perBlock })
                line->setDelayTimeSamples (block == 20 ? 200 : 30);

        float input[blockSize], expected[blockSize];

        for (int i = 0; i < blockSize; ++i)
        {
            input[i] = r.nextFloat() - 0.5f;
            expected[i] = perSample.processSampleUnlocked (input[i]);
        }

        // Outputs are read before the block's input is written, so they must all be in the ring
        // already; a delay under 48 would need samples of this same block. When the read is
        // declined it must leave the line unchanged, because the sample form then processes the
        // same input.
        if (perBlock.readAheadUnlocked (held, blockSize))
        {
            ++numBlockReads;

            for (int i = 0; i < blockSize; ++i)
                written[i] = input[i];

            perBlock.writeBlockUnlocked (written, blockSize);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (held[i], expected[i]) << "block " << block << " sample " << i;
        }
        else
        {
            // For a ring of 256 and blocks of 48, declining is accepted during a fade and for
            // delays under 48 or over 208. The delay of 200 is just inside.
            EXPECT_TRUE (perBlock.isFading() || perBlock.getDelayInSamples() < blockSize
                         || perBlock.getDelayInSamples() > 256 - blockSize) << "block " << block;

            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (perBlock.processSampleUnlocked (input[i]), expected[i]) << "block " << block << " sample " << i;
        }
    }

    // Blocks 1 to 19 and 21 to 39 have no fade and a delay in range, 38 in all. The bound keeps
    // the test from passing when the block form declines everything.
    EXPECT_GT (numBlockReads, 20);
}

} // namespace
} // namespace orvo
