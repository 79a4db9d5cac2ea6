/*
 * Checks the header in front of the compressed blocks, both as written bytes and as read back from
 * memory or from a file. The current layout is a version byte, a check word, a codec byte, packed
 * format flags, a block count and one 32-bit offset per block; older versions consist of the
 * version byte alone. Most reading tests build their input with makeHeaderBytes and parse it with
 * readHeader, so damaged headers can be made without going through the writer. Damage has to give
 * an invalid header or a shorter block table.
 */
#include "engine/sampler/codec/FileHeader.h"

#include <gtest/gtest.h>

using pemra::FileHeader;

namespace
{

/** A check word that passes: low half 0x0302, high half 3 × 2. */
constexpr juce::uint32 goodCheckWord = 0x00060302;

// Builds a header field by field, independently of FileHeader::write, so that wrong check words
// and offsets can be put in. The trailing bytes stand for block data, because offsets are only
// accepted when they point inside it.
juce::MemoryBlock makeHeaderBytes (juce::uint32 checkWord, juce::uint8 codecByte, juce::uint8 flags,
                                   std::initializer_list<juce::uint32> offsets, int numDataBytes)
{
    juce::MemoryOutputStream out;
    out.writeByte (3);
    out.writeInt ((int) checkWord);
    out.writeByte ((char) codecByte);
    out.writeByte ((char) flags);
    out.writeInt ((int) offsets.size());

    for (auto o : offsets)
        out.writeInt ((int) o);

    for (int i = 0; i < numDataBytes; ++i)
        out.writeByte ((char) 0x55);

    return out.getMemoryBlock();
}

FileHeader readHeader (const juce::MemoryBlock& bytes)
{
    // The stream borrows the bytes and ends with this call, so the tests query a header whose
    // source is already gone.
    juce::MemoryInputStream in (bytes, false);
    return FileHeader (&in);
}

} // namespace

TEST (PemraFileHeader, WritesTheExactByteLayout)
{
    FileHeader header (false, 0, 96000.0, 2, 16, true, 3);
    const juce::uint32 offsets[] = { 0, 0x1234, 0x01020304 };
    header.setBlockOffsets (offsets, 3);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (header.write (out));
    // The fixed fields take 1 + 4 + 1 + 1 + 4 = 11 bytes, and three offsets add 12.
    ASSERT_EQ (out.getDataSize(), 11u + 12u);
    EXPECT_EQ (header.getHeaderSize(), 23u);

    const auto* b = static_cast<const juce::uint8*> (out.getData());
    EXPECT_EQ (b[0], 3);

    const auto checkWord = juce::ByteOrder::littleEndianInt (b + 1);
    const auto low = checkWord & 0xFFFF;
    EXPECT_GE (low, 2u);
    EXPECT_LE (low, 65534u);
    // The check word is not a fixed value, so it is tested by its rule: the upper half is the
    // product of the two low bytes.
    EXPECT_EQ (checkWord >> 16, ((low >> 8) * (low & 255)) & 0xFFFF);

    const juce::uint8 expectedRest[] =
    {
        0x00,                         // codec byte
        0xC9,                         // 96000 Hz, 2 channels, 16 bits, flag bit 0
        0x03, 0x00, 0x00, 0x00,       // three blocks
        0x00, 0x00, 0x00, 0x00,
        0x34, 0x12, 0x00, 0x00,
        0x04, 0x03, 0x02, 0x01,
    };

    for (size_t i = 0; i < sizeof (expectedRest); ++i)
        EXPECT_EQ (b[5 + i], expectedRest[i]) << "byte " << (5 + i);
}

TEST (PemraFileHeader, EncodesCodecByteAndFormatFlags)
{
    // In the flags, bit 0 is the format flag, bit 1 marks 24 bits, the channel count starts at bit
    // 2 and the top two bits select the rate. 48000 Hz in stereo gives 0x40 + 0x08 + 0x01 = 0x49.
    // The rates 32000 and 22050 get selector 0, the one 44100 uses, so they cannot be recovered
    // from the header. The codec byte is the flag in bit 7 plus the low four bits of the value,
    // which turns 0x1F into 0x0F.
    const struct { bool codecFlag; int codecValue; double rate; int channels; int bits; bool flag; juce::uint8 codec; juce::uint8 flags; } cases[] =
    {
        { false, 0,  44100.0, 1, 16, true,  0x00, 0x05 },
        { false, 0,  48000.0, 2, 16, true,  0x00, 0x49 },
        { false, 0,  88200.0, 2, 16, false, 0x00, 0x88 },
        { true,  5,  32000.0, 1, 24, true,  0x85, 0x07 },
        { false, 0x1F, 22050.0, 2, 16, true, 0x0F, 0x09 },
    };

    for (const auto& c : cases)
    {
        FileHeader header (c.codecFlag, c.codecValue, c.rate, c.channels, c.bits, c.flag, 0);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (header.write (out));

        const auto* b = static_cast<const juce::uint8*> (out.getData());
        EXPECT_EQ (b[5], c.codec) << c.rate;
        EXPECT_EQ (b[6], c.flags) << c.rate;
    }
}

