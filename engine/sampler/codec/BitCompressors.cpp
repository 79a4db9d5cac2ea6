/*
 * Packs runs of 16-bit sample values into as few bytes as their largest magnitude allows, and
 * unpacks them again. A run is scanned for the smallest width index that holds its values, the
 * table turns that index into a packer, and the packer's byte amount, compress and decompress must
 * then be used with the same value count, since the packed bytes carry neither count nor width.
 * Narrow widths and 8 bits use simple per-byte codes, while 6, 10, 12 and 14 bits share one
 * word-packed layout with an offset that makes the fields unsigned. Decoding that layout takes a
 * vector path where the processor offers it and finishes with scalar code; both give the same
 * values. Apart from the switch for the vector path, the packing functions share no mutable state.
 */
#include "engine/sampler/codec/BitCompressors.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// JUCE_USE_SSE_INTRINSICS comes from the audio basics: without it included here, the vector
// code would depend on whether a precompiled header or a neighbour in the batch brought it in.
#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 // Defined only for compilers that understand the target attribute below, because the vector
 // function relies on it.
 #define PEMRA_SSSE3_UNPACKING 1
 // Lets a single function use SSSE3 instructions while the rest of the file is built for the
 // baseline processor. Such a function may run only after a runtime check of the processor, which
 // useSsse3Paths makes.
 #define PEMRA_SSSE3_TARGET __attribute__ ((target ("ssse3")))
#endif

namespace pemra
{
namespace BitCompressors
{

namespace
{
    // Works byte by byte, so the stored order is low byte first on any host and the destination
    // needs no alignment.
    inline void writeWord (juce::uint8* destination, juce::uint16 word) noexcept
    {
        destination[0] = (juce::uint8) (word & 0xff);
        destination[1] = (juce::uint8) (word >> 8);
    }

    inline juce::uint16 readWord (const juce::uint8* source) noexcept
    {
        return (juce::uint16) (source[0] | (source[1] << 8));
    }

    // The values after the last whole group travel as raw words without offset.
    inline void writeRawWords (juce::uint8* destination, const juce::int16* source, int numValues) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            writeWord (destination + 2 * i, (juce::uint16) source[i]);
    }

    inline void readRawWords (juce::int16* destination, const juce::uint8* source, int numValues) noexcept
    {
       #if JUCE_LITTLE_ENDIAN
        // The stored words already have the host's byte order here, so a block copy suffices. An
        // empty remainder skips it, because memcpy requires valid pointers even for a size of
        // zero.
        if (numValues > 0)
            std::memcpy (destination, source, sizeof (juce::int16) * (size_t) numValues);
       #else
        for (int i = 0; i < numValues; ++i)
            destination[i] = (juce::int16) readWord (source + 2 * i);
       #endif
    }

    // Concatenates groupSize fields of bitWidth bits, most significant bit first, and
    // cuts the bit string into little-endian words.
    void packGroup (juce::uint8* destination, const juce::int16* source, int groupSize, int bitWidth) noexcept
    {
        // Holds at most 15 leftover bits plus one new field, so 32 bits are enough for the widths
        // used here.
        juce::uint32 accumulator = 0;
        int numBits = 0;
        int numWords = 0;

        for (int i = 0; i < groupSize; ++i)
        {
            accumulator = (accumulator << bitWidth) | (toOffsetForm (source[i], bitWidth) & ((1u << bitWidth) - 1u));
            numBits += bitWidth;

            // With 10-bit fields, the first value leaves 10 bits waiting, the second makes 20, so
            // one word is written and 4 bits stay for the next round.
            while (numBits >= 16)
            {
                numBits -= 16;
                writeWord (destination + 2 * numWords++, (juce::uint16) (accumulator >> numBits));
                // Drops the bits just written, so that they are not shifted up into later words.
                accumulator &= (1u << numBits) - 1u;
            }
        }

        // Holds because groupSize * bitWidth is a multiple of 16: 8 x 6 = 48, 8 x 10 = 80, 4 x 12
        // = 48 and 8 x 14 = 112 bits. A group therefore ends on a word boundary and the next one
        // can start at a fixed byte distance.
        jassert (numBits == 0);
    }

