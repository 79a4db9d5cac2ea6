#include "engine/project/pools/PoolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace orvo
{
namespace
{

/** The formats an audio-file pool reads. */
juce::AudioFormatManager& getPoolFormats()
{
    static juce::AudioFormatManager formats;
    static const bool registered = [] { PoolHelpers::registerAudioFormats (formats); return true; }();
    juce::ignoreUnused (registered);
    return formats;
}

/** A stereo file of 300 frames, 16 bit, written by JUCE's writer for the format. */
juce::MemoryBlock writeShortFile (juce::AudioFormat& format)
{
    juce::AudioSampleBuffer audio (2, 300);

    for (int i = 0; i < 300; ++i)
    {
        audio.setSample (0, i, 0.25f);
        audio.setSample (1, i, -0.25f);
    }

    juce::MemoryBlock bytes;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 300);
    }

    return bytes;
}

/** Overwrites the 32-bit field at the offset from the chunk's id with the value. */
void patchChunkField (juce::MemoryBlock& bytes, const char* chunkId, size_t offset, juce::uint32 value, bool bigEndian)
{
    auto* data = static_cast<char*> (bytes.getData());

    for (size_t i = 0; i + offset + 4 <= bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, chunkId, 4) == 0)
        {
            const auto stored = bigEndian ? juce::ByteOrder::swapIfLittleEndian (value) : juce::ByteOrder::swapIfBigEndian (value);
            std::memcpy (data + i + offset, &stored, 4);
            return;
        }
    }

    FAIL() << "no " << chunkId << " chunk";
}

TEST (PoolHelpers, ReadsWholeAudioFilesWithTheirSampleRate)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac })
    {
        juce::AudioSampleBuffer audio;
        juce::var metadata;

        ASSERT_TRUE (PoolHelpers::loadData (writeShortFile (*format), false, audio, metadata, getPoolFormats())) << format->getFormatName();
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (audio.getNumSamples(), 300);
        EXPECT_NEAR (audio.getSample (1, 299), -0.25f, 1.0e-4f);
        EXPECT_EQ ((double) metadata[PoolHelpers::sampleRateId], 48000.0);
    }
}

TEST (PoolHelpers, RefusesAnAudioFileThatClaimsMoreSamplesThanItHolds)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    // Millions of frames in a file of a few hundred: the size of the WAV's data chunk; the
    // frame count of the AIFF's common chunk and the size of its sound chunk; the low 32 bits
    // of the FLAC stream's sample count.
    struct Patch { const char* chunk; size_t offset; juce::uint32 value; };
    struct Case { juce::AudioFormat* format; bool bigEndian; std::vector<Patch> patches; };
    const Case cases[] = {
        { &wav, false, { { "data", 4, 80000000u } } },
        { &aiff, true, { { "COMM", 10, 20000000u }, { "SSND", 4, 80000008u } } },
        { &flac, true, { { "fLaC", 22, 16000000u } } },
    };

    for (const auto& c : cases)
    {
        auto bytes = writeShortFile (*c.format);

        for (const auto& p : c.patches)
            patchChunkField (bytes, p.chunk, p.offset, p.value, c.bigEndian);

        juce::AudioSampleBuffer audio;
        juce::var metadata;
        EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats())) << c.format->getFormatName();
        EXPECT_EQ (audio.getNumSamples(), 0) << c.format->getFormatName();
    }
}

TEST (PoolHelpers, RefusesAnUncompressedFileOfFewerThanEightBitsASample)
{
    // Frames of no bytes: the AIFF reader divides by their size (found by the fuzz target).
    juce::AiffAudioFormat aiff;
    auto bytes = writeShortFile (aiff);
    auto* data = static_cast<char*> (bytes.getData());
    const auto* comm = std::search (data, data + bytes.getSize(), "COMM", "COMM" + 4);
    ASSERT_NE (comm, data + bytes.getSize());

    const auto at = (size_t) (comm - data);
    data[at + 8] = 0, data[at + 9] = 1;     // one channel
    data[at + 14] = 0, data[at + 15] = 4;   // of 4 bits

    juce::AudioSampleBuffer audio;
    juce::var metadata;
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()));
}

TEST (PoolHelpers, RefusesAnAudioFileWhoseHeaderClaimsBillionsOfChannels)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/huge-channel-count.wav").loadFileAsData (bytes));

    juce::AudioSampleBuffer audio;
    juce::var metadata;
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()));
}

TEST (PoolHelpers, RefusesAWavFileWithAChunkLongerThanTheFile)
{
    // A whole file, then a sampler chunk that claims 100 kilobytes but holds 60 bytes, with the
    // RIFF size claiming room for it: the reader would allocate the claimed size and read
    // thousands of loops out of nothing.
    juce::WavAudioFormat wav;
    auto bytes = writeShortFile (wav);

    juce::MemoryOutputStream chunk;
    chunk.write ("smpl", 4);
    chunk.writeInt (100000);
    chunk.writeRepeatedByte (0, 28);
    chunk.writeInt (1000000);   // loops
    chunk.writeRepeatedByte (0, 28);
    bytes.append (chunk.getData(), chunk.getDataSize());

    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    bytes.copyFrom (&riffSize, 4, 4);

    juce::AudioSampleBuffer audio;
    juce::var metadata;
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()));
}