TEST (PemraFileHeader, ReadsBackWhatItWrites)
{
    FileHeader written (false, 0, 48000.0, 2, 16, true, 2);
    const juce::uint32 offsets[] = { 0, 777 };
    written.setBlockOffsets (offsets, 2);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (written.write (out));

    // The second offset is 777, so at least 778 bytes must follow the header or that block would
    // be dropped on reading.
    for (int i = 0; i < 800; ++i)
        out.writeByte (0);

    const auto header = readHeader (out.getMemoryBlock());

    EXPECT_TRUE (header.isValid());
    EXPECT_FALSE (header.isLegacy());
    EXPECT_EQ (header.getVersion(), 3);
    EXPECT_EQ (header.getNumChannels(), 2);
    EXPECT_EQ (header.getSampleRate(), 48000.0);
    EXPECT_EQ (header.getBitsPerSample(), 16);
    EXPECT_TRUE (header.getFormatFlag());
    EXPECT_EQ (header.getNumBlocks(), 2u);
    // The header stores no exact length; the count is whole blocks, 2 * 4096.
    EXPECT_EQ (header.getNumSamples(), 8192);
    EXPECT_EQ (header.getHeaderSize(), 19u);
}

TEST (PemraFileHeader, MapsSamplePositionsToBlockOffsets)
{
    const auto header = readHeader (makeHeaderBytes (goodCheckWord, 0, 0x05, { 0, 100, 250 }, 300));
    ASSERT_EQ (header.getNumBlocks(), 3u);
    ASSERT_EQ (header.getHeaderSize(), 23u);

    // The block index is sample / 4096, so 4096 and 8191 share block 1. Adding the header turns an
    // offset into a stream position: 100 + 23 = 123. A result of 0 means there is no such block,
    // and then the header size is not added; without it, 0 is also the ordinary offset of the
    // first block.
    const struct { juce::uint32 sample; bool addHeader; juce::uint32 offset; juce::uint32 next; } cases[] =
    {
        { 0,     false, 0,   100 },
        { 4095,  false, 0,   100 },
        { 4096,  false, 100, 250 },
        { 4096,  true,  123, 273 },
        { 8191,  true,  123, 273 },
        { 8192,  false, 250, 0 },      // last block: no next block
        { 12288, true,  0,   0 },      // beyond the last block
        { 0xFFFFFFFFu, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (header.getBlockByteOffset (c.sample, c.addHeader), c.offset) << c.sample;
        EXPECT_EQ (header.getNextBlockByteOffset (c.sample, c.addHeader), c.next) << c.sample;
    }
}

TEST (PemraFileHeader, ChecksTheCheckWord)
{
    const auto good = readHeader (makeHeaderBytes (goodCheckWord, 0, 0xC9, { 0 }, 20));
    EXPECT_TRUE (good.isValid());
    EXPECT_EQ (good.getSampleRate(), 96000.0);
    EXPECT_EQ (good.getNumChannels(), 2);

    // In the first word the upper half is 7 where 3 * 2 = 6 is required; the second is the
    // all-zero word, which fails although 0 * 0 = 0.
    for (auto word : { 0x00070302u, 0u })
    {
        const auto bad = readHeader (makeHeaderBytes (word, 0, 0xC9, { 0 }, 20));
        EXPECT_FALSE (bad.isValid());
        EXPECT_EQ (bad.getNumBlocks(), 0u);
        EXPECT_EQ (bad.getNumChannels(), 0);
    }
}

TEST (PemraFileHeader, DamagedHeadersReadAsEmpty)
{
    const auto full = makeHeaderBytes (goodCheckWord, 0, 0x05, { 0, 40 }, 60);

    // Cut inside the fields, inside the offset table, and offsets past the data.
    for (size_t cut : { (size_t) 3, (size_t) 8, (size_t) 13, (size_t) 18 })
    {
        // The cuts end inside the check word (3), the block count (8), the first offset (13) and
        // the second offset (18), where a single byte of the table is lacking.
        const auto header = readHeader (juce::MemoryBlock (full.getData(), cut));
        EXPECT_FALSE (header.isValid()) << cut;
        EXPECT_EQ (header.getNumBlocks(), 0u) << cut;
    }

    // Blocks from the first offset past the data on are not there.
    const auto pastTheEnd = readHeader (makeHeaderBytes (goodCheckWord, 0, 0x05, { 0, 60, 10 }, 60));
    EXPECT_TRUE (pastTheEnd.isValid());
    // There are 60 data bytes, so offset 60 is just past the last one. The third block goes too,
    // although its offset 10 is in range, because the table is cut at the first bad entry.
    EXPECT_EQ (pastTheEnd.getNumBlocks(), 1u);
    EXPECT_EQ (readHeader (makeHeaderBytes (goodCheckWord, 0, 0x05, { 0, 59 }, 60)).getNumBlocks(), 2u);

    // A block count far beyond what the stream holds allocates nothing.
    juce::MemoryOutputStream huge;
    huge.writeByte (3);
    huge.writeInt ((int) goodCheckWord);
    huge.writeByte (0);
    huge.writeByte (5);
    // As an unsigned count, -1 is 4294967295 blocks, while not one byte of table follows.
    huge.writeInt (-1);
    EXPECT_FALSE (readHeader (huge.getMemoryBlock()).isValid());
}

TEST (PemraFileHeader, LegacyVersionsAreTheVersionByteAlone)
{
    // The version byte doubles as the channel count: 0 is stereo and 1 is mono. The two bytes
    // behind it belong to the audio data, and the remaining properties are fixed at 44100 Hz and
    // 16 bits.
    const struct { juce::uint8 version; int channels; } cases[] = { { 0, 2 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        const juce::uint8 bytes[] = { c.version, 0x10, 0x20 };
        const auto header = readHeader (juce::MemoryBlock (bytes, sizeof (bytes)));

        EXPECT_TRUE (header.isValid());
        EXPECT_TRUE (header.isLegacy());
        EXPECT_EQ (header.getNumChannels(), c.channels);
        EXPECT_EQ (header.getSampleRate(), 44100.0);
        EXPECT_EQ (header.getBitsPerSample(), 16);
        EXPECT_EQ (header.getHeaderSize(), 1u);
        EXPECT_EQ (header.getNumBlocks(), 0u);
    }

    for (int channels : { 1, 2 })
    {
        // This two-argument constructor makes a legacy header, which writes nothing but the
        // version byte.
        FileHeader legacy (channels, 44100.0);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (legacy.write (out));
        ASSERT_EQ (out.getDataSize(), 1u);
        EXPECT_EQ (static_cast<const juce::uint8*> (out.getData())[0], channels == 2 ? 0 : 1);
    }
}

TEST (PemraFileHeader, AnEmptyTableIsElevenBytes)
{
    FileHeader header (false, 0, 44100.0, 1, 16, true, 0);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (header.write (out));
    EXPECT_EQ (out.getDataSize(), 11u);

    const auto back = readHeader (out.getMemoryBlock());
    // No blocks at all is still a valid header, unlike a table that is cut short.
    EXPECT_TRUE (back.isValid());
    EXPECT_EQ (back.getNumSamples(), 0);
    EXPECT_EQ (back.getHeaderSize(), 11u);
}

TEST (PemraFileHeader, ReadsFromAFileAndFromNothing)
{
    const auto file = juce::File::createTempFile (".pemra");
    // The size is 11 fixed bytes, one offset of 4 and 30 of data. The temporary block lives until
    // the whole expression ends, so its pointer stays good during the write.
    ASSERT_TRUE (file.replaceWithData (makeHeaderBytes (goodCheckWord, 0, 0x49, { 0 }, 30).getData(), 45));

    const FileHeader fromFile (file);
    EXPECT_TRUE (fromFile.isValid());
    EXPECT_EQ (fromFile.getSampleRate(), 48000.0);
    file.deleteFile();

    // The cast picks the constructor that takes a stream, since a header can also be built from a
    // file. A null stream reads as an invalid, empty header.
    const FileHeader none (static_cast<juce::InputStream*> (nullptr));
    EXPECT_FALSE (none.isValid());
    EXPECT_EQ (none.getNumBlocks(), 0u);
}