    // Mirror of packGroup for a width known only at run time. The decompress methods use the
    // fixed-width variant instead, so a change to the layout has to be made in both, and in the
    // shuffle tables too.
    void unpackGroup (juce::int16* destination, const juce::uint8* source, int groupSize, int bitWidth) noexcept
    {
        juce::uint32 accumulator = 0;
        int numBits = 0;
        int numWords = 0;
        const auto mask = (1u << bitWidth) - 1u;

        for (int i = 0; i < groupSize; ++i)
        {
            // One word is enough to refill, since a field is never wider than 16 bits.
            if (numBits < bitWidth)
            {
                accumulator = (accumulator << 16) | readWord (source + 2 * numWords++);
                numBits += 16;
            }

            numBits -= bitWidth;
            destination[i] = fromOffsetForm ((juce::uint16) ((accumulator >> numBits) & mask), bitWidth);
            accumulator &= (1u << numBits) - 1u;
        }
    }

    // The word-packed widths: groups, then raw words for the rest; the padding bytes that
    // getByteAmount adds stay as the caller's zero-filled memory holds them.
    void compressWordPacked (juce::uint8* destination, const juce::int16* source, int numValues,
                             int groupSize, int bitWidth) noexcept
    {
        // A group's size in bytes is exact: 6, 10, 6 and 14 bytes for the widths 6, 10, 12 and 14.
        const int groupBytes = groupSize * bitWidth / 8;
        const int numGroups = numValues / groupSize;

        for (int g = 0; g < numGroups; ++g)
            packGroup (destination + g * groupBytes, source + g * groupSize, groupSize, bitWidth);

        // Eleven values at 6 bits become one group of 6 bytes and three raw words, 12 bytes in
        // total, while SixBit::getByteAmount answers 66 / 8 + 2 * 3 = 14. The last two bytes are
        // the padding.
        writeRawWords (destination + numGroups * groupBytes, source + numGroups * groupSize,
                       numValues - numGroups * groupSize);
    }

    // The loading thread decodes every streamed sample through these, so each group is read
    // into one accumulator and its fields are cut out with fixed shifts (the layout is the
    // same as unpackGroup's: fields most significant bit first, words little-endian).
    template <int bitWidth, int groupSize>
    inline void unpackGroupFixed (juce::int16* destination, const juce::uint8* source) noexcept
    {
        // Gives 3 words for 6 and 12 bits, 5 for 10 bits and 7 for 14 bits; the last two exceed 64
        // bits and select the 128-bit accumulator.
        constexpr int numWords = groupSize * bitWidth / 16;
        constexpr juce::uint32 mask = (1u << bitWidth) - 1u;
        constexpr int offset = (1 << (bitWidth - 1)) - 1;

       #if defined (__SIZEOF_INT128__)
        using Accumulator = std::conditional_t<(numWords <= 4), juce::uint64, unsigned __int128>;
       #else
        static_assert (numWords <= 4, "wider groups need a 128-bit accumulator");
        using Accumulator = juce::uint64;
       #endif

        Accumulator accumulator = 0;

        for (int w = 0; w < numWords; ++w)
            accumulator = (accumulator << 16) | (Accumulator) readWord (source + 2 * w);

        // The accumulator is filled exactly, so the first field sits at the top. At 6 bits, field
        // 0 is shifted down by 42 and field 7 by 0; the mask then removes the fields above.
        for (int i = 0; i < groupSize; ++i)
            destination[i] = (juce::int16) ((int) ((juce::uint32) (accumulator >> ((groupSize - 1 - i) * bitWidth)) & mask) - offset);
    }

   #if PEMRA_SSSE3_UNPACKING
    // Relaxed access is enough for this flag, as no other data is published through it.
    std::atomic<bool> ssse3PathsEnabled { true };

    bool processorHasSsse3() noexcept
    {
        // The processor is asked once; the language makes the first initialisation of this local
        // static thread-safe.
        static const bool has = juce::SystemStats::hasSSSE3();
        return has;
    }

