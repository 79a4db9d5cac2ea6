/*
 * Checks the compressed stream down to its bytes, along with the check words, cycle headers and
 * counters around it. The tests compress synthetic signals and judge the result in two ways:
 * simple streams are compared byte by byte, and others are split by parseStream, which reads the
 * layout independently of the decoder. A block codes 4096 samples of one channel as four amount
 * bytes, a four-byte check word and a run of cycles, each with a three-byte header ahead of its
 * packed samples. One test also decodes a stream to confirm that the samples come back unchanged.
 */
#include "engine/sampler/codec/Checksum.h"
#include "engine/sampler/codec/CycleHeader.h"
#include "engine/sampler/codec/Encoder.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"
#include "tests/engine/sampler/codec/CodecATestStreams.h"

#include <gtest/gtest.h>

using namespace pemra;

namespace
{
    struct ParsedCycle
    {
        int headerByte = 0;
        // Kept as the raw 16 bits, because their meaning depends on headerByte.
        int field = 0;
        int numSamples = 0;
        int numDataBytes = 0;
    };

    struct ParsedBlock
    {
        juce::uint8 amounts[4] = {};
        juce::uint32 checkWord = 0;
        std::vector<ParsedCycle> cycles;
        // Counts the whole block, including the eight bytes of amounts and check word ahead of the
        // first cycle.
        int numBytes = 0;
    };

    // Walks one block of the stream without the decoder: amounts, check word, cycles.
    ParsedBlock parseBlock (const juce::uint8* data, size_t size, size_t& position)
    {
        BitCompressors::WidthTable table;
        ParsedBlock block;
        const auto start = position;

        // Past the end this yields zeros instead of reading beyond the data, so a short stream is
        // still walked to an end.
        auto byte = [&] { return position < size ? data[position++] : (juce::uint8) 0; };
        auto word = [&] { const int lo = byte(); return lo | (byte() << 8); };

        for (auto& a : block.amounts)
            a = byte();

        block.checkWord = (juce::uint32) word() | ((juce::uint32) word() << 16);

        // A block stores no cycle count; the sum of the cycle lengths tells where it ends. Each
        // pass consumes at least the three header bytes, so even cycles of length zero cannot keep
        // the loop going past the end of the data.
        for (int decoded = 0; decoded < 4096 && position < size;)
        {
            ParsedCycle c;
            c.headerByte = byte();
            c.field = word();

            if (c.headerByte >= 64)
            {
                // The low five bits of the field are the exponent of the length, and its high byte
                // holds the error width. The bytes C8 0A 0C therefore mean 1 << 10 = 1024 samples:
                // 257 anchors at 8 bits, then 767 errors at 12 bits.
                c.numSamples = 1 << (c.field & 31);
                c.numDataBytes = table.getByteAmountForWidth ((juce::uint8) (c.headerByte & 31), c.numSamples / 4 + 1)
                               + table.getByteAmountForWidth ((juce::uint8) ((c.field >> 8) & 31), c.numSamples - c.numSamples / 4 - 1);
            }
            else
            {
                // Outside the differential form the field is the length itself, so it need not be
                // a power of two.
                c.numSamples = c.field;
                c.numDataBytes = table.getByteAmountForWidth ((juce::uint8) (c.headerByte & 31), c.numSamples);
            }

            position += (size_t) c.numDataBytes;
            decoded += c.numSamples;
            block.cycles.push_back (c);
        }

        block.numBytes = (int) (position - start);
        return block;
    }

    std::vector<ParsedBlock> parseStream (const juce::MemoryBlock& stream)
    {
        std::vector<ParsedBlock> blocks;
        size_t position = 0;

        // Each call moves position on by one block. A stereo stream holds one block per channel
        // for the same 4096 samples, one after the other, so it yields twice as many entries as
        // the encoder has block offsets.
        while (position < stream.getSize())
            blocks.push_back (parseBlock (static_cast<const juce::uint8*> (stream.getData()), stream.getSize(), position));

        return blocks;
    }

    // An output stream that refuses every write.
    struct FailingOutputStream : public juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override     { return false; }
        juce::int64 getPosition() override          { return 0; }
        bool write (const void*, size_t) override   { return false; }
    };
}