TEST (PoolHelpers, RefusesAnAiffWhoseCommentChunkClaimsMoreCommentsThanItHoldsQuickly)
{
    // The 51-byte AIFF a fuzzer kept the framework's reader busy with for 34 s: its comment
    // chunk of 5 bytes claims 65535 comments, which the reader reads past the chunk's end.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/comment-count.aif").loadFileAsData (bytes));
    ASSERT_EQ (bytes.getSize(), 51u);

    const auto check = PoolHelpers::checkAudioFileChunks (bytes);
    EXPECT_EQ (check.getErrorMessage(), "The \"COMT\" chunk claims 65535 comments in 5 bytes (at most 1024 are read)");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::AudioSampleBuffer audio;
    juce::var metadata;
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

/** An RF64 file of 150 stereo 16-bit frames, its sizes in its "ds64" chunk, and the chunk
    given placed before or after its audio.
*/
juce::MemoryBlock writeRf64 (const juce::MemoryBlock& extraChunk, bool extraBeforeAudio)
{
    constexpr juce::int64 audioBytes = 600;
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    out.writeInt64 (0);   // the outer size, written below
    out.writeInt64 (audioBytes);
    out.writeInt64 (audioBytes / 4);
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);

    if (extraBeforeAudio)
        out << extraChunk;

    out.write ("data", 4);
    out.writeInt (-1);

    for (int i = 0; i < audioBytes / 2; ++i)
        out.writeShort ((short) (i % 2 == 0 ? 8192 : -8192));

    if (! extraBeforeAudio)
        out << extraChunk;

    auto bytes = out.getMemoryBlock();
    const auto outerSize = juce::ByteOrder::swapIfBigEndian ((juce::uint64) bytes.getSize() - 8);
    bytes.copyFrom (&outerSize, 20, 8);
    return bytes;
}

TEST (PoolHelpers, RefusesAnRf64FileWhoseChunkClaimsFourGigabytesBesideItsAudio)
{
    // A fuzzer's RF64 file: its cue chunk claims 0xffffffff bytes, the value an RF64 file gives
    // its audio chunk, and the framework's reader allocated 4 GiB for the cues.
    juce::MemoryOutputStream cue;
    cue.write ("cue ", 4);
    cue.writeInt (-1);
    cue.writeInt (1);

    juce::MemoryOutputStream label;
    label.write ("LIST", 4);
    label.writeInt (4);
    label.write ("adtl", 4);

    struct Case { const juce::MemoryBlock* chunk; bool beforeAudio; bool loads; };
    const auto cueChunk = cue.getMemoryBlock();
    const auto labelChunk = label.getMemoryBlock();

    for (const auto& c : { Case { &cueChunk, true, false }, Case { &cueChunk, false, false },
                           Case { &labelChunk, true, true }, Case { &labelChunk, false, true } })
    {
        SCOPED_TRACE (juce::String (c.chunk == &cueChunk ? "cue " : "LIST") + (c.beforeAudio ? " before" : " after") + " the audio");
        const auto bytes = writeRf64 (*c.chunk, c.beforeAudio);

        EXPECT_EQ (PoolHelpers::checkAudioFileChunks (bytes).wasOk(), c.loads);

        juce::AudioSampleBuffer audio;
        juce::var metadata;
        ASSERT_EQ (PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()), c.loads);

        if (c.loads)
        {
            EXPECT_EQ (audio.getNumChannels(), 2);
            EXPECT_EQ (audio.getNumSamples(), 150);
            EXPECT_NEAR (audio.getSample (0, 149), 0.25f, 1.0e-4f);
            EXPECT_NEAR (audio.getSample (1, 149), -0.25f, 1.0e-4f);
        }
    }
}

/** A short file of the format with the metadata, as JUCE's writer stores it. */
juce::MemoryBlock writeFileWithMetadata (juce::AudioFormat& format, const juce::StringPairArray& metadata)
{
    juce::AudioSampleBuffer audio (1, 100);
    audio.clear();
    juce::MemoryBlock bytes;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                 44100.0, 1, 16, metadata, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 100);
    }

    return bytes;
}