    /*  Eight fields of a word-packed width fill exactly bitWidth bytes (a group of 8, or two
        groups of 4 at 12 bits), whose bit string, read with each word's bytes swapped, runs
        from the first byte's top bit. Field i starts in byte j = i * w / 8 at bit r = i * w % 8
        and ends within the next two bytes: a 16-bit lane takes bytes j and j + 1, shifted up by
        r, and the top r bits of byte j + 2, so that the field's w bits are the lane's top bits.
        Bytes past the eight fields only ever reach bits below those and are left as zero.
    */
    struct WordPackedShuffle
    {
        // Byte indices for the shuffle: pair selects bytes j and j + 1 for each lane, next selects
        // byte j + 2 into the lane's high half, and scale holds 2^r, so that a multiplication does
        // the shift that differs from lane to lane.
        juce::int8 pair[16] {};
        juce::int8 next[16] {};
        juce::uint16 scale[8] {};
    };

    // Evaluated at compile time for each width. At 14 bits, field 1 starts at bit 14, so j = 1 and
    // r = 6: pair takes stream bytes 2 and 1, which lie at memory bytes 3 and 0, next takes stream
    // byte 3 from memory byte 2, and the scale is 64.
    template <int bitWidth>
    constexpr WordPackedShuffle makeWordPackedShuffle() noexcept
    {
        WordPackedShuffle shuffle;

        const auto sourceByte = [] (int streamByte) -> juce::int8
        {
            // The bit string starts with each word's high byte, which is stored second, hence the
            // swap by ^ 1. An index with its top bit set, as -128 has, makes the shuffle write a
            // zero byte.
            return streamByte < bitWidth ? (juce::int8) (streamByte ^ 1) : (juce::int8) -128;
        };

        for (int i = 0; i < 8; ++i)
        {
            const int j = i * bitWidth / 8;
            // Lanes are little-endian, so the later stream byte goes into the low half and the
            // earlier one into the high half.
            shuffle.pair[2 * i] = sourceByte (j + 1);
            shuffle.pair[2 * i + 1] = sourceByte (j);
            shuffle.next[2 * i] = (juce::int8) -128;
            shuffle.next[2 * i + 1] = sourceByte (j + 2);
            shuffle.scale[i] = (juce::uint16) (1u << ((i * bitWidth) % 8));
        }

        return shuffle;
    }

    // Unpacks eight values at a time while whole groups remain and sixteen bytes can be
    // loaded inside the run; returns how many values it unpacked.
    template <int bitWidth>
    PEMRA_SSSE3_TARGET int unpackEightsWithSsse3 (juce::int16* destination, const juce::uint8* source,
                                                  int numGroupedValues, int numRunBytes) noexcept
    {
        static constexpr WordPackedShuffle shuffle = makeWordPackedShuffle<bitWidth>();

        const auto pair = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (shuffle.pair));
        const auto next = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (shuffle.next));
        const auto scale = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (shuffle.scale));
        const auto offset = _mm_set1_epi16 ((short) ((1 << (bitWidth - 1)) - 1));

        int i = 0;

        // Each load covers 16 bytes although just bitWidth of them are consumed, so the second
        // condition keeps it from reading past the run. Sixteen values at 14 bits fill 28 bytes:
        // the load at 0 fits, the one at 14 would end at 30, and the last eight values are left to
        // the scalar loop.
        for (int byte = 0; i + 8 <= numGroupedValues && byte + 16 <= numRunBytes; i += 8, byte += bitWidth)
        {
            const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + byte));
            // The low half of the product is the pair shifted up by r, which pushes out the bits
            // of the preceding field.
            const auto top = _mm_mullo_epi16 (_mm_shuffle_epi8 (x, pair), scale);
            // The high half of the product is the next byte's top r bits moved to the bottom of
            // the lane, exactly where the shift above left zeros. For r = 0 the scale is 1 and
            // this yields zero.
            const auto rest = _mm_mulhi_epu16 (_mm_shuffle_epi8 (x, next), scale);
            // The shift is logical because fields are unsigned until the offset is subtracted.
            const auto fields = _mm_srli_epi16 (_mm_or_si128 (top, rest), 16 - bitWidth);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), _mm_sub_epi16 (fields, offset));
        }

        return i;
    }
   #endif

    template <int bitWidth, int groupSize>
    void decompressWordPacked (juce::int16* destination, const juce::uint8* source, int numValues, int numRunBytes) noexcept
    {
        constexpr int groupBytes = groupSize * bitWidth / 8;
        const int numGroups = numValues / groupSize;
        int g = 0;

       #if PEMRA_SSSE3_UNPACKING
        // The vector path returns a multiple of eight values, which divides evenly into groups of
        // 8 or 4, so the scalar loop resumes on a group boundary.
        if (useSsse3Paths())
            g = unpackEightsWithSsse3<bitWidth> (destination, source, numGroups * groupSize, numRunBytes) / groupSize;
       #else
        juce::ignoreUnused (numRunBytes);
       #endif

        for (; g < numGroups; ++g)
            unpackGroupFixed<bitWidth, groupSize> (destination + g * groupSize, source + g * groupBytes);

        readRawWords (destination + numGroups * groupSize, source + numGroups * groupBytes,
                      numValues - numGroups * groupSize);
    }
}