TEST (Checksum, WordsCarryTheProductOfTheirLowBytes)
{
    // The two low bytes are 0x02 and 0x03, and their product 6 is the upper half.
    EXPECT_TRUE (Checksum::isValid (0x00060302u));
    EXPECT_FALSE (Checksum::isValid (0x00070302u));
    // Zero would satisfy the product rule, as 0 * 0 = 0, so it has to be refused separately.
    EXPECT_FALSE (Checksum::isValid (0u));

    for (int i = 0; i < 200; ++i)
    {
        const auto word = Checksum::create();
        const auto low = word & 0xffff;
        EXPECT_TRUE (Checksum::isValid (word));
        EXPECT_GE (low, 2u);
        EXPECT_LE (low, 65534u);
    }
}

TEST (CycleHeader, FieldsDecodeAsWritten)
{
    juce::MemoryBlock data;

    {
        // The stream trims the memory block to the written size when it is destroyed. Without the
        // inner scope, getSize() could include spare capacity.
        juce::MemoryOutputStream out (data, false);
        CycleHeader::writeCycleHeader (out, true, 6, 1000);
        CycleHeader::writeCycleHeader (out, false, 10, 17);
        CycleHeader::writeDiffHeader (out, 8, 12, 1024);
    }

    // The first byte combines flags and width: 0x26 is the template bit 0x20 plus width 6, and
    // 0xC8 is the differential mark 0xC0 plus anchor width 8. Lengths are stored low byte first,
    // so 1000 = 0x03E8 becomes E8 03, while the differential header stores the exponent 0x0A and
    // then the error width 0x0C.
    const juce::uint8 expected[] = { 0x26, 0xE8, 0x03, 0x0A, 0x11, 0x00, 0xC8, 0x0A, 0x0C };
    ASSERT_EQ (data.getSize(), sizeof (expected));
    EXPECT_EQ (memcmp (data.getData(), expected, sizeof (expected)), 0);

    juce::MemoryInputStream in (data, false);
    CycleHeader h;

    ASSERT_TRUE (h.read (in));
    EXPECT_TRUE (h.isTemplate());
    EXPECT_FALSE (h.isDiff());
    EXPECT_EQ (h.getWidth (false), 6);
    EXPECT_EQ (h.getNumSamples(), 1000);

    ASSERT_TRUE (h.read (in));
    EXPECT_FALSE (h.isTemplate());
    EXPECT_EQ (h.getWidth (false), 10);
    EXPECT_EQ (h.getNumSamples(), 17);

    ASSERT_TRUE (h.read (in));
    EXPECT_TRUE (h.isDiff());
    EXPECT_EQ (h.getWidth (true), 8);
    EXPECT_EQ (h.getWidth (false), 12);
    EXPECT_EQ (h.getNumSamples(), 1024);

    EXPECT_FALSE (h.read (in));

    // A differential length of 2^16 or more does not fit 16 bits.
    EXPECT_EQ (CycleHeader (0xC0, 16).getNumSamples(), 0);
}

TEST (Encoder, SilentBlockBecomesFourBareTemplateCycles)
{
    const auto stream = pemra_test::encode (pemra_test::makeSignal (pemra_test::Signal::silence, 1, 4096),
                                            pemra_test::writerOptions());
    // Silence needs width 0, so a cycle is its three header bytes with no packed data after them.
    ASSERT_EQ (stream.data.getSize(), 8u + 4u * 3u);

    const auto* bytes = static_cast<const juce::uint8*> (stream.data.getData());

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bytes[i], 0);

    // The check word takes bytes 4 to 7, between the amounts and the first cycle.
    EXPECT_TRUE (Checksum::isValid ((juce::uint32) juce::ByteOrder::littleEndianInt (bytes + 4)));

    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ (bytes[8 + 3 * c], 0x20);
        EXPECT_EQ (bytes[9 + 3 * c], 0x00);
        EXPECT_EQ (bytes[10 + 3 * c], 0x04);
    }

    EXPECT_EQ (stream.numBlocks, 1);
    EXPECT_EQ (stream.offsets[0], 0u);
}

