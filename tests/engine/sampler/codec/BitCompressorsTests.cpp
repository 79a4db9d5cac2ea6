/*
 * Checks the bit packers against bytes worked out by hand, against a second implementation of the
 * word-packed layout, and by unpacking what was packed. WidthTable maps a minimal width from 0 to
 * 16 to the packer that stores it, and the tests mostly reach the packers through it. pack() runs
 * a packer into a guarded buffer, while referenceWordPacked() builds the bytes that the 6, 10, 12
 * and 14-bit packers must produce. The random inputs come from fixed seeds, so a failing case
 * comes back on the next run.
 */
#include "engine/sampler/codec/BitCompressors.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pemra;

namespace
{
    std::vector<juce::uint8> pack (const BitCompressors::Base& packer, const std::vector<juce::int16>& values)
    {
        const int numBytes = packer.getByteAmount ((int) values.size());
        std::vector<juce::uint8> bytes ((size_t) numBytes + 8, 0xAB);   // guard bytes after the run
        // The run itself starts as zeros, so a byte that compress leaves alone compares as zero
        // padding and not as 0xAB.
        std::fill (bytes.begin(), bytes.begin() + numBytes, 0);
        EXPECT_TRUE (packer.compress (bytes.data(), values.data(), (int) values.size()));

        for (size_t i = (size_t) numBytes; i < bytes.size(); ++i)
            EXPECT_EQ (bytes[i], 0xAB) << "packer wrote past its byte amount";

        bytes.resize ((size_t) numBytes);
        return bytes;
    }

    // The word-packed layout written out bit by bit: fields most significant bit first,
    // the string cut into little-endian words, the rest as raw words, then zero padding.
    std::vector<juce::uint8> referenceWordPacked (const std::vector<juce::int16>& values, int width, int groupSize, int byteAmount)
    {
        std::vector<juce::uint8> bytes;
        // A group has to fill whole 16-bit words: eight fields of 6, 10 or 14 bits make 48, 80 or
        // 112 bits, and four fields of 12 bits make 48. Values that do not complete a group are
        // stored raw further down.
        const int numGroups = (int) values.size() / groupSize;

        for (int g = 0; g < numGroups; ++g)
        {
            std::vector<int> bits;

            for (int i = 0; i < groupSize; ++i)
            {
                // The offset makes each field non-negative. At width 6, the range -31 to 31
                // becomes 0 to 62, and code 63 stays unused.
                const int u = values[(size_t) (g * groupSize + i)] + (1 << (width - 1)) - 1;

                for (int b = width; --b >= 0;)
                    bits.push_back ((u >> b) & 1);
            }

            for (size_t w = 0; w < bits.size() / 16; ++w)
            {
                int word = 0;

                for (int b = 0; b < 16; ++b)
                    word = (word << 1) | bits[w * 16 + (size_t) b];

                bytes.push_back ((juce::uint8) (word & 0xff));
                bytes.push_back ((juce::uint8) (word >> 8));
            }
        }

        for (size_t i = (size_t) (numGroups * groupSize); i < values.size(); ++i)
        {
            const auto raw = (juce::uint16) values[i];
            bytes.push_back ((juce::uint8) (raw & 0xff));
            bytes.push_back ((juce::uint8) (raw >> 8));
        }

        // This has to come before the resize, which would otherwise cut off surplus bytes and hide
        // a byte amount that is too small.
        EXPECT_LE ((int) bytes.size(), byteAmount);
        bytes.resize ((size_t) byteAmount, 0);
        return bytes;
    }
}

TEST (BitCompressors, MinimalWidthFollowsTheMagnitudeRule)
{
    struct Case { std::vector<juce::int16> values; int width; };

    // Width 1 holds 0 and 1 but no sign, so a lone -1 already needs 2. From there up, width w
    // covers magnitudes to 2^(w-1) - 1: 7 fits in 4 bits and 8 needs 5. Width 16 takes the rest,
    // including -32768.
    const Case cases[] = {
        { {}, 0 },
        { { 0, 0, 0 }, 0 },
        { { 0, 1, 1, 0 }, 1 },
        { { 1, -1, 0 }, 2 },
        { { -1 }, 2 },
        { { 2, 0 }, 3 },
        { { -3, 1 }, 3 },
        { { 7, -7 }, 4 },
        { { 8 }, 5 },
        { { 127, -127 }, 8 },
        { { 128 }, 9 },
        { { 16383 }, 15 },
        { { 8191, -8191 }, 14 },
        { { 8192 }, 15 },
        { { 16384 }, 16 },
        { { -32768 }, 16 },
        { { 32767 }, 16 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) BitCompressors::getMinimalWidth (c.values.data(), (int) c.values.size()), c.width)
            << "first value " << (c.values.empty() ? 0 : c.values[0]);
}