//==============================================================================
bool useSsse3Paths() noexcept
{
   #if PEMRA_SSSE3_UNPACKING
    // The processor check also guards against enabling the paths on hardware without the
    // instructions: the switch can turn them off but never force them on.
    return processorHasSsse3() && ssse3PathsEnabled.load (std::memory_order_relaxed);
   #else
    return false;
   #endif
}

// Affects later decompress calls on every thread; a run that has already passed the check finishes
// on the path it chose.
void setSsse3PathsEnabled (bool shouldBeEnabled) noexcept
{
   #if PEMRA_SSSE3_UNPACKING
    ssse3PathsEnabled.store (shouldBeEnabled, std::memory_order_relaxed);
   #else
    juce::ignoreUnused (shouldBeEnabled);
   #endif
}

//==============================================================================
juce::uint16 toOffsetForm (juce::int16 value, int bitWidth) noexcept
{
    // Maps -(2^(w-1) - 1) to 0. At 6 bits the offset is 31, so -31 becomes 0, 0 becomes 31 and 31
    // becomes 62.
    return (juce::uint16) (value + (1 << (bitWidth - 1)) - 1);
}

juce::int16 fromOffsetForm (juce::uint16 field, int bitWidth) noexcept
{
    return (juce::int16) ((int) field - (1 << (bitWidth - 1)) + 1);
}

void addOffset (juce::uint16* destination, const juce::int16* source, int numValues, int bitWidth) noexcept
{
    // Stores the whole 16-bit result without cutting it to bitWidth, unlike packGroup.
    for (int i = 0; i < numValues; ++i)
        destination[i] = toOffsetForm (source[i], bitWidth);
}

void packGroupOf8 (juce::uint8* destination, const juce::int16* source, int bitWidth) noexcept
{
    // Eight values at these widths give whole words, and the packed group takes bitWidth bytes.
    // The 12-bit width is absent because it is packed in groups of four.
    jassert (bitWidth == 6 || bitWidth == 10 || bitWidth == 14);
    packGroup (destination, source, 8, bitWidth);
}

void unpackGroupOf8 (juce::int16* destination, const juce::uint8* source, int bitWidth) noexcept
{
    jassert (bitWidth == 6 || bitWidth == 10 || bitWidth == 14);
    unpackGroup (destination, source, 8, bitWidth);
}

// Returns a width index from 0 to 16 for WidthTable, which may round it up to a wider packer. The
// last parameter is ignored.
juce::uint8 getMinimalWidth (const juce::int16* data, int numValues, juce::uint8) noexcept
{
    if (numValues <= 0)
        return 0;

    bool allZero = true;
    bool allZeroOrOne = true;
    int maxMagnitude = 0;

    for (int i = 0; i < numValues; ++i)
    {
        const auto v = data[i];
        allZero = allZero && v == 0;
        // The unsigned cast turns negative values into large ones, so -1 does not count as a
        // one-bit value.
        allZeroOrOne = allZeroOrOne && (juce::uint16) v <= 1;
        // Widening to int first matters for -32768, whose magnitude does not fit 16 bits.
        maxMagnitude = juce::jmax (maxMagnitude, std::abs ((int) v));
    }

    if (allZero)
        return 0;

    if (allZeroOrOne)
        return 1;

    // The range is symmetric: a magnitude of 31 gives 6, and 32 gives 7. -128 gives 9 even though
    // a signed byte could hold it.
    for (int k = 2; k < 16; ++k)
        if (maxMagnitude <= (1 << (k - 1)) - 1)
            return (juce::uint8) k;

    return 16;
}

