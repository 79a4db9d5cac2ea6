/*
 * Checks the differential coding of a cycle, which keeps every fourth sample and the last one as
 * anchors and turns the rest into errors against an interpolation. Data goes through
 * createAnchors, upsampleAnchors and createErrorSignal; decoding repeats the same upsampling and
 * then adds the errors. Both sides must round alike, so the rounding has a test of its own. The
 * size estimate is checked for its bounds and for staying inside its work buffer.
 */
#include "engine/sampler/codec/Diff.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"

#include <gtest/gtest.h>

using namespace pemra;

TEST (Diff, AnchorsAndErrorsRebuildEveryCycleExactly)
{
    juce::Random random (21);

    for (int n = 4; n <= 4096; n *= 2)
    {
        for (int width : { 3, 9, 16 })
        {
            const auto samples = pemra_test::randomValuesOfWidth (random, width, n);
            std::vector<juce::int16> anchors ((size_t) Diff::getNumAnchors (n));
            // Anchors and errors together number n: a cycle of 4 keeps samples 0 and 3 as anchors
            // and codes samples 1 and 2 as errors.
            std::vector<juce::int16> upsampled ((size_t) n), errors ((size_t) Diff::getNumErrors (n));

            Diff::createAnchors (anchors.data(), samples.data(), n);
            Diff::upsampleAnchors (upsampled.data(), anchors.data(), n);
            Diff::createErrorSignal (errors.data(), upsampled.data(), samples.data(), n);

            // The decoder's side.
            std::vector<juce::int16> rebuilt ((size_t) n);
            // Only anchors and errors reach the decoder, so it has to arrive at the encoder's
            // interpolation from the anchors alone.
            Diff::upsampleAnchors (rebuilt.data(), anchors.data(), n);
            Diff::applyErrorSignal (rebuilt.data(), errors.data(), n);

            ASSERT_EQ (rebuilt, samples) << n << " samples, width " << width;
        }
    }
}

TEST (Diff, AnchorsAreEveryFourthSampleAndTheLastTwoCorners)
{
    std::vector<juce::int16> samples (32);

    for (int i = 0; i < 32; ++i)
        samples[(size_t) i] = (juce::int16) (i * 10);

    std::vector<juce::int16> anchors ((size_t) Diff::getNumAnchors (32));
    Diff::createAnchors (anchors.data(), samples.data(), 32);

    // Samples 0, 4, ... 28 give eight anchors and sample 31 the ninth, so the last segment spans
    // three steps instead of four.
    const std::vector<juce::int16> expected { 0, 40, 80, 120, 160, 200, 240, 280, 310 };
    EXPECT_EQ (anchors, expected);
    EXPECT_EQ (Diff::getNumAnchors (1024), 257);
    EXPECT_EQ (Diff::getNumErrors (1024), 767);
}

TEST (Diff, UpsamplingRoundsTheEarlyPairsDownAndTheLastSevenTowardZero)
{
    // 64 samples: 17 anchors, pairs 0..14; pairs 8..14 round toward zero.
    std::vector<juce::int16> anchors (17, 0);
    anchors[0] = -1;     // pair 0: a = -1, b = 0
    // Pair 9 starts at sample 4 * 9 = 36, so its interpolated values are y[37] to y[39].
    anchors[9] = -1;     // pair 9: a = -1, b = 0
    std::vector<juce::int16> y (64);

    Diff::upsampleAnchors (y.data(), anchors.data(), 64);

    // (3a + b) >> 2 = -3 >> 2 = -1; (a + b) >> 1 = -1; (a + 3b) >> 2 = -1
    EXPECT_EQ (y[1], -1);
    EXPECT_EQ (y[2], -1);
    EXPECT_EQ (y[3], -1);

    // -3 / 4 = 0 and so on.
    EXPECT_EQ (y[37], 0);
    EXPECT_EQ (y[38], 0);
    EXPECT_EQ (y[39], 0);

    // The last segment: thirds between samples 60 and 63.
    anchors[15] = 3;
    anchors[16] = 9;
    Diff::upsampleAnchors (y.data(), anchors.data(), 64);
    EXPECT_EQ (y[60], 3);
    EXPECT_EQ (y[61], 5);
    EXPECT_EQ (y[62], 7);
    EXPECT_EQ (y[63], 9);
}

TEST (Diff, SizeEstimateOfASmoothCycleIsBelowThePlainSize)
{
    BitCompressors::WidthTable table;
    std::vector<juce::int16> cycle (1024), work (2048);

    for (int i = 0; i < 1024; ++i)
        cycle[(size_t) i] = (juce::int16) (20000.0 * std::sin (i * 0.01));

    const auto width = BitCompressors::getMinimalWidth (cycle.data(), 1024);
    const int diff = Diff::getByteAmountForDiff (table, cycle.data(), 1024, width, work.data());

    EXPECT_LT (diff, table.getByteAmountForWidth (width, 1024));
    // The 257 anchors alone cost this much at the full width, so an estimate at or below it would
    // leave out the errors.
    EXPECT_GT (diff, table.getByteAmountForWidth (width, 257));
}

TEST (Diff, SizeEstimateUsesNoMoreWorkBufferThanTheCycleHolds)
{
    BitCompressors::WidthTable table;
    juce::Random random (3);
    constexpr juce::int16 untouched = 0x5a5a;

    // 4096 is the whole block: the encoder's work buffer has exactly that many values.
    for (const int n : { 32, 1024, 4096 })
    {
        // The work buffer is twice as long as the cycle and prefilled, so a write past the first n
        // values shows up as a changed marker.
        std::vector<juce::int16> cycle ((size_t) n), work (2 * (size_t) n, untouched);

        for (auto& v : cycle)
            v = (juce::int16) (random.nextInt (65536) - 32768);

        Diff::getByteAmountForDiff (table, cycle.data(), n, BitCompressors::getMinimalWidth (cycle.data(), n), work.data());

        for (int i = n; i < 2 * n; ++i)
            ASSERT_EQ (work[(size_t) i], untouched) << "cycle of " << n << ", value " << i;
    }
}