TEST (Encoder, NarrowBlockIsPackedIntoTemplateCyclesOfItsWidth)
{
    std::vector<int> ints (4096);

    for (int i = 0; i < 4096; ++i)
        ints[(size_t) i] = i % 3 == 0 ? 1 : 0;

    const auto stream = pemra_test::encode (pemra_test::floatsFromInts ({ ints }), pemra_test::writerOptions());
    // Values of 0 and 1 are stored at width 1 here, so 1024 samples take 1024 / 8 = 128 bytes
    // behind each header.
    ASSERT_EQ (stream.data.getSize(), 8u + 4u * (3u + 128u));

    const auto* bytes = static_cast<const juce::uint8*> (stream.data.getData());

    for (int c = 0; c < 4; ++c)
    {
        const auto* cycle = bytes + 8 + c * 131;
        EXPECT_EQ (cycle[0], 0x21);
        EXPECT_EQ (cycle[1], 0x00);
        EXPECT_EQ (cycle[2], 0x04);

        for (int k = 0; k < 128; ++k)
        {
            int expected = 0;

            // Earlier samples go into lower bits. In the first byte, samples 0, 3 and 6 are ones,
            // which gives 1 + 8 + 64 = 0x49.
            for (int bit = 0; bit < 8; ++bit)
                expected |= ints[(size_t) (c * 1024 + k * 8 + bit)] << bit;

            ASSERT_EQ (cycle[3 + k], expected) << "cycle " << c << ", byte " << k;
        }
    }
}

TEST (Encoder, LouderBlockIsCutIntoFourCyclesPlainOrDifferential)
{
    const auto stream = pemra_test::encode (pemra_test::makeSignal (pemra_test::Signal::sine, 1, 4096),
                                            pemra_test::writerOptions());
    const auto blocks = parseStream (stream.data);

    ASSERT_EQ (blocks.size(), 1u);
    ASSERT_EQ (blocks[0].cycles.size(), 4u);

    bool anyDiff = false;

    for (const auto& c : blocks[0].cycles)
    {
        EXPECT_EQ (c.numSamples, 1024);

        // A header byte from 0xC0 up marks the differential form; a cycle in any other form has to
        // carry the template bit here.
        if (c.headerByte >= 0xC0)
        {
            anyDiff = true;
            EXPECT_EQ (c.field & 0xff, 10);     // log2 of 1024
        }
        else
        {
            EXPECT_EQ (c.headerByte & 0x20, 0x20);
        }
    }

    // A smooth sine interpolates well: the differential form pays off.
    EXPECT_TRUE (anyDiff);
    // The walk has to end exactly at the last byte: a wrong width or length in a header would
    // shift everything behind it.
    EXPECT_EQ ((size_t) blocks[0].numBytes, stream.data.getSize());
}

TEST (Encoder, DifferentialFormIsTakenWheneverTheEstimatesDiffer)
{
    // Noise interpolates badly, so the differential estimate is the larger one; the stored
    // format still takes it whenever the two estimates are not equal.
    const auto stream = pemra_test::encode (pemra_test::makeSignal (pemra_test::Signal::noise, 1, 4096),
                                            pemra_test::writerOptions());
    const auto blocks = parseStream (stream.data);

    ASSERT_EQ (blocks.size(), 1u);
    ASSERT_EQ (blocks[0].cycles.size(), 4u);

    for (const auto& c : blocks[0].cycles)
        EXPECT_GE (c.headerByte, 0xC0);
}

TEST (Encoder, PartialStereoBufferGetsPaddedLastBlocks)
{
    const auto stream = pemra_test::encode (pemra_test::makeSignal (pemra_test::Signal::noise, 2, 5000),
                                            pemra_test::writerOptions());
    const auto blocks = parseStream (stream.data);

    // 5000 samples are one full block and a rest of 904, for each of two channels. That makes four
    // blocks in the stream but only two offsets, because one offset covers both channels.
    ASSERT_EQ (blocks.size(), 4u);
    ASSERT_EQ (stream.numBlocks, 2);
    EXPECT_EQ (stream.offsets[0], 0u);
    EXPECT_EQ (stream.offsets[1], (juce::uint32) (blocks[0].numBytes + blocks[1].numBytes));

    for (size_t b = 2; b < 4; ++b)
    {
        ASSERT_EQ (blocks[b].cycles.size(), 2u);
        EXPECT_EQ (blocks[b].cycles[0].numSamples, 904);
        // The rest cannot be differential, since 904 is not a power of two and that header stores
        // only an exponent.
        EXPECT_EQ (blocks[b].cycles[0].headerByte & 0x20, 0x20);
        // The padding is a single cycle of width 0 that fills the block up: 904 + 3192 = 4096. It
        // costs three bytes.
        EXPECT_EQ (blocks[b].cycles[1].headerByte, 0x20);
        EXPECT_EQ (blocks[b].cycles[1].numSamples, 3192);
    }
}

