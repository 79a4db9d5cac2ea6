#include "engine/project/pools/PoolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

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

        ASSERT_TRUE (PoolHelpers::loadData (writeShortFile (*format), false, audio, metadata)) << format->getFormatName();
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
        EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata)) << c.format->getFormatName();
        EXPECT_EQ (audio.getNumSamples(), 0) << c.format->getFormatName();
    }
}

TEST (PoolHelpers, RefusesAnAudioFileWhoseHeaderClaimsBillionsOfChannels)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/huge-channel-count.wav").loadFileAsData (bytes));

    juce::AudioSampleBuffer audio;
    juce::var metadata;
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata));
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
    EXPECT_FALSE (PoolHelpers::loadData (bytes, false, audio, metadata));
}

} // namespace
} // namespace orvo