TEST (BitCompressors, WidthTableServesOddWidthsWithTheNextEvenPacker)
{
    BitCompressors::WidthTable table;
    const int expectedBits[17] = { 0, 1, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16 };

    for (int i = 0; i < 17; ++i)
    {
        ASSERT_NE (table.getPacker ((juce::uint8) i), nullptr);
        EXPECT_EQ (table.getPacker ((juce::uint8) i)->getBitWidth(), expectedBits[i]);
    }

    // Indices past 16 give a null packer. The five width bits of a cycle header can hold up to 31,
    // so callers have to expect this result.
    EXPECT_EQ (table.getPacker (17), nullptr);
    EXPECT_EQ (table.getPacker (31), nullptr);

    const std::vector<juce::int16> widthThree { 2, -3, 0 };
    EXPECT_EQ (table.getPackerForData (widthThree.data(), 3)->getBitWidth(), 4);
    // Width 9 goes to the ten-bit packer: eight values take 10 bytes, the two left over take 4 raw
    // bytes, and 2 bytes of padding follow.
    EXPECT_EQ (table.getByteAmountForWidth (9, 10), 16);
}

TEST (BitCompressors, ByteAmountsIncludeThePadding)
{
    BitCompressors::WidthTable table;

    struct Case { int width; int numValues; int bytes; };

    // Padding depends on the raw remainder. At 12 bits, four values take 6 bytes and five take 6 +
    // 2 = 8 without padding, but six take 6 + 4 + 1 = 11 and seven take 6 + 6 + 1 = 13.
    const Case cases[] = {
        { 0, 100, 0 }, { 1, 9, 2 }, { 2, 5, 2 }, { 4, 3, 2 }, { 6, 8, 6 }, { 6, 10, 11 },
        { 8, 5, 5 }, { 10, 8, 10 }, { 10, 10, 16 }, { 12, 4, 6 }, { 12, 5, 8 }, { 12, 6, 11 },
        { 12, 7, 13 }, { 14, 8, 14 }, { 14, 9, 17 }, { 16, 3, 6 }, { 16, 4096, 8192 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (table.getByteAmountForWidth ((juce::uint8) c.width, c.numValues), c.bytes)
            << "width " << c.width << ", " << c.numValues << " values";

    for (int w = 0; w < 17; ++w)
        EXPECT_EQ (table.getByteAmountForWidth ((juce::uint8) w, 0), 0);
}

TEST (BitCompressors, SmallWidthsPackToTheirDocumentedBytes)
{
    BitCompressors::WidthTable table;

    struct Case { int width; std::vector<juce::int16> values; std::vector<juce::uint8> bytes; };

    // The first value sits in the lowest bits: at width 1, ones at positions 0, 2, 3 and 7 give
    // 0x8D. Widths 2 and 4 store sign and magnitude, so -7 becomes 8 + 7 = 0xF. Widths 8 and 16
    // are two's complement, the latter with its low byte first.
    const Case cases[] = {
        { 1, { 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1 }, { 0x8D, 0x05 } },
        { 2, { -1, 0, 1, -1, 1 }, { 0xD3, 0x01 } },
        { 4, { -7, 3, 5 }, { 0x3F, 0x05 } },
        { 8, { -1, 127, -127 }, { 0xFF, 0x7F, 0x81 } },
        { 16, { -2, 0x1234 }, { 0xFE, 0xFF, 0x34, 0x12 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pack (*table.getPacker ((juce::uint8) c.width), c.values), c.bytes) << "width " << c.width;
}

TEST (BitCompressors, TenBitGroupFollowsTheWordFormula)
{
    const std::vector<juce::int16> values { -511, 511, 0, -1, 300, -300, 7, 100, 100, -100 };
    int u[8];

    for (int i = 0; i < 8; ++i)
        u[i] = values[(size_t) i] + 511;

    // Each word takes the next 16 bits of the 80-bit string. Here u[0] is 0 and u[1] is 1022, so
    // the first word is 1022 >> 4 = 63, and the low four bits of u[1] open the second word.
    const int words[5] = {
        (u[0] << 6 | u[1] >> 4) & 0xffff,
        ((u[1] & 15) << 12 | u[2] << 2 | u[3] >> 8) & 0xffff,
        ((u[3] & 255) << 8 | u[4] >> 2) & 0xffff,
        ((u[4] & 3) << 14 | u[5] << 4 | u[6] >> 6) & 0xffff,
        ((u[6] & 63) << 10 | u[7]) & 0xffff,
    };

    std::vector<juce::uint8> expected;

    for (auto w : words)
    {
        expected.push_back ((juce::uint8) (w & 0xff));
        expected.push_back ((juce::uint8) (w >> 8));
    }

    // Two raw values without offset, then two padding bytes.
    for (auto b : { 0x64, 0x00, 0x9C, 0xFF, 0x00, 0x00 })
        expected.push_back ((juce::uint8) b);

    BitCompressors::TenBit packer;
    EXPECT_EQ (pack (packer, values), expected);
}

TEST (BitCompressors, WordPackedWidthsMatchTheBitStringLayoutForEveryCount)
{
    juce::Random random (42);
    BitCompressors::WidthTable table;

    for (int width : { 6, 10, 12, 14 })
    {
        const int groupSize = width == 12 ? 4 : 8;
        const auto& packer = *table.getPacker ((juce::uint8) width);

        // Up to 40 values cover the empty run and every remainder, after as many as five groups of
        // eight or ten groups of four.
        for (int n = 0; n <= 40; ++n)
        {
            const auto values = pemra_test::randomValuesOfWidth (random, width, n);
            EXPECT_EQ (pack (packer, values), referenceWordPacked (values, width, groupSize, packer.getByteAmount (n)))
                << "width " << width << ", " << n << " values";
        }
    }
}

TEST (BitCompressors, EveryWidthIndexRoundTripsItsValues)
{
    juce::Random random (7);
    BitCompressors::WidthTable table;
    const int counts[] = { 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1023, 4096 };

    for (int width = 0; width <= 16; ++width)
    {
        for (int n : counts)
        {
            auto values = pemra_test::randomValuesOfWidth (random, width, n);

            // The extremes of the width, so that the offsets are exercised at both ends.
            if (width >= 2 && n >= 2)
            {
                const int limit = width == 16 ? 32767 : (1 << (width - 1)) - 1;
                values[0] = (juce::int16) limit;
                values[1] = (juce::int16) (width == 16 ? -32768 : -limit);
            }

            // The packer follows the data and not the loop's width: a single value drawn for width
            // 14 may be small and get a narrower packer. Once both extremes are set, width 5 has
            // the limit 15 and lands in the six-bit packer.
            const auto* packer = table.getPackerForData (values.data(), n);
            ASSERT_NE (packer, nullptr);
            EXPECT_GE ((int) packer->getBitWidth(), (int) BitCompressors::getMinimalWidth (values.data(), n));

            if (packer->getBitWidth() == 0)
            {
                // Only zeros: nothing is stored and nothing is unpacked.
                EXPECT_EQ (BitCompressors::getMinimalWidth (values.data(), n), 0);
                EXPECT_EQ (packer->getByteAmount (n), 0);
                continue;
            }

            const auto bytes = pack (*packer, values);
            std::vector<juce::int16> decoded ((size_t) n + 4, 0x5555);

            EXPECT_TRUE (packer->decompress (decoded.data(), bytes.data(), n));
            EXPECT_EQ (std::vector<juce::int16> (decoded.begin(), decoded.begin() + n), values)
                << "width " << width << ", " << n << " values";

            for (size_t i = (size_t) n; i < decoded.size(); ++i)
                EXPECT_EQ (decoded[i], 0x5555) << "unpacker wrote past its count";
        }
    }
}

TEST (BitCompressors, SmallWidthDecodingTreatsUnusedCodesAsZero)
{
    // Code 2 of the two-bit packer and nibble 8 of the four-bit packer are a negative zero.
    const juce::uint8 twoBit[] = { 0x02 };
    const juce::uint8 fourBit[] = { 0x08 };
    // Starting at 9 shows that the zero in out[0] after the first call was written and not left
    // over.
    juce::int16 out[2] = { 9, 9 };

    BitCompressors::TwoBit().decompress (out, twoBit, 1);
    EXPECT_EQ (out[0], 0);

    // The low nibble, 8, is the first value and the high nibble, 0, is the second.
    BitCompressors::FourBit().decompress (out, fourBit, 2);
    EXPECT_EQ (out[0], 0);
    EXPECT_EQ (out[1], 0);
}

TEST (BitCompressors, OffsetFormHelpersAreInverse)
{
    for (int width : { 6, 10, 12, 14 })
    {
        const int limit = (1 << (width - 1)) - 1;

        for (int x : { -limit, -1, 0, 1, limit })
        {
            const auto field = BitCompressors::toOffsetForm ((juce::int16) x, width);
            EXPECT_LT ((int) field, 1 << width);
            EXPECT_EQ (BitCompressors::fromOffsetForm (field, width), x);
        }
    }

    juce::int16 group[8] = { -31, 31, 0, 1, -1, 5, -5, 30 };
    // Eight fields of six bits fill 48 bits, which is exactly these six bytes.
    juce::uint8 bytes[6] = {};
    juce::int16 back[8] = {};
    BitCompressors::packGroupOf8 (bytes, group, 6);
    BitCompressors::unpackGroupOf8 (back, bytes, 6);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (back[i], group[i]);
}
