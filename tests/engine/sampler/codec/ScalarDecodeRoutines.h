/*
 * Expands packed bytes into 16-bit values and rebuilds a block of samples from them, with no state
 * kept between calls. decompress chooses a bit layout from a width index, and the word-packed
 * widths go through decompressWordPacked and unpackGroup. For reconstruction, upsampleAnchors has
 * to run first, as applyErrorSignal corrects its interpolated samples in place. Nothing checks
 * array sizes, so callers must provide enough source bytes and destination space.
 */
#pragma once

#include <juce_core/juce_core.h>

// The decoder's unpacking and reconstruction written plainly, one value at a time, as they
// were before the fast versions: the tests hold the fast ones to these value for value.
namespace pemra_test::scalar
{
    // Low byte first whatever the host's byte order or the pointer's alignment: bytes 0x34, 0x12
    // give 0x1234.
    inline juce::uint16 readWord (const juce::uint8* source) noexcept
    {
        return (juce::uint16) (source[0] | (source[1] << 8));
    }

    // Shifts an unsigned field into a signed range that reaches one further up than down. At width
    // 6, field 0 is -31, 31 is 0 and 63 is 32.
    inline juce::int16 fromOffsetForm (juce::uint16 field, int bitWidth) noexcept
    {
        return (juce::int16) ((int) field - (1 << (bitWidth - 1)) + 1);
    }