//==============================================================================
bool ZeroBit::compress (juce::uint8*, const juce::int16*, int) const noexcept     { return true; }
// Leaves the destination untouched, so it holds zeros afterwards only if it was cleared
// beforehand.
bool ZeroBit::decompress (juce::int16*, const juce::uint8*, int) const noexcept   { return true; }

//==============================================================================
int OneBit::getByteAmount (int numValues) const noexcept   { return (numValues + 7) / 8; }

bool OneBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    // The first value goes into the lowest bit. Nine values take two bytes, and the unused upper
    // bits of the second stay zero.
    for (int i = 0; i < getByteAmount (numValues); ++i)
    {
        juce::uint8 byte = 0;

        for (int bit = 0; bit < 8 && i * 8 + bit < numValues; ++bit)
            byte |= (juce::uint8) ((source[i * 8 + bit] & 1) << bit);

        destination[i] = byte;
    }

    return true;
}

bool OneBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) ((source[i / 8] >> (i % 8)) & 1);

    return true;
}

//==============================================================================
int TwoBit::getByteAmount (int numValues) const noexcept   { return (numValues + 3) / 4; }

bool TwoBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    for (int i = 0; i < getByteAmount (numValues); ++i)
    {
        juce::uint8 byte = 0;

        for (int k = 0; k < 4 && i * 4 + k < numValues; ++k)
        {
            const auto x = source[i * 4 + k];
            // Bit 1 is the sign and bit 0 the magnitude, so 0, 1 and -1 become 0, 1 and 3. Values
            // beyond that range lose their magnitude: -2 becomes code 2, which decodes to 0.
            const int code = (x < 0 ? 2 : 0) + (x & 1);
            byte |= (juce::uint8) (code << (2 * k));
        }

        destination[i] = byte;
    }

    return true;
}

bool TwoBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    static constexpr juce::int16 values[4] = { 0, 1, 0, -1 };

    for (int i = 0; i < numValues; ++i)
        destination[i] = values[(source[i / 4] >> (2 * (i % 4))) & 3];

    return true;
}

//==============================================================================
int FourBit::getByteAmount (int numValues) const noexcept  { return (numValues + 1) / 2; }

bool FourBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    auto nibble = [] (juce::int16 x)
    {
        // Sign and magnitude rather than two's complement: -5 becomes 8 + 5 = 13. Magnitudes above
        // 7 are cut to their low three bits.
        return (juce::uint8) (((x < 0) ? 8 : 0) + (std::abs ((int) x) & 7));
    };

    for (int i = 0; i < getByteAmount (numValues); ++i)
    {
        const auto low = nibble (source[2 * i]);
        // With an odd count there is no partner for the last value; the check avoids reading past
        // the source and leaves the high nibble zero.
        const auto high = (2 * i + 1 < numValues) ? nibble (source[2 * i + 1]) : (juce::uint8) 0;
        destination[i] = (juce::uint8) (low | (high << 4));
    }

    return true;
}

bool FourBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    for (int i = 0; i < numValues; ++i)
    {
        const int nibble = (source[i / 2] >> (4 * (i % 2))) & 15;
        const int magnitude = nibble & 7;
        destination[i] = (juce::int16) ((nibble & 8) != 0 ? -magnitude : magnitude);
    }

    return true;
}

//==============================================================================
int SixBit::getByteAmount (int numValues) const noexcept   { return (6 * numValues) / 8 + 2 * (numValues % 8); }

bool SixBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    compressWordPacked (destination, source, numValues, 8, 6);
    return true;
}

bool SixBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    // The byte amount, padding included, is passed as the limit for the vector loads, so the
    // source must really hold that many bytes.
    decompressWordPacked<6, 8> (destination, source, numValues, getByteAmount (numValues));
    return true;
}

//==============================================================================
int EightBit::getByteAmount (int numValues) const noexcept { return numValues; }

