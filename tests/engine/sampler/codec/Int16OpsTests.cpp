/*
 * Checks 16-bit sample arithmetic and the codec's small index and bit helpers against values
 * worked out by hand. The vectors go in as raw pointers with a separate count, and many calls
 * change their data in place, so later expectations in a test build on what earlier calls left
 * behind. The float conversion is compared over the whole 16-bit range, once with the AVX paths on
 * and once with them off.
 */
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/Int16Ops.h"

#include "engine/foundation/dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pemra;

TEST (Int16Ops, ArithmeticWrapsAroundInSixteenBits)
{
    std::vector<juce::int16> a { 32767, -32768, 5, 100 }, b { 1, 1, 7, -100 }, d (4);

    Int16Ops::sub (d.data(), a.data(), b.data(), 4);
    EXPECT_EQ (d, (std::vector<juce::int16> { 32766, 32767, -2, 200 }));

    // Wrapping is reversible: d[1] is 32767 after -32768 - 1, and adding 1 wraps it back to
    // -32768.
    Int16Ops::add (d.data(), b.data(), 4);
    EXPECT_EQ (d, a);

    Int16Ops::subInPlace (d.data(), a.data(), 4);
    EXPECT_EQ (d, (std::vector<juce::int16> (4, 0)));

    std::vector<juce::int16> m { 3, -3, 20000 };
    Int16Ops::multiply (m.data(), 2, 3);
    EXPECT_EQ (m, (std::vector<juce::int16> { 6, -6, (juce::int16) 40000 }));

    // The quotient is cut toward zero: -7 / 2 gives -3, where an arithmetic shift would give -4.
    std::vector<juce::int16> q { 7, -7 };
    Int16Ops::divide (q.data(), 2, 2);
    EXPECT_EQ (q, (std::vector<juce::int16> { 3, -3 }));

    // The product is truncated before it is added: -3 * 0.5 becomes -1, so 10 turns into 9.
    // Truncating the sum 8.5 would give 8.
    std::vector<juce::int16> g { 10, 10 }, s { 3, -3 };
    Int16Ops::addWithGain (g.data(), s.data(), 0.5f, 2);
    EXPECT_EQ (g, (std::vector<juce::int16> { 11, 9 }));
}

TEST (Int16Ops, ShiftClipsUpwardsAndRoundsTowardZeroDownwards)
{
    std::vector<juce::int16> up { 4000, -4000, 100 };
    Int16Ops::shift (up.data(), 4, 1, 3);
    EXPECT_EQ (up, (std::vector<juce::int16> { 32767, -32768, 1600 }));

    std::vector<juce::int16> down { 17, -17 };
    Int16Ops::shift (down.data(), 2, 0, 2);
    EXPECT_EQ (down, (std::vector<juce::int16> { 4, -4 }));
}

TEST (Int16Ops, DCRemovalSubtractsTheTruncatedMean)
{
    std::vector<juce::int16> v { 1, 2 };
    EXPECT_EQ (Int16Ops::removeDCOffset (v.data(), 2), 1);
    EXPECT_EQ (v, (std::vector<juce::int16> { 0, 1 }));

    // The mean -1.5 is cut to -1. A count of 0 must return 0 without dividing.
    std::vector<juce::int16> n { -1, -2 };
    EXPECT_EQ (Int16Ops::removeDCOffset (n.data(), 2), -1);
    EXPECT_EQ (Int16Ops::removeDCOffset (n.data(), 0), 0);
}

TEST (Int16Ops, MaxMagnitudeIgnoresTheMostNegativeValue)
{
    std::vector<juce::int16> v { -32768, 5, -300 };
    EXPECT_EQ (Int16Ops::getMaxMagnitude (v.data(), 3), 300);
}

TEST (Int16Ops, FloatConversionsMatchTheSixteenBitScale)
{
    std::vector<juce::int16> ints { 32767, -32767, 1, 0 };
    std::vector<float> floats (4);
    Int16Ops::toFloat (floats.data(), ints.data(), 4);
    EXPECT_EQ (floats[0], 1.0f);
    EXPECT_EQ (floats[1], -1.0f);
    EXPECT_EQ (floats[2], 1.0f / 32767.0f);

    // Input beyond full scale clips to 32767 and -32767, so -32768 is not produced; 0.5 * 32767 =
    // 16383.5 becomes 16384.
    const std::vector<float> source { 2.0f, -2.0f, 0.5f, 1.4f / 32767.0f, 1.6f / 32767.0f };
    std::vector<juce::int16> back (5);
    Int16Ops::fromFloat (back.data(), source.data(), 5);
    EXPECT_EQ (back, (std::vector<juce::int16> { 32767, -32767, 16384, 1, 2 }));
}

TEST (Int16Ops, FloatConversionConvertsEveryValueExactlyAtAnyOffsetAndLength)
{
    // Every 16-bit value, read from odd offsets and with lengths that end between groups.
    std::vector<juce::int16> ints (65536 + 16);

    for (int i = 0; i < (int) ints.size(); ++i)
        ints[(size_t) i] = (juce::int16) (i - 32768);

    // The vector paths the processor has, and the SSE path that processors without AVX take.
    for (const bool avx : { true, false })
    {
        orvo::VectorMath::setAvxPathsEnabled (avx);

        for (const auto& [offset, length] : { std::pair { 0, 65536 }, { 3, 65533 }, { 1, 7 }, { 5, 9 }, { 2, 17 }, { 7, 31 }, { 1, 47 }, { 0, 0 } })
        {
            // The extra element holds 99 so that a vector path writing past the requested length
            // is noticed.
            std::vector<float> floats ((size_t) length + 1, 99.0f);
            Int16Ops::toFloat (floats.data(), ints.data() + offset, length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (floats[(size_t) i], (float) ints[(size_t) (offset + i)] * Int16Ops::int16ToFloatScale) << offset << " " << i << (avx ? "" : ", SSE");

            EXPECT_EQ (floats[(size_t) length], 99.0f);
        }
    }

    // The loop ends with the AVX paths off, so they are turned on for tests that run later in this
    // process.
    orvo::VectorMath::setAvxPathsEnabled (true);
}

TEST (CodecHelpers, IndexHelpers)
{
    EXPECT_EQ (getSampleRateIndex (44100.0), 0);
    EXPECT_EQ (getSampleRateIndex (48000.0), 1);
    EXPECT_EQ (getSampleRateIndex (88200.0), 2);
    EXPECT_EQ (getSampleRateIndex (96000.0), 3);
    EXPECT_EQ (getSampleRateIndex (22050.0), 0);

    EXPECT_EQ (roundUpToBlock (0), 0);
    EXPECT_EQ (roundUpToBlock (4096), 4096);
    EXPECT_EQ (roundUpToBlock (4097), 8192);

    // An exactly full block already counts a second entry.
    EXPECT_EQ (getNumBlockEntries (juce::AudioBuffer<float> (1, 4096)), 2);
    EXPECT_EQ (getNumBlockEntries (juce::AudioBuffer<float> (1, 100)), 1);

    EXPECT_EQ (countBits (0), 0);
    EXPECT_EQ (countBits (0xF0F0000000000001ull), 9);
}