TEST (Encoder, FullScaleNoiseIsStoredUncompressed)
{
    const auto buffer = pemra_test::makeSignal (pemra_test::Signal::fullScaleNoise, 1, 4096);
    const auto expected = pemra_test::expected16Bit (buffer, pemra_test::writerOptions());

    Encoder encoder;
    encoder.setOptions (pemra_test::writerOptions());
    juce::MemoryOutputStream out;
    juce::uint32 offsets[4] = {};
    ASSERT_TRUE (encoder.compress (buffer, out, offsets, 4));

    // The block is one cycle at 16 bits: eight bytes of amounts and check word, three of header
    // and 4096 * 2 of samples.
    ASSERT_EQ (out.getDataSize(), 8u + 3u + 8192u);
    EXPECT_EQ (encoder.getBytesWritten(), 8 + 8195);

    const auto* bytes = static_cast<const juce::uint8*> (out.getData());
    // 0x30 is the template bit 0x20 plus width 16, and 00 10 is the length 0x1000 = 4096.
    EXPECT_EQ (bytes[8], 0x30);
    EXPECT_EQ (bytes[9], 0x00);
    EXPECT_EQ (bytes[10], 0x10);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ ((juce::int16) juce::ByteOrder::littleEndianShort (bytes + 11 + 2 * i), expected.values[0][(size_t) i]);

    // The ratio is bytes written over the size as plain 16-bit samples. It lands slightly above 1
    // here, at 8203 / 8192, because the headers come on top.
    EXPECT_NEAR (encoder.getCompressionRatio(), (8.0f + 8195.0f) / 8192.0f, 1.0e-6f);
}

TEST (Encoder, QuietChunksWriteTheirNormalisationAmounts)
{
    // Chunk 0 loud, chunk 1 needing 7 bits, chunk 2 silent, chunk 3 needing 13 bits.
    std::vector<int> ints (4096);

    for (int i = 0; i < 4096; ++i)
    {
        const int chunk = i / 1024;
        const int sign = (i % 2) == 0 ? 1 : -1;
        ints[(size_t) i] = chunk == 0 ? sign * 30000 : chunk == 1 ? sign * 60 : chunk == 2 ? 0 : sign * 3000;
    }

    const auto stream = pemra_test::encode (pemra_test::floatsFromInts ({ ints }), pemra_test::writerOptions (true));
    const auto* bytes = static_cast<const juce::uint8*> (stream.data.getData());

    EXPECT_EQ (bytes[0], 0);
    // The amplitude 60 needs 7 bits and leaves 16 - 7 = 9 free, but an amount is at most 8.
    EXPECT_EQ (bytes[1], 8);
    // Silence gets amount 0, not the maximum, even though all of its bits are free.
    EXPECT_EQ (bytes[2], 0);
    EXPECT_EQ (bytes[3], 0);    // 13 bits leave 3, below the threshold of 4
}

TEST (Encoder, SearchedCyclesWithoutFixedLengthCoverTheBlock)
{
    auto options = pemra_test::writerOptions();
    options.fixedCycleLength = -1;
    options.wholeBlockWidthLimit = 6;

    // A periodic signal: the lag search finds its period, and the cycles stay below the
    // size of the uncompressed block.
    std::vector<int> ints (4096);

    // The added pattern repeats every 5 samples and 200 is a multiple of 5, so the sum still
    // repeats exactly every 200 samples.
    for (int i = 0; i < 4096; ++i)
        ints[(size_t) i] = (int) (200.0 * std::sin (2.0 * juce::MathConstants<double>::pi * (i % 200) / 200.0)) + (i * 7) % 5;

    const auto stream = pemra_test::encode (pemra_test::floatsFromInts ({ ints }), options);
    const auto blocks = parseStream (stream.data);
    ASSERT_EQ (blocks.size(), 1u);

    int total = 0;

    for (const auto& c : blocks[0].cycles)
        total += c.numSamples;

    // The walk stops once it has 4096 samples or more, so equality also shows that the last cycle
    // does not run over the block.
    EXPECT_EQ (total, 4096);
    // Four cycles would be the fixed length of 1024 again; more of them show that shorter ones
    // were chosen.
    EXPECT_GT (blocks[0].cycles.size(), 4u);
}