bool EightBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::uint8) (source[i] & 0xff);

    return true;
}

bool EightBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    // The step through a signed byte extends the sign: 0xff becomes -1 rather than 255.
    for (int i = 0; i < numValues; ++i)
        destination[i] = (juce::int16) (juce::int8) source[i];

    return true;
}

//==============================================================================
int TenBit::getByteAmount (int numValues) const noexcept   { return (5 * numValues) / 4 + 2 * (numValues % 8); }

bool TenBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    compressWordPacked (destination, source, numValues, 8, 10);
    return true;
}

bool TenBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    decompressWordPacked<10, 8> (destination, source, numValues, getByteAmount (numValues));
    return true;
}

//==============================================================================
int TwelveBit::getByteAmount (int numValues) const noexcept { return (6 * numValues) / 4 + numValues % 4; }

bool TwelveBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    // Groups of four already end on a word boundary at this width, so at most three values remain
    // as raw words.
    compressWordPacked (destination, source, numValues, 4, 12);
    return true;
}

bool TwelveBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    decompressWordPacked<12, 4> (destination, source, numValues, getByteAmount (numValues));
    return true;
}

//==============================================================================
int FourteenBit::getByteAmount (int numValues) const noexcept { return (14 * numValues) / 8 + 2 * (numValues % 8); }

bool FourteenBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    compressWordPacked (destination, source, numValues, 8, 14);
    return true;
}

bool FourteenBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    decompressWordPacked<14, 8> (destination, source, numValues, getByteAmount (numValues));
    return true;
}

//==============================================================================
int SixteenBit::getByteAmount (int numValues) const noexcept { return 2 * numValues; }

bool SixteenBit::compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept
{
    writeRawWords (destination, source, numValues);
    return true;
}

bool SixteenBit::decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept
{
    readRawWords (destination, source, numValues);
    return true;
}

//==============================================================================
WidthTable::WidthTable()
{
    // The index is the minimal width in bits, and widths without a packer of their own use the
    // next wider one: 3 goes to four bits, 5 to six and 15 to sixteen. Changing an entry changes
    // how existing data with that index is decoded.
    packers[0] = std::make_unique<ZeroBit>();
    packers[1] = std::make_unique<OneBit>();
    packers[2] = std::make_unique<TwoBit>();
    packers[3] = std::make_unique<FourBit>();
    packers[4] = std::make_unique<FourBit>();
    packers[5] = std::make_unique<SixBit>();
    packers[6] = std::make_unique<SixBit>();
    packers[7] = std::make_unique<EightBit>();
    packers[8] = std::make_unique<EightBit>();
    packers[9] = std::make_unique<TenBit>();
    packers[10] = std::make_unique<TenBit>();
    packers[11] = std::make_unique<TwelveBit>();
    packers[12] = std::make_unique<TwelveBit>();
    packers[13] = std::make_unique<FourteenBit>();
    packers[14] = std::make_unique<FourteenBit>();
    packers[15] = std::make_unique<SixteenBit>();
    packers[16] = std::make_unique<SixteenBit>();
}

WidthTable::~WidthTable() = default;

const Base* WidthTable::getPacker (juce::uint8 widthIndex) const noexcept
{
    // The table keeps ownership, so the pointer is valid only as long as the table lives. Callers
    // have to handle the null returned for an index outside it.
    return widthIndex < numEntries ? packers[widthIndex].get() : nullptr;
}

const Base* WidthTable::getPackerForData (const juce::int16* data, int numValues) const noexcept
{
    jassert (takeWidthDirectly);
    // The scan answers at most 16, so the lookup finds an entry for any data; an empty run gets
    // index 0.
    return getPacker (getMinimalWidth (data, numValues));
}

int WidthTable::getByteAmountForWidth (juce::uint8 widthIndex, int numValues) const noexcept
{
    const auto* packer = getPacker (widthIndex);
    jassert (packer != nullptr);
    // An unknown width stops in a debug build and counts as zero bytes otherwise, which a caller
    // cannot tell apart from a run that needs no storage.
    return packer != nullptr ? packer->getByteAmount (numValues) : 0;
}

} // namespace BitCompressors
} // namespace pemra