TEST (PoolHelpers, MetadataChunksMayClaimOnlyTheEntriesTheyHold)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    juce::StringPairArray comments;
    comments.set ("NumCueNotes", "2");
    comments.set ("CueNote0Text", "first");
    comments.set ("CueNote1Text", "second");

    juce::StringPairArray markers;
    markers.set ("NumCuePoints", "1");
    markers.set ("Cue0Identifier", "1");
    markers.set ("Cue0Offset", "10");
    markers.set ("NumCueLabels", "1");
    markers.set ("CueLabel0Identifier", "1");
    markers.set ("CueLabel0Text", "hit");

    // The count is patched (16 bits for AIFF, 32 for WAV) at the offset from the chunk's id;
    // 0 leaves the file as written.
    const struct { const char* name; juce::AudioFormat& format; const juce::StringPairArray& metadata;
                   const char* chunk; size_t offset; juce::uint32 count; const char* error; } cases[] =
    {
        { "AIFF comments",         aiff, comments, "COMT", 8, 0,      nullptr },
        { "AIFF too many comments", aiff, comments, "COMT", 8, 3,     "The \"COMT\" chunk claims 3 comments" },
        { "AIFF markers",          aiff, markers,  "MARK", 8, 0,      nullptr },
        { "AIFF too many markers", aiff, markers,  "MARK", 8, 40000,  "The \"MARK\" chunk claims 40000 markers" },
        { "WAV cues",              wav,  markers,  "cue ", 8, 0,      nullptr },
        { "WAV too many cues",     wav,  markers,  "cue ", 8, 0xffffffffu, "The \"cue\" chunk claims 4294967295 cue points" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = writeFileWithMetadata (c.format, c.metadata);
        auto* data = static_cast<char*> (bytes.getData());
        const auto* chunk = static_cast<const char*> (std::search (data, data + bytes.getSize(), c.chunk, c.chunk + 4));
        ASSERT_NE (chunk, data + bytes.getSize());

        if (c.count != 0)
        {
            const auto at = (size_t) (chunk - data) + c.offset;

            if (&c.format == &aiff)
                data[at] = (char) (c.count >> 8), data[at + 1] = (char) c.count;
            else
                for (int i = 0; i < 4; ++i)
                    data[at + (size_t) i] = (char) (c.count >> (8 * i));
        }

        const auto check = PoolHelpers::checkAudioFileChunks (bytes);
        juce::AudioSampleBuffer audio;
        juce::var metadata;
        const auto loaded = PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats());

        if (c.error == nullptr)
        {
            EXPECT_TRUE (check.wasOk()) << check.getErrorMessage();
            EXPECT_TRUE (loaded);
        }
        else
        {
            EXPECT_TRUE (check.getErrorMessage().startsWith (c.error)) << check.getErrorMessage();
            EXPECT_FALSE (loaded);
        }
    }
}

/** The standard CRC-32 of PNG chunks, so that damaged headers still pass the CRC check. */
juce::uint32 pngCrc (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return crc ^ 0xffffffffu;
}

juce::MemoryBlock writeGradientPng()
{
    juce::Image image (juce::Image::ARGB, 16, 8, true);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 16), (juce::uint8) (y * 32), 200, (juce::uint8) (255 - x * 8)));

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Sets the header's size fields and recomputes its CRC. */
juce::MemoryBlock withHeaderSize (juce::MemoryBlock png, juce::uint32 width, juce::uint32 height)
{
    auto* data = static_cast<juce::uint8*> (png.getData());
    const auto w = juce::ByteOrder::swapIfLittleEndian (width), h = juce::ByteOrder::swapIfLittleEndian (height);
    std::memcpy (data + 16, &w, 4);
    std::memcpy (data + 20, &h, 4);
    const auto crc = juce::ByteOrder::swapIfLittleEndian (pngCrc (data + 12, 17));
    std::memcpy (data + 29, &crc, 4);
    return png;
}

TEST (PoolHelpers, ReadsAPngWithItsPixels)
{
    const auto bytes = writeGradientPng();
    juce::Image image;
    juce::var metadata;

    ASSERT_TRUE (PoolHelpers::loadData (bytes, false, image, metadata));
    const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    ASSERT_EQ (image.getWidth(), 16);
    ASSERT_EQ (image.getHeight(), 8);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;
}

TEST (PoolHelpers, RefusesDamagedPngsWithoutStopping)
{
    // libpng reports these through its error handler, which the framework's decoder leaves by
    // jumping into a finished stack frame when the system's libpng is used.
    const auto good = writeGradientPng();

    auto flipped = good;
    static_cast<juce::uint8*> (flipped.getData())[good.getSize() - 20] ^= 0x5a;   // inside the image data: its CRC fails

    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),                       // the signature only
        juce::MemoryBlock (good.getData(), 30),                      // inside the header
        juce::MemoryBlock (good.getData(), good.getSize() / 2),      // inside the image data
        juce::MemoryBlock (good.getData(), good.getSize() - 12),     // no end chunk
        flipped,
        withHeaderSize (good, 0, 8),
        withHeaderSize (good, 16, 0x7fffffff),
        withHeaderSize (good, 60000, 60000),                         // billions of pixels claimed by a tiny file
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        juce::Image image;
        juce::var metadata;
        const auto loaded = PoolHelpers::loadData (cases[i], false, image, metadata);

        // A file without its end chunk may still give all its pixels; anything else is refused.
        if (i != 3)
        {
            EXPECT_FALSE (loaded) << "case " << i;
        }
    }
}

} // namespace
} // namespace orvo