TEST (Encoder, WriteFailuresAreReported)
{
    Encoder encoder;
    encoder.setOptions (pemra_test::writerOptions());
    FailingOutputStream out;
    juce::uint32 offsets[4] = {};

    EXPECT_FALSE (encoder.compress (pemra_test::makeSignal (pemra_test::Signal::sine, 2, 6000), out, offsets, 4));
    // 6000 samples span two blocks. Both are counted although the writes fail, so the return value
    // is what reports the failure.
    EXPECT_EQ (encoder.getBlockOffsetIndex(), 2);
}

TEST (Encoder, BlockOffsetsBeyondTheTableAreNotWritten)
{
    Encoder encoder;
    juce::MemoryOutputStream out;
    juce::uint32 offsets[3] = { 7, 7, 7 };

    // The table is declared as two entries long, and the third element serves as a guard behind
    // it. The index still counts all three blocks.
    encoder.compress (pemra_test::makeSignal (pemra_test::Signal::sine, 1, 3 * 4096), out, offsets, 2);
    EXPECT_EQ (encoder.getBlockOffsetIndex(), 3);
    EXPECT_EQ (offsets[2], 7u);
}

TEST (Encoder, ResetStartsTheCountersOver)
{
    Encoder encoder;
    juce::MemoryOutputStream out;
    juce::uint32 offsets[4] = {};

    encoder.compress (pemra_test::makeSignal (pemra_test::Signal::sine, 1, 4096), out, offsets, 4);
    EXPECT_GT (encoder.getBytesWritten(), 0);

    encoder.reset();
    EXPECT_EQ (encoder.getBytesWritten(), 0);
    EXPECT_EQ (encoder.getBlockOffsetIndex(), 0);
    // With nothing written since the reset the ratio reads as 0.
    EXPECT_EQ (encoder.getCompressionRatio(), 0.0f);
}

TEST (Encoder, PeakModeStoresItsAmountButCodesPlainValues)
{
    auto options = pemra_test::writerOptions();
    options.normalisationMode = 1;

    const auto buffer = pemra_test::makeSignal (pemra_test::Signal::quietSine, 1, 4096);
    Encoder encoder;
    encoder.setOptions (options);
    juce::MemoryOutputStream out;
    juce::uint32 offsets[2] = {};
    encoder.compress (buffer, out, offsets, 2);

    // A peak of 0.002 is about -54 dB: nine 6 dB steps, at most 8.
    EXPECT_EQ (encoder.getGlobalNormalisationAmount(), 8);

    // The blocks hold the plain conversion without amounts: nothing is lost.
    Decoder decoder;
    decoder.setup();
    // getMemoryBlock() returns a temporary, so the stream must keep its own copy; a mere reference
    // would dangle after this statement.
    juce::MemoryInputStream input (out.getMemoryBlock(), true);
    PemraSampleBuffer destination (false, 1, 4096);
    decoder.decode (destination, false, input, 0, 4096);

    const auto plain = pemra_test::expected16Bit (buffer, pemra_test::writerOptions());
    // The amount found in peak mode lives only in the encoder and is not applied to the samples,
    // so the decoded values equal the plain conversion without any scaling back.
    EXPECT_FALSE (destination.hasNormalisation());

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (destination.getChannel (false).getReadPointer()[i], plain.values[0][(size_t) i]);

    // The global amount is not part of the compressed stream; the caller writes it separately, as
    // a byte of its own.
    juce::MemoryOutputStream amountByte;
    EXPECT_TRUE (encoder.writeGlobalNormalisationAmount (amountByte));
    EXPECT_EQ (static_cast<const juce::uint8*> (amountByte.getData())[0], 8);
}
