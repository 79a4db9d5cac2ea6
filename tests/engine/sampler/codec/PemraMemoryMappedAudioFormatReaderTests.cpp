/*
 * Checks that a reader working from a memory map gives back the samples that were written, for
 * block-coded files and for legacy raw 16-bit files. The tests write a temporary file, open it
 * through openMapped and compare the result with the source values, mostly by way of readChannel.
 * Opening and mapping are separate steps: length, rate and channel count are there after opening,
 * while the read calls fail until the file is mapped. Coded files are expected to have lengths in
 * whole blocks of 4096 samples.
 */
#include "engine/sampler/codec/PemraSubSectionReader.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"

#include <gtest/gtest.h>

using namespace codec_fixtures;
using pemra::PemraMemoryMappedAudioFormatReader;

namespace
{

// Gives null if the format's reader isn't of the mapped type. The result of mapEntireFile is
// dropped here, so a test about mapping has to pass false and map the file itself, or look at
// getMappedSection.
std::unique_ptr<PemraMemoryMappedAudioFormatReader> openMapped (const juce::File& file, bool map = true)
{
    pemra::OrvoLosslessAudioFormat format;
    std::unique_ptr<PemraMemoryMappedAudioFormatReader> reader (dynamic_cast<PemraMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (file)));

    if (reader != nullptr && map)
        reader->mapEntireFile();

    return reader;
}

std::vector<float> readChannel (juce::AudioFormatReader& reader, int channel, juce::int64 start, int numSamples)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, numSamples);
    // A frame that the reader leaves unwritten comes back as 0 instead of as stray memory.
    buffer.clear();
    // The call takes int pointers although floats are delivered into the same 32-bit slots, hence
    // the cast. All channels of the file are read even though one is returned.
    EXPECT_TRUE (reader.readSamples (reinterpret_cast<int* const*> (buffer.getArrayOfWritePointers()), (int) reader.numChannels, 0, start, numSamples));
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + numSamples };
}

} // namespace

//==============================================================================
TEST (PemraMemoryMappedAudioFormatReader, ReadsWhatTheStreamReaderReads)
{
    const juce::TemporaryFile temp (".pemra");

    for (int numChannels : { 1, 2 })
    {
        for (bool normalise : { false, true })
        {
            // 12988 samples: three full blocks and a partly filled fourth, which is why 16384 is
            // the expected length below.
            const auto source = makeExactSignal (numChannels, 3 * 4096 + 700);
            writeCodecFile (temp.getFile(), source, normalise);

            // The reader lives for one pass of the loop, so its map is released before the same
            // temporary file is written again.
            const auto mapped = openMapped (temp.getFile());
            ASSERT_NE (mapped, nullptr);
            EXPECT_EQ ((int) mapped->numChannels, numChannels);
            EXPECT_EQ (mapped->lengthInSamples, 4 * 4096);
            EXPECT_EQ (mapped->getMappedSection(), juce::Range<juce::int64> (0, 4 * 4096));

            // One whole block, a part inside the second block, ten samples across the edge at
            // 4096, a read that runs over the source's end at 12988, and one that touches all four
            // blocks.
            const struct { juce::int64 start; int length; } reads[] = { { 0, 4096 }, { 5000, 3000 }, { 4095, 10 }, { 12000, 2000 }, { 100, 16000 } };

            for (const auto& r : reads)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto values = readChannel (*mapped, c, r.start, r.length);
                    std::vector<int> asInts;

                    for (auto v : values)
                        asInts.push_back (toInt16 (v));

                    ASSERT_EQ (asInts, sourceValues (source, c, r.start, r.length))
                        << numChannels << " channels, normalised " << normalise << ", from " << r.start << ", channel " << c;
                }
            }
        }
    }
}

TEST (PemraMemoryMappedAudioFormatReader, ReadsNothingBeforeItIsMapped)
{
    // Both ways of reading have to report failure through their return value while there is no
    // map.
    const juce::TemporaryFile temp (".pemra");
    writeCodecFile (temp.getFile(), makeExactSignal (1, 4096));

    const auto reader = openMapped (temp.getFile(), false);
    ASSERT_NE (reader, nullptr);

    float data[16] = {};
    float* channels[] = { data };
    EXPECT_FALSE (reader->readSamples (reinterpret_cast<int* const*> (channels), 1, 0, 0, 16));

    pemra::PemraSampleBuffer buffer (false, 1, 16);
    EXPECT_FALSE (reader->readIntoSampleBuffer (buffer, 0, 0, 16));
}