    inline void readRawWords (juce::int16* destination, const juce::uint8* source, int numValues) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            destination[i] = (juce::int16) readWord (source + 2 * i);
    }

    // Takes fields from the top bits of each word downwards, letting a field straddle two words.
    // Eight 6-bit fields use 48 bits, exactly three words.
    inline void unpackGroup (juce::int16* destination, const juce::uint8* source, int groupSize, int bitWidth) noexcept
    {
        juce::uint32 accumulator = 0;
        int numBits = 0;
        int numWords = 0;
        const auto mask = (1u << bitWidth) - 1u;

        for (int i = 0; i < groupSize; ++i)
        {
            // One word is always enough, as no width used here exceeds 14 bits. At most 13 bits
            // are left over at this point, so the accumulator holds no more than 29 of its 32.
            if (numBits < bitWidth)
            {
                accumulator = (accumulator << 16) | readWord (source + 2 * numWords++);
                numBits += 16;
            }

            numBits -= bitWidth;
            destination[i] = fromOffsetForm ((juce::uint16) ((accumulator >> numBits) & mask), bitWidth);
            // Keeps only the bits not yet read. At width 6, the first word leaves 10 bits after
            // one field and 4 after two, so the third field needs a new word.
            accumulator &= (1u << numBits) - 1u;
        }
    }

    inline void decompressWordPacked (juce::int16* destination, const juce::uint8* source, int numValues,
                                      int groupSize, int bitWidth) noexcept
    {
        // The group sizes are chosen so that this is a whole number of 16-bit words: 8 fields of
        // 10 bits take 10 bytes, and 4 of 12 bits take 6.
        const int groupBytes = groupSize * bitWidth / 8;
        const int numGroups = numValues / groupSize;

        for (int g = 0; g < numGroups; ++g)
            unpackGroup (destination + g * groupSize, source + g * groupBytes, groupSize, bitWidth);

        // Values that do not fill a group are stored unpacked. With 20 values in groups of 8 at
        // width 6, 12 bytes hold the first 16 and 8 more bytes hold the last 4.
        readRawWords (destination + numGroups * groupSize, source + numGroups * groupBytes,
                      numValues - numGroups * groupSize);
    }

    /** Unpacks as the packer at that width index does (0 to 16). */
    inline void decompress (int widthIndex, juce::int16* destination, const juce::uint8* source, int numValues) noexcept
    {
        switch (widthIndex)
        {
            // Reads and writes nothing, so the destination keeps what it held.
            case 0:
                break;

            case 1:
                for (int i = 0; i < numValues; ++i)
                    destination[i] = (juce::int16) ((source[i / 8] >> (i % 8)) & 1);
                break;

            case 2:
            {
                // Two-bit codes, lowest bits first, with code 2 also giving 0. The byte 0x0D
                // unpacks to 1, -1, 0, 0.
                static constexpr juce::int16 values[4] = { 0, 1, 0, -1 };

                for (int i = 0; i < numValues; ++i)
                    destination[i] = values[(source[i / 4] >> (2 * (i % 4))) & 3];
                break;
            }

            case 3: case 4:
                for (int i = 0; i < numValues; ++i)
                {
                    // The low nibble comes first and holds a sign bit above a 3-bit magnitude, not
                    // two's complement: 0xB is -3, and 8 is simply 0.
                    const int nibble = (source[i / 2] >> (4 * (i % 2))) & 15;
                    const int magnitude = nibble & 7;
                    destination[i] = (juce::int16) ((nibble & 8) != 0 ? -magnitude : magnitude);
                }
                break;

            case 5: case 6:    decompressWordPacked (destination, source, numValues, 8, 6); break;

            case 7: case 8:
                for (int i = 0; i < numValues; ++i)
                    destination[i] = (juce::int16) (juce::int8) source[i];
                break;

            case 9: case 10:   decompressWordPacked (destination, source, numValues, 8, 10); break;
            case 11: case 12:  decompressWordPacked (destination, source, numValues, 4, 12); break;
            case 13: case 14:  decompressWordPacked (destination, source, numValues, 8, 14); break;
            // Indices 15 and 16 store full 16-bit words.
            default:           readRawWords (destination, source, numValues); break;
        }
    }

    //==============================================================================
    inline void upsampleAnchors (juce::int16* destination, const juce::int16* anchors, int numSamples) noexcept
    {
        // Expects a multiple of four samples, at least 4. For 16 samples there are 5 anchors: the
        // loop fills samples 0 to 11 from the first four, and the last two anchors make samples 12
        // to 15.
        const int m = numSamples / 4 + 1;

        for (int k = 0; k <= m - 3; ++k)
        {
            const int a = anchors[k];
            const int b = anchors[k + 1];
            auto* y = destination + 4 * k;

            y[0] = (juce::int16) a;

            // The shift rounds down while the division rounds towards zero, so they differ for
            // negative sums: with a = 0 and b = -1, y[1] is -1 by shift and 0 by division. The
            // last seven intervals of this loop use division, and the results must match value for
            // value.
            if (k < m - 9)
            {
                y[1] = (juce::int16) ((3 * a + b) >> 2);
                y[2] = (juce::int16) ((a + b) >> 1);
                y[3] = (juce::int16) ((a + 3 * b) >> 2);
            }
            else
            {
                y[1] = (juce::int16) ((3 * a + b) / 4);
                y[2] = (juce::int16) ((a + b) / 2);
                y[3] = (juce::int16) ((a + 3 * b) / 4);
            }
        }

        const int a = anchors[m - 2];
        const int b = anchors[m - 1];

        // The final anchor is itself the last sample, so the last four samples are spaced in
        // thirds: anchors 0 and 9 give 0, 3, 6, 9.
        destination[numSamples - 4] = (juce::int16) a;
        destination[numSamples - 3] = (juce::int16) ((2 * a + b) / 3);
        destination[numSamples - 2] = (juce::int16) ((a + 2 * b) / 3);
        destination[numSamples - 1] = (juce::int16) b;
    }

    inline void applyErrorSignal (juce::int16* upsampled, const juce::int16* errors, int numSamples) noexcept
    {
        int e = 0;

        // Errors are stored only for interpolated samples, so the anchor at each multiple of four
        // is skipped. For 16 samples this loop uses 9 errors.
        for (int k = 0; 4 * k < numSamples - 4; ++k)
            for (int j = 1; j < 4; ++j)
            {
                const int p = 4 * k + j;
                upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
            }

        // The last group has anchors at both ends, so only its two middle samples are corrected.
        // For 16 samples these are 13 and 14, which brings the total to 11 errors.
        for (int p = numSamples - 3; p <= numSamples - 2; ++p)
            upsampled[p] = (juce::int16) (upsampled[p] - errors[e++]);
    }
}