TEST (PemraMemoryMappedAudioFormatReader, AFileWithoutBlocksCantBeMapped)
{
    const juce::TemporaryFile temp (".ch1");
    {
        // The inner scope closes the stream, so the header is on disk before the size is checked
        // and the file is opened.
        juce::FileOutputStream out (temp.getFile());
        ASSERT_TRUE (pemra::FileHeader (false, 0, 44100.0, 1, 16, true, 0).write (out));
    }

    // The header alone takes 11 bytes, which leaves no sample data to map.
    ASSERT_EQ (temp.getFile().getSize(), 11);

    const auto reader = openMapped (temp.getFile(), false);
    EXPECT_FALSE (reader->mapEntireFile());
    EXPECT_TRUE (reader->getMappedSection().isEmpty());
}

TEST (PemraMemoryMappedAudioFormatReader, SingleSamplesAreNotDecoded)
{
    const juce::TemporaryFile temp (".pemra");
    writeCodecFile (temp.getFile(), makeExactSignal (2, 4096));

    const auto reader = openMapped (temp.getFile());
    // Starting from 0.7 shows that getSample really writes a zero and doesn't just leave the array
    // alone.
    float result[2] = { 0.7f, 0.7f };
    reader->getSample (10, result);
    EXPECT_EQ (result[0], 0.0f);
}

TEST (PemraMemoryMappedAudioFormatReader, ReadsLegacyRawFilesFromTheMap)
{
    const juce::TemporaryFile temp (".ch1");

    for (int numChannels : { 1, 2 })
    {
        std::vector<juce::int16> raw;

        // The step of 977 wraps around the 16-bit range: index 0 gives -32768, 67 gives 32691 and
        // 68 gives -31868.
        for (int i = 0; i < 1000 * numChannels; ++i)
            raw.push_back ((juce::int16) ((i * 977) % 65536 - 32768));

        writeLegacyFile (temp.getFile(), numChannels, raw);

        const auto reader = openMapped (temp.getFile());
        ASSERT_TRUE (reader->isLegacy());
        ASSERT_EQ (reader->lengthInSamples, 1000);

        for (int c = 0; c < numChannels; ++c)
        {
            // Reads past the end are silent.
            const auto values = readChannel (*reader, c, 900, 150);

            for (int i = 0; i < 150; ++i)
            {
                // Raw frames are interleaved, so frame 901 of channel 1 in a stereo file is
                // raw[1803]. Dividing by 32768 is exact in float, which allows comparing with ==.
                const auto expected = 900 + i < 1000 ? (float) raw[(size_t) ((900 + i) * numChannels + c)] / 32768.0f : 0.0f;
                ASSERT_EQ (values[(size_t) i], expected) << numChannels << " channels, channel " << c << ", frame " << 900 + i;
            }
        }
    }
}

TEST (PemraMemoryMappedAudioFormatReader, AMonoLegacyFileFillsBothChannelsOfA16BitBuffer)
{
    const juce::TemporaryFile temp (".ch1");
    std::vector<juce::int16> raw;

    // Runs from -15000 to 15439 and never hits 0, so a copied value can't be mistaken for an
    // untouched one.
    for (int i = 0; i < 500; ++i)
        raw.push_back ((juce::int16) (i * 61 - 15000));

    writeLegacyFile (temp.getFile(), 1, raw);
    const auto reader = openMapped (temp.getFile());

    pemra::PemraSampleBuffer buffer (false, 2, 300);
    // Takes 290 frames from file frame 100 to buffer position 10, filling the buffer exactly to
    // its end: values[10] is raw[100], and the ten samples before it keep their initial 0.
    reader->copyRawIntoSampleBuffer (buffer, 10, 2, 100, 1, 290);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* values = static_cast<const juce::int16*> (buffer.getReadPointer (channel));

        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (values[i], i < 10 ? 0 : raw[(size_t) (90 + i)]) << "channel " << channel << " at " << i;
    }
}

//==============================================================================
TEST (OrvoLosslessAudioFormat, CreatesMappedReadersWithTheFilesProperties)
{
    const juce::TemporaryFile temp (".pemra");
    writeCodecFile (temp.getFile(), makeExactSignal (2, 5000), false, 48000.0);

    // Left unmapped, as these properties have to be known from opening alone.
    const auto reader = openMapped (temp.getFile(), false);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFile(), temp.getFile());
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ ((int) reader->numChannels, 2);
    // 5000 samples need two blocks of 4096.
    EXPECT_EQ (reader->lengthInSamples, 8192);
    EXPECT_FALSE (reader->isLegacy());

    // An unreadable file gives an empty reader, never null.
    const auto missing = openMapped (temp.getFile().getSiblingFile ("missing.ch2"), false);
    ASSERT_NE (missing, nullptr);
    EXPECT_EQ (missing->lengthInSamples, 0);
    EXPECT_FALSE (missing->mapEntireFile());
}
