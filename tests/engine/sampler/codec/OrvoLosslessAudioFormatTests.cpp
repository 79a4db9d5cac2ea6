/*
 * Writes synthetic audio through the codec's format object and compares both the bytes of the file
 * and the decoded samples with known values. The usual path is makeSignal, writeFile, openReader,
 * readAll and expectSameSamples: the source is built from exact 16-bit steps, so comparing rounded
 * integers proves a lossless round trip. Destroying or flushing a writer is what puts the finished
 * file into its stream, so the bytes are looked at after that. Other tests build or damage files
 * by hand, cut the disk space short, or call the reader core directly to check headers, block
 * offsets, padding, stream ownership and error reports.
 */
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

using pemra::OrvoLosslessAudioFormat;
using pemra::OrvoLosslessAudioFormatReader;
using pemra::OrvoLosslessAudioFormatWriter;

namespace
{

// Compressed files hold whole blocks of this many samples per channel, so lengths are rounded up
// to it: 5000 samples read back as 8192.
constexpr int blockSize = 4096;

// The kinds are chosen for how they encode: silence needs no sample bits, tiny holds just -1, 0
// and 1, quietSine leaves headroom for normalisation, and fullScaleNoise does not compress and
// forces raw storage.
enum class Signal { silence, quietSine, loudMix, fullScaleNoise, tiny };

/** Float samples that are exact 16-bit values (k / 32767), so that a lossless round trip
    gives back the same numbers.
*/
juce::AudioBuffer<float> makeSignal (Signal kind, int numChannels, int numSamples, int seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // The fixed seed gives the same samples on each run. One generator serves all channels in
    // turn, so the second channel gets different noise from the first and swapped channels show
    // up.
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            int value = 0;

            switch (kind)
            {
                case Signal::silence:         value = 0; break;
                case Signal::quietSine:       value = juce::roundToInt (300.0 * std::sin (0.01 * i * (c + 1))); break;
                // The noise term lies between -100 and 99, so the sum stays within about 20100 and
                // cannot clip. The channel number shifts the phase of the sine.
                case Signal::loudMix:         value = juce::roundToInt (20000.0 * std::sin (0.003 * i + c)) + random.nextInt (200) - 100; break;
                // nextInt (65535) gives 0 to 65534, so the values run from -32767 to 32767. The
                // value -32768 is left out because it would become a float below -1.
                case Signal::fullScaleNoise:  value = random.nextInt (65535) - 32767; break;
                case Signal::tiny:            value = random.nextInt (3) - 1; break;
            }

            buffer.setSample (c, i, (float) value / 32767.0f);
        }
    }

    return buffer;
}

// Rounding absorbs the tiny error of the float division, so k / 32767 comes back as exactly k. The
// result stays an int, so a value outside the 16-bit range is not wrapped into a plausible one.
int toInt16 (float x)
{
    return juce::roundToInt (x * 32767.0f);
}

/** Writes the buffer through the format object and returns the file's bytes. */
juce::MemoryBlock writeFile (const juce::AudioBuffer<float>& source, double sampleRate = 44100.0, int chunkSize = -1,
                             std::function<void (OrvoLosslessAudioFormatWriter&)> configure = {})
{
    OrvoLosslessAudioFormat format;
    juce::MemoryBlock bytes;

    // The writer takes over the stream, and the stream writes into bytes, so bytes has to outlive
    // the writer.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                             sampleRate, (unsigned int) source.getNumChannels(),
                                                                             16, {}, 0));
    EXPECT_NE (writer, nullptr);

    // The options are set before the first sample is written, so they apply to the whole file.
    if (configure)
        configure (*dynamic_cast<OrvoLosslessAudioFormatWriter*> (writer.get()));

    // The default of -1 means a single write of the whole buffer.
    if (chunkSize <= 0)
        chunkSize = juce::jmax (1, source.getNumSamples());

    // The last chunk may be shorter: 12411 samples in chunks of 1000 make twelve full writes and
    // one of 411.
    for (int start = 0; start < source.getNumSamples(); start += chunkSize)
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (source, start, juce::jmin (chunkSize, source.getNumSamples() - start)));

    // The destructor writes the file into the stream and then deletes the stream. Returning before
    // this would hand back an incomplete block.
    writer.reset();
    return bytes;
}

// Returns null when the format refuses the data, which several tests rely on. The input stream
// keeps its own copy of the bytes, so a temporary such as the result of writeFile can be passed in
// directly and the reader still works afterwards.
std::unique_ptr<OrvoLosslessAudioFormatReader> openReader (const juce::MemoryBlock& bytes)
{
    OrvoLosslessAudioFormat format;
    auto* reader = format.createReaderFor (new juce::MemoryInputStream (bytes, true), true);
    return std::unique_ptr<OrvoLosslessAudioFormatReader> (dynamic_cast<OrvoLosslessAudioFormatReader*> (reader));
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int numSamples)
{
    juce::AudioBuffer<float> result ((int) reader.numChannels, numSamples);
    result.clear();
    // The right channel is requested only when the file has one, as the result buffer of a mono
    // file has a single channel.
    reader.read (&result, 0, numSamples, start, true, reader.numChannels > 1);
    return result;
}

/** Compares the 16-bit values of a range of the decoded audio with the source. */
void expectSameSamples (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source,
                        int sourceStart, int numSamples, const std::string& what)
{
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        // Reporting stops after five mismatches in a channel, so a completely wrong decode doesn't
        // flood the log.
        int mismatches = 0;

        for (int i = 0; i < numSamples && mismatches < 5; ++i)
        {
            // Positions past the end of the source are expected to be 0. This lets callers pass
            // the padded length and have the silent padding checked along with the audio. Index i
            // of the decoded buffer stands for source sample sourceStart + i.
            const auto expected = sourceStart + i < source.getNumSamples() ? toInt16 (source.getSample (c, sourceStart + i)) : 0;

            if (toInt16 (decoded.getSample (c, i)) != expected)
            {
                ADD_FAILURE() << what << ": channel " << c << " sample " << (sourceStart + i) << " is "
                              << toInt16 (decoded.getSample (c, i)) << ", expected " << expected;
                ++mismatches;
            }
        }
    }
}

/** An input stream that counts how often it is repositioned. */
struct CountingInputStream : public juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;

    bool setPosition (juce::int64 pos) override
    {
        // Calls are counted even if the position stays the same, so a needless seek is seen too.
        ++numSeeks;
        return juce::MemoryInputStream::setPosition (pos);
    }

    int numSeeks = 0;
};

} // namespace

//==============================================================================
TEST (OrvoLosslessAudioFormat, DescribesItself)
{
    OrvoLosslessAudioFormat format;

    EXPECT_EQ (format.getFormatName(), "PEMRA");
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray ({ ".pemra", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5" }));
    EXPECT_EQ (format.getPossibleSampleRates(), juce::Array<int> ({ 44100, 48000, 88200, 96000 }));
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> { 16 });
    EXPECT_EQ (format.getQualityOptions(), juce::StringArray { "EncodeMode" });
    EXPECT_TRUE (format.canDoMono());
    EXPECT_TRUE (format.canDoStereo());
    EXPECT_TRUE (format.isCompressed());

    // The match is case-sensitive, and a lower-case extension that merely begins with ch is
    // accepted: ch12 and church pass, while CH1 and PEMRA don't. The name alone decides, so the
    // files need not exist.
    const struct { const char* name; bool handled; } cases[] =
    {
        { "a.pemra", true }, { "a.ch3", true }, { "a.ch12", true }, { "a.church", true },
        { "a.PEMRA", false }, { "a.wav", false }, { "a.CH1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (format.canHandleFile (juce::File::getCurrentWorkingDirectory().getChildFile (c.name)), c.handled) << c.name;
}

TEST (OrvoLosslessAudioFormat, WritersExistOnlyForSampleRatesTheHeaderStores)
{
    // 44100.5 would turn into 44100 if it were cut to an integer, so the rate has to be compared
    // as a double before it is looked up.
    const struct { double rate; bool stored; } cases[] =
    {
        { 44100.0, true }, { 48000.0, true }, { 88200.0, true }, { 96000.0, true },
        { 11025.0, false }, { 22050.0, false }, { 32000.0, false }, { 192000.0, false }, { 44100.5, false },
    };

    const auto source = makeSignal (Signal::quietSine, 1, 100);

    for (const auto& c : cases)
    {
        OrvoLosslessAudioFormat format;
        auto* output = new juce::MemoryOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (output, c.rate, 1, 16, {}, 0));

        EXPECT_EQ (writer != nullptr, c.stored) << c.rate;
        // The advertised list of rates and the rates that createWriterFor accepts must agree. The
        // comparison after the cast keeps 44100.5 from counting as a listed rate.
        EXPECT_EQ (format.getPossibleSampleRates().contains ((int) c.rate) && (double) (int) c.rate == c.rate, c.stored) << c.rate;

        if (writer == nullptr)
        {
            // A refused stream still belongs to the caller. On success the writer owns it, and
            // deleting it here would free it twice.
            delete output;
            continue;
        }

        // Uncompressed files have no rate of their own: only 44100 Hz may be written that way.
        auto options = pemra::Encoder::Options();
        options.useCompression = false;
        dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer).setEncoderOptions (options);
        EXPECT_EQ (writer->writeFromAudioSampleBuffer (source, 0, 100), c.rate == 44100.0) << c.rate;
    }

    // Each listed rate has to survive the header, where it is stored as an index in the flag byte
    // rather than as a number.
    for (const auto rate : OrvoLosslessAudioFormat().getPossibleSampleRates())
    {
        juce::AudioBuffer<float> block (1, blockSize);
        block.clear();
        EXPECT_EQ (openReader (writeFile (block, rate))->sampleRate, (double) rate);
    }
}

TEST (OrvoLosslessAudioFormat, EncodeModeComesFromTheMetadata)
{
    OrvoLosslessAudioFormat format;

    // Only "Block" selects mode 0. A missing key and an unknown word both fall back to 2, the same
    // mode that "Diff" selects.
    const struct { const char* value; int mode; } cases[] = { { nullptr, 2 }, { "Block", 0 }, { "Diff", 2 }, { "other", 2 } };

    for (const auto& c : cases)
    {
        juce::StringPairArray metadata;

        if (c.value != nullptr)
            metadata.set ("EncodeMode", c.value);

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream(), 44100.0, 2, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        EXPECT_EQ (dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer).getEncodeMode(), c.mode);
        EXPECT_EQ (writer->getBitsPerSample(), 16);
    }

    EXPECT_EQ (format.createWriterFor (nullptr, 44100.0, 2, 16, {}, 0), nullptr);

    // The blocks hold one or two channels: other counts are refused, not written as two.
    juce::MemoryOutputStream unused;

    // The stream lives on the stack, so a refusal must not delete it.
    for (unsigned int channels : { 0u, 3u, 6u })
        EXPECT_EQ (format.createWriterFor (&unused, 44100.0, channels, 16, {}, 0), nullptr) << channels;
}

//==============================================================================
TEST (OrvoLosslessAudioFormat, RoundTripsGiveBackTheSame16BitSamples)
{
    // The lengths cover an exact block, less than one block and several blocks with a remainder:
    // 12305 samples are three blocks and 17 samples, which makes four blocks or 16384 samples in
    // the file.
    const struct { Signal signal; int channels; int length; double rate; } cases[] =
    {
        { Signal::silence,        1, 4096,  44100.0 },
        { Signal::quietSine,      2, 5000,  48000.0 },
        { Signal::loudMix,        2, 12305, 96000.0 },
        { Signal::loudMix,        1, 100,   88200.0 },
        { Signal::fullScaleNoise, 2, 8192,  44100.0 },
        { Signal::tiny,           1, 9000,  44100.0 },
    };

    for (const auto& c : cases)
    {
        const auto source = makeSignal (c.signal, c.channels, c.length);
        const auto reader = openReader (writeFile (source, c.rate));
        const auto what = std::to_string (c.channels) + " channels, " + std::to_string (c.length) + " samples";

        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, c.channels) << what;
        EXPECT_EQ (reader->sampleRate, c.rate) << what;
        EXPECT_EQ (reader->bitsPerSample, 16u) << what;
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_FALSE (reader->isLegacy());

        // The length is rounded up to whole blocks; the padding is silent.
        const auto paddedLength = ((c.length + blockSize - 1) / blockSize) * blockSize;
        ASSERT_EQ (reader->lengthInSamples, paddedLength) << what;

        const auto decoded = readAll (*reader, 0, paddedLength);
        // The range is the padded length, so for 5000 source samples the 3192 that follow must
        // decode as 0.
        expectSameSamples (decoded, source, 0, paddedLength, what);

        // A mono file read into two channels gives the same samples in both.
        if (c.channels == 1)
        {
            juce::AudioBuffer<float> stereo (2, paddedLength);
            reader->read (&stereo, 0, paddedLength, 0, true, true);
            // expectSameSamples goes by the channels of the source, which is mono here, and so
            // looks at channel 0 alone. Copying channel 1 over it puts the duplicated channel
            // under test.
            stereo.copyFrom (0, 0, stereo, 1, 0, paddedLength);
            expectSameSamples (stereo, source, 0, paddedLength, what + " into two channels");
        }
    }
}

TEST (OrvoLosslessAudioFormat, ChunksOfAnyLengthWriteTheSameAudio)
{
    const auto source = makeSignal (Signal::loudMix, 2, 3 * blockSize + 123);

    // Chunks below, at and just above the block size, and one of 7168, end at different places
    // within a block. The writer must carry the rest over to the next write: if each write were
    // padded by itself, chunks of 1000 would give 13 blocks instead of 4.
    for (int chunk : { 1000, 4096, 4097, 7 * 1024 })
    {
        const auto reader = openReader (writeFile (source, 44100.0, chunk));
        ASSERT_EQ (reader->lengthInSamples, 4 * blockSize) << chunk;
        expectSameSamples (readAll (*reader, 0, 4 * blockSize), source, 0, 4 * blockSize, "chunk " + std::to_string (chunk));
    }
}

TEST (OrvoLosslessAudioFormat, NormalisedFilesGiveBackTheSameSamples)
{
    // The sine peaks at 300, which leaves room to scale it up: 300 * 64 = 19200 still fits into 16
    // bits. The decoder has to undo the scaling exactly for the samples to match.
    const auto source = makeSignal (Signal::quietSine, 2, 2 * blockSize + 10);

    const auto bytes = writeFile (source, 44100.0, -1, [] (OrvoLosslessAudioFormatWriter& w)
    {
        auto options = pemra::Encoder::Options();
        options.fixedCycleLength = 1024;
        options.useDcRemoval = false;
        options.normalisationMode = 2;
        options.wholeBlockWidthLimit = 4;
        options.useDiffCoding = true;
        w.setEncoderOptions (options);
    });

    // A quiet first chunk is stored scaled up: its normalisation amount is not 0.
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // Eleven fixed bytes and one 32-bit offset for each of the three blocks. The first block
    // follows directly, and its first byte is the normalisation amount of its first chunk.
    const auto headerSize = 11 + 4 * 3;
    EXPECT_GT (b[headerSize], 0);

    const auto reader = openReader (bytes);
    expectSameSamples (readAll (*reader, 0, 3 * blockSize), source, 0, 3 * blockSize, "normalised");
}

//==============================================================================
TEST (OrvoLosslessAudioFormat, WritesHandCheckedSilentFiles)
{
    // Silence codes as four template cycles of width 0 per block: 0x20 and the count 1024.
    const juce::uint8 silentBlock[] = { 0, 0, 0, 0,  0, 0, 0, 0,  0x20, 0x00, 0x04,  0x20, 0x00, 0x04,  0x20, 0x00, 0x04,  0x20, 0x00, 0x04 };

    // The last 904 samples: one cycle of 904 and a padding cycle of 3192 zeros.
    const juce::uint8 lastBlock[] = { 0, 0, 0, 0,  0, 0, 0, 0,  0x20, 0x88, 0x03,  0x20, 0x78, 0x0C };

    // Offsets count from the end of the header and step over the blocks of all channels: a silent
    // block takes 8 + 4 * 3 = 20 bytes, so the second offset is 20 in mono and 40 in stereo. The
    // blocks list gives the order in the file, left before right for each offset.
    const struct { int channels; int length; std::vector<juce::uint32> offsets; std::vector<const juce::uint8*> blocks; } cases[] =
    {
        { 1, 8192, { 0, 20 },        { silentBlock, silentBlock } },
        { 2, 4096, { 0 },            { silentBlock, silentBlock } },
        { 1, 5000, { 0, 20 },        { silentBlock, lastBlock } },
        { 2, 5000, { 0, 40 },        { silentBlock, silentBlock, lastBlock, lastBlock } },
    };

    for (const auto& c : cases)
    {
        const auto bytes = writeFile (makeSignal (Signal::silence, c.channels, c.length));
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        const auto numBlocks = c.offsets.size();
        const auto headerSize = 11 + 4 * numBlocks;
        const auto what = std::to_string (c.channels) + "ch " + std::to_string (c.length);

        size_t expectedSize = headerSize;

        // The pointers have lost the array sizes, so the address tells which of the two templates
        // a block is. For mono with 5000 samples the file has 19 + 20 + 14 = 53 bytes.
        for (auto* block : c.blocks)
            expectedSize += block == silentBlock ? sizeof (silentBlock) : sizeof (lastBlock);

        ASSERT_EQ (bytes.getSize(), expectedSize) << what;

        EXPECT_EQ (b[0], 3) << what;
        EXPECT_EQ (b[5], 0) << what;
        // The channel count sits above the two lowest bits: mono gives 5 and stereo 9. The bits
        // for the sample rate are 0 at 44100 Hz. Bytes 1 to 4 are not compared, as they hold the
        // header's check word.
        EXPECT_EQ (b[6], (c.channels << 2) | 1) << what;
        // The count is that of offset entries, not of channel blocks: stereo with 4096 samples
        // stores two blocks but counts 1.
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 7), numBlocks) << what;

        for (size_t i = 0; i < numBlocks; ++i)
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 11 + 4 * i), c.offsets[i]) << what << " offset " << i;

        auto position = headerSize;

        for (auto* block : c.blocks)
        {
            const auto size = block == silentBlock ? sizeof (silentBlock) : sizeof (lastBlock);

            // Bytes 4 to 7 are the block's random check word.
            for (size_t i = 0; i < size; ++i)
                EXPECT_TRUE ((i >= 4 && i < 8) || b[position + i] == block[i]) << what << " at byte " << (position + i);

            position += size;
        }
    }
}

TEST (OrvoLosslessAudioFormat, WritesHandCheckedBlocks)
{
    constexpr int headerSize = 15;
    constexpr int blockStart = headerSize + 8;    // after the amounts and the check word

    // Values of 0 and 1 pack at one bit: four cycles of 0x21, 1024, then 128 bytes whose bit i
    // of byte k is sample 8k + i.
    {
        juce::AudioBuffer<float> source (1, blockSize);

        // Three zeros and three ones alternate. This period of 6 fits neither the 8 bits of a byte
        // nor the 1024 samples of a cycle, so a wrong bit order or a cycle starting at the wrong
        // sample changes the bytes.
        for (int i = 0; i < blockSize; ++i)
            source.setSample (0, i, (float) ((i / 3) % 2) / 32767.0f);

        const auto bytes = writeFile (source);
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        ASSERT_EQ (bytes.getSize(), (size_t) (blockStart + 4 * (3 + 128)));

        for (int cycle = 0; cycle < 4; ++cycle)
        {
            const auto* c = b + blockStart + cycle * (3 + 128);
            // The low bits give the width of a packed sample, here one bit, as 0x20 stands for
            // width 0 in the silent blocks. The count follows as a little-endian 16-bit value.
            EXPECT_EQ (c[0], 0x21);
            EXPECT_EQ (juce::ByteOrder::littleEndianShort (c + 1), 1024);

            for (int k = 0; k < 128; ++k)
            {
                juce::uint8 expected = 0;

                // The earliest sample goes into the lowest bit. Samples 0 to 7 are 0, 0, 0, 1, 1,
                // 1, 0, 0, so the first packed byte is 0x38.
                for (int bit = 0; bit < 8; ++bit)
                    expected |= (juce::uint8) ((((cycle * 1024 + 8 * k + bit) / 3) % 2) << bit);

                ASSERT_EQ (c[3 + k], expected) << "cycle " << cycle << " byte " << k;
            }
        }
    }

    // Full-scale noise doesn't compress: the block is stored raw behind 0x30, 4096.
    {
        const auto source = makeSignal (Signal::fullScaleNoise, 1, blockSize);
        const auto bytes = writeFile (source);
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        // The raw form costs three bytes more than the samples themselves: 23 + 3 + 8192 = 8218
        // bytes for the whole file.
        ASSERT_EQ (bytes.getSize(), (size_t) (blockStart + 3 + 2 * blockSize));

        EXPECT_EQ (b[blockStart], 0x30);
        EXPECT_EQ (juce::ByteOrder::littleEndianShort (b + blockStart + 1), blockSize);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ ((int) (juce::int16) juce::ByteOrder::littleEndianShort (b + blockStart + 3 + 2 * i),
                       toInt16 (source.getSample (0, i))) << i;
    }
}

TEST (OrvoLosslessAudioFormat, AWriterWithoutAudioWritesNothing)
{
    OrvoLosslessAudioFormat format;
    juce::MemoryBlock bytes;

    {
        // The writer is destroyed without a single write call, and then not even a header may
        // appear. This differs from a write of zero samples, which the next test covers.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, 16, {}, 0));
    }

    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST (OrvoLosslessAudioFormat, AnEmptyWriteStillWritesTheHeader)
{
    OrvoLosslessAudioFormat format;
    juce::MemoryBlock bytes;
    float silence[1] = {};
    // The channel list ends with a null pointer. Float pointers are passed as int pointers because
    // the writer interface has this one type for both kinds of data.
    const float* channels[] = { silence, nullptr };

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 16, {}, 0));
        // A write of no samples succeeds and counts as a start, so the destructor at the end of
        // this scope writes the header.
        ASSERT_TRUE (writer->write (reinterpret_cast<const int**> (channels), 0));
    }

    // Version 3, codec byte 0, 48000 Hz / one channel / flag bit 0, no blocks.
    const juce::uint8 expected[] = { 3, 0, 0, 0, 0, 0, (1 << 6) | (1 << 2) | 1, 0, 0, 0, 0 };
    ASSERT_EQ (bytes.getSize(), sizeof (expected));

    // Bytes 1 to 4 hold the check word and are skipped. Byte 6 is 64 + 4 + 1 = 69.
    for (size_t i = 0; i < sizeof (expected); ++i)
        EXPECT_TRUE ((i >= 1 && i < 5) || static_cast<const juce::uint8*> (bytes.getData())[i] == expected[i]) << "byte " << i;

    // A header without blocks is a valid file of length 0, and still gives its rate and channel
    // count.
    const auto reader = openReader (bytes);
    EXPECT_FALSE (reader->isLegacy());
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 0);
}

TEST (OrvoLosslessAudioFormat, FlushWritesTheFileOnce)
{
    OrvoLosslessAudioFormat format;
    juce::MemoryBlock bytes;
    const auto source = makeSignal (Signal::loudMix, 2, 4096);

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, 16, {}, 0));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, 4096));

    auto& codecWriter = dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer);
    // A full block is encoded during the write itself, so the size is known before anything is
    // flushed.
    EXPECT_GT (codecWriter.getEncodedSize(), 0);

    const auto encodedSize = codecWriter.getEncodedSize();

    ASSERT_TRUE (writer->flush());
    // A second flush reports success but must not write again, and the stream is finished, so
    // further audio is refused. The destructor has nothing left to add either, which the size
    // check below confirms.
    EXPECT_TRUE (writer->flush());
    EXPECT_FALSE (writer->writeFromAudioSampleBuffer (source, 0, 4096));
    writer.reset();

    // One header of one block, then the data, once.
    EXPECT_EQ ((juce::int64) bytes.getSize(), 15 + encodedSize);

    const auto reader = openReader (bytes);
    expectSameSamples (readAll (*reader, 0, 4096), source, 0, 4096, "flushed");
}

TEST (OrvoLosslessAudioFormat, UncompressedWritersWriteLegacyFiles)
{
    const auto source = makeSignal (Signal::loudMix, 2, 3000);

    const auto uncompressed = [] (OrvoLosslessAudioFormatWriter& w)
    {
        auto options = pemra::Encoder::Options();
        options.useCompression = false;
        w.setEncoderOptions (options);
    };

    // Three writes of 1000 frames must follow each other without gaps or padding, as a legacy file
    // has no blocks: one version byte and 3000 frames of 4 bytes make 12001 bytes.
    const auto bytes = writeFile (source, 44100.0, 1000, uncompressed);
    ASSERT_EQ (bytes.getSize(), 1u + 3000u * 4u);
    // In legacy files this first byte also gives the channel count: 0 stands for stereo and 1 for
    // mono.
    EXPECT_EQ (static_cast<const juce::uint8*> (bytes.getData())[0], 0);

    // Raw values are the upper 16 bits of the 32-bit scaled float.
    const auto* raw = static_cast<const juce::uint8*> (bytes.getData()) + 1;
    const auto expectedFirst = (juce::int16) (std::llrint ((double) source.getSample (1, 0) * 2147483647.0) >> 16);
    // Frames are interleaved, so the value two bytes in is the right channel's first sample.
    EXPECT_EQ ((juce::int16) juce::ByteOrder::littleEndianShort (raw + 2), expectedFirst);

    const auto reader = openReader (bytes);
    EXPECT_TRUE (reader->isLegacy());
    EXPECT_EQ (reader->lengthInSamples, 3000);
    EXPECT_EQ (reader->numChannels, 2u);

    const auto decoded = readAll (*reader, 0, 3000);

    // The shift rounds down, and the reader divides by 32768 while the source was scaled by 32767.
    // The values therefore differ slightly, and a tolerance of two 16-bit steps is used instead of
    // equality.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; i += 7)
            EXPECT_NEAR (decoded.getSample (c, i), source.getSample (c, i), 2.0f / 32767.0f);

    // A stereo writer given one channel writes a mono legacy file.
    const auto mono = makeSignal (Signal::quietSine, 1, 100);
    OrvoLosslessAudioFormat format;
    juce::MemoryBlock monoBytes;

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (monoBytes, false), 44100.0, 2, 16, {}, 0));
        uncompressed (dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (mono, 0, 100));
    }

    // The channel count comes from the data and not from the two channels the writer was made for:
    // one byte and 100 samples of 2 bytes.
    ASSERT_EQ (monoBytes.getSize(), 201u);
    EXPECT_EQ (static_cast<const juce::uint8*> (monoBytes.getData())[0], 1);
}

TEST (OrvoLosslessAudioFormat, BuffersInATemporaryFileBesideTheTarget)
{
    // A folder used by this test alone makes the file counts below exact.
    const auto folder = juce::File::createTempFile ("pemra_writer");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Map.ch1");
    const auto source = makeSignal (Signal::loudMix, 2, 10000);

    {
        OrvoLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (target), 48000.0, 2, 16, {}, 0));
        auto& codecWriter = dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer);

        // 10000 stereo floats are 80000 bytes, which stay in memory.
        codecWriter.reserveTemporarySpace (10000, 2);
        EXPECT_FALSE (codecWriter.isBufferingInFile());

        // About 5 GiB of float data goes to a temporary file.
        codecWriter.reserveTemporarySpace ((juce::int64) 1 << 28, 5);
        EXPECT_TRUE (codecWriter.isBufferingInFile());
        // The two files are the target, which the output stream has already created, and the
        // temporary file beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, 10000));
        ASSERT_TRUE (writer->flush());

        // The temporary file is gone once the data is in the target.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    }

    OrvoLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (target), true));
    ASSERT_EQ (reader->lengthInSamples, 3 * blockSize);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    expectSameSamples (readAll (*reader, 0, 3 * blockSize), source, 0, 3 * blockSize, "temporary file");

    // The reader holds the target open, so it is destroyed before the folder is deleted.
    reader.reset();
    folder.deleteRecursively();
}

TEST (OrvoLosslessAudioFormat, AFlushThatTheDiskCutsShortFails)
{
    struct Case
    {
        const char* what;
        int numSamples;
        bool bufferInFile;
    };

    // The small file fits the stream's buffer: its one write to the disk is cut short and no
    // error is set. The large one's later writes fail outright.
    const Case cases[] =
    {
        { "small file, the only write cut short", 6000, false },
        { "large file, later writes refused", 200000, false },
        { "large file buffered in a temporary file", 200000, true },
    };

    // The audio of all cases encodes to more than this, so none of the flushes can complete.
    constexpr rlim_t diskSpace = 4096;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto folder = juce::File::createTempFile ("pemra_full_disk");
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile ("Map.ch1");
        // Noise at full scale is stored raw, so the size is predictable: the first block alone
        // needs more than 8192 bytes.
        const auto source = makeSignal (Signal::fullScaleNoise, 1, c.numSamples);

        {
            OrvoLosslessAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (target), 44100.0, 1, 16, {}, 0));
            auto& codecWriter = dynamic_cast<OrvoLosslessAudioFormatWriter&> (*writer);

            if (c.bufferInFile)
                codecWriter.setBufferToTemporaryFile (true);

            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, c.numSamples));
            // Checks the premise of the test. If the data fitted into the allowed space, a
            // successful flush would be correct.
            ASSERT_GT (codecWriter.getEncodedSize(), (juce::int64) diskSpace);

            // The limit starts after the audio has been taken in, so the write before it,
            // including the one to the temporary file, is not affected. As this object is declared
            // after the writer, it is also destroyed before the writer.
            const orvo::testing::ScopedFullDisk fullDisk (diskSpace);
            // Both ways of failing must come out as false: an error reported by the stream, and a
            // short write that sets no error.
            EXPECT_FALSE (writer->flush());
        }

        folder.deleteRecursively();
    }
}

TEST (OrvoLosslessAudioFormat, WritesWhoseBlocksWouldStartPastTheOffsetLimitAreRefusedWhole)
{
    // A writer whose block stream already holds nearly as much as 32-bit offsets can address.
    struct WriterNearTheLimit  : public OrvoLosslessAudioFormatWriter
    {
        WriterNearTheLimit (juce::OutputStream* out, juce::uint32* table, juce::int64 alreadyCollected)
            : OrvoLosslessAudioFormatWriter (2, out, 44100.0, 2, table), collected (alreadyCollected) {}

        juce::int64 getBlockStreamSize() const noexcept override
        {
            // Adding a pretended amount to the real size brings the limit into play without
            // producing gigabytes of data. The override works because the writer asks for its
            // stream size through this virtual method.
            return OrvoLosslessAudioFormatWriter::getBlockStreamSize() + collected;
        }

        juce::int64 collected;
    };

    constexpr auto limit = OrvoLosslessAudioFormatWriter::maxBlockOffset;
    // The most that one block of both channels can take. The second block of a write starts at
    // most this far after the first.
    constexpr juce::int64 largestStereoBlock = 2 * pemra::Encoder::maxBlockBytes;

    // What counts is where a block starts, not where it ends. With room for one largest stereo
    // block below the limit, the second block starts at the limit at the latest and is accepted;
    // one byte less room and the same write is refused.
    const struct { juce::int64 collected; int numSamples; bool accepted; } cases[] =
    {
        { limit,                          blockSize,         true },    // the block starts right at the limit
        { limit,                          blockSize + 1,     false },   // the second one would start past it
        { limit + 1,                      1,                 false },
        { limit - largestStereoBlock,     2 * blockSize,     true },
        { limit - largestStereoBlock + 1, 2 * blockSize,     false },
    };

    const auto source = makeSignal (Signal::fullScaleNoise, 2, 2 * blockSize + 1);
    // The writers work with this table through a bare pointer, so it is declared outside the loop
    // and outlives them all. They use it one after the other.
    std::vector<juce::uint32> table ((size_t) pemra::Encoder::maxNumBlocks);

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        WriterNearTheLimit writer (new juce::MemoryOutputStream (bytes, false), table.data(), c.collected);

        EXPECT_EQ (writer.writeFromAudioSampleBuffer (source, 0, c.numSamples), c.accepted) << c.collected << " + " << c.numSamples;
        // The message is tied to the refusal: an accepted write must not leave it behind.
        EXPECT_EQ (writer.getLastError().contains ("4 GiB"), ! c.accepted);

        if (! c.accepted)
        {
            EXPECT_EQ (writer.getEncodedSize(), 0) << "a refused write takes nothing";
        }
    }
}

//==============================================================================
TEST (OrvoLosslessAudioFormatReader, ReadsFromAnySample)
{
    const auto source = makeSignal (Signal::loudMix, 2, 5 * blockSize);
    const auto reader = openReader (writeFile (source));

    // One reader serves all cases, so a read must not depend on what the last one left behind;
    // several starts jump backwards. Start 4095 with length 2 takes one sample from each side of a
    // block boundary, and 5 * blockSize - 1 is the very last sample.
    const struct { juce::int64 start; int length; } cases[] =
    {
        { 0, 100 }, { 1000, 5000 }, { 4095, 2 }, { 4096, 4096 }, { 5000, 10000 },
        { 5 * blockSize - 1, 1 }, { 3, 3 }, { 12345, 7000 }, { 0, 5 * blockSize },
    };

    for (const auto& c : cases)
        expectSameSamples (readAll (*reader, c.start, c.length), source, (int) c.start, c.length,
                           "from " + std::to_string (c.start));
}

TEST (OrvoLosslessAudioFormatReader, ContinuingAtTheBlockBoundaryDoesNotSeek)
{
    const auto bytes = writeFile (makeSignal (Signal::loudMix, 1, 3 * blockSize));
    // The reader owns the stream, and this pointer is kept just to look at the counter. The stream
    // reads from bytes without copying, so bytes has to stay alive as long as the reader.
    auto* stream = new CountingInputStream (bytes, false);
    OrvoLosslessAudioFormatReader reader (stream);

    float buffer[blockSize];
    float* channels[] = { buffer, nullptr };

    reader.read (channels, 1, 0, blockSize);
    // Opening the file and the first read may seek as well, so the count is taken here and later
    // reads are judged by the difference.
    const auto seeksAfterFirst = stream->numSeeks;

    reader.read (channels, 1, blockSize, blockSize);
    EXPECT_EQ (stream->numSeeks, seeksAfterFirst);

    // Sample 1000 lies in the first block, behind the current position, so going back costs
    // exactly one seek.
    reader.read (channels, 1, 1000, 10);
    EXPECT_EQ (stream->numSeeks, seeksAfterFirst + 1);
}

TEST (OrvoLosslessAudioFormatReader, FillsFromTheDestinationOffset)
{
    const auto source = makeSignal (Signal::loudMix, 2, blockSize);
    const auto reader = openReader (writeFile (source));

    juce::AudioBuffer<float> destination (2, 110);
    // The marker 0.5 shows which samples the reader touched: the first ten must keep it, and the
    // 100 after them must be replaced.
    juce::FloatVectorOperations::fill (destination.getWritePointer (0), 0.5f, 110);
    juce::FloatVectorOperations::fill (destination.getWritePointer (1), 0.5f, 110);

    ASSERT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (destination.getArrayOfWritePointers()), 2, 10, 0, 100));

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (destination.getSample (c, i), 0.5f);

        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (toInt16 (destination.getSample (c, 10 + i)), toInt16 (source.getSample (c, i)));
    }
}

TEST (OrvoLosslessAudioFormatReader, StereoFilesDecodeIntoOneDestinationChannel)
{
    const auto source = makeSignal (Signal::loudMix, 2, 2 * blockSize);
    const auto reader = openReader (writeFile (source));

    std::vector<float> left (2 * blockSize);
    float* channels[] = { left.data(), nullptr };
    // Samples 100 to 5099 cross the boundary at 4096. In the file the right channel's first block
    // lies between the two left blocks, so the reader must step over it even though nobody asked
    // for that channel.
    ASSERT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (channels), 1, 0, 100, 5000));

    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (toInt16 (left[(size_t) i]), toInt16 (source.getSample (0, 100 + i))) << i;
}

TEST (OrvoLosslessAudioFormatReader, ReadsPastTheEndAsSilence)
{
    const auto reader = openReader (writeFile (makeSignal (Signal::loudMix, 1, blockSize)));

    // The starts are 10 samples before the end, at the end and far beyond it.
    for (juce::int64 start : { (juce::int64) blockSize - 10, (juce::int64) blockSize, (juce::int64) 10 * blockSize })
    {
        std::vector<float> samples (100, 0.25f);
        float* channels[] = { samples.data(), nullptr };
        // Reading past the end is no error: the call returns true and fills the rest with zeros.
        ASSERT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (channels), 1, 0, start, 100));

        // Index of the first sample past the end: 4096 - 4086 = 10 in the first case. In the
        // others the difference is 0 or negative, and the whole range must be silent.
        for (int i = juce::jmax (0, (int) (blockSize - start)); i < 100; ++i)
            EXPECT_EQ (samples[(size_t) i], 0.0f) << start << " " << i;
    }
}

TEST (OrvoLosslessAudioFormatReader, DecodesTo16BitValuesOnRequest)
{
    const auto source = makeSignal (Signal::loudMix, 2, blockSize);
    const auto reader = openReader (writeFile (source));

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    reader->setOutputDataFormat (juce::AudioDataConverters::int16LE);
    // Callers look at this flag to learn what the destination pointers hold, so it must change
    // together with the output format.
    EXPECT_FALSE (reader->usesFloatingPointData);

    std::vector<juce::int16> left (1000), right (1000);
    juce::int16* channels[] = { left.data(), right.data() };
    // The pointers refer to 16-bit arrays of 1000 elements. In this format the reader must write
    // two bytes per sample, as floats would run past the end of both arrays.
    ASSERT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (channels), 2, 0, 2000, 1000));

    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (left[(size_t) i], toInt16 (source.getSample (0, 2000 + i))) << i;
        ASSERT_EQ (right[(size_t) i], toInt16 (source.getSample (1, 2000 + i))) << i;
    }

    reader->setOutputDataFormat (juce::AudioDataConverters::float32LE);
    EXPECT_TRUE (reader->usesFloatingPointData);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST (OrvoLosslessAudioFormatReader, ReadsIntoSampleBuffersFromAnOffset)
{
    const auto source = makeSignal (Signal::quietSine, 2, 2 * blockSize);

    // Both kinds of file must give the same audio. The difference is whether the buffer also
    // receives normalisation information that has to be applied on reading.
    for (bool normalise : { false, true })
    {
        const auto reader = openReader (writeFile (source, 44100.0, -1, [normalise] (OrvoLosslessAudioFormatWriter& w)
        {
            w.setNormalisationEnabled (normalise);
        }));

        pemra::PemraSampleBuffer buffer (false, 2, 3000);

        // 100 samples before the file's start are silent, then the file from its first sample.
        ASSERT_TRUE (reader->getCore().readIntoSampleBuffer (buffer, 2, 500, -100, 2500));
        EXPECT_EQ (buffer.hasNormalisation(), normalise);

        // Voices read 16-bit data through the normalisation map.
        juce::AudioBuffer<float> decoded (2, 3000);
        buffer.copyToFloat (decoded.getArrayOfWritePointers(), 2, 0, 3000);

        for (int c = 0; c < 2; ++c)
        {
            // Samples 0 to 499 lie before the destination offset, and 500 to 599 stand for the 100
            // samples before the start of the file.
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ (toInt16 (decoded.getSample (c, i)), 0) << i;

            // Destination 600 holds file sample 0, from the offset 500 plus the 100 silent
            // samples, and 500 + 2500 ends exactly at 3000.
            for (int i = 600; i < 3000; ++i)
                ASSERT_EQ (toInt16 (decoded.getSample (c, i)), toInt16 (source.getSample (c, i - 600))) << normalise << " " << i;
        }
    }
}

TEST (OrvoLosslessAudioFormatReader, NormalisedFilesReadFromAnySampleInBothFormats)
{
    const auto source = makeSignal (Signal::quietSine, 2, 6 * blockSize);
    const auto bytes = writeFile (source, 44100.0, -1, [] (OrvoLosslessAudioFormatWriter& w) { w.setNormalisationEnabled (true); });

    // The starts 1500, 5000 and 4095 fall inside a stretch of 1024 samples, so the amounts have to
    // be matched to the right part of the output. The second case ends at 25000, which is 424
    // samples past the end of the file, and these must be silent.
    const struct { juce::int64 start; int length; } cases[] = { { 1500, 3000 }, { 5000, 20000 }, { 4095, 1030 }, { 0, 6 * blockSize } };

    for (const auto& c : cases)
    {
        const auto what = "from " + std::to_string (c.start);
        const auto reader = openReader (bytes);
        expectSameSamples (readAll (*reader, c.start, c.length), source, (int) c.start, c.length, what + " as floats");

        // The same range is read again as 16-bit data, where the scaling is undone later by
        // copyToFloat instead of by the reader.
        pemra::PemraSampleBuffer buffer (false, 2, c.length);
        ASSERT_TRUE (reader->getCore().readIntoSampleBuffer (buffer, 2, 0, c.start, c.length));

        juce::AudioBuffer<float> decoded (2, c.length);
        buffer.copyToFloat (decoded.getArrayOfWritePointers(), 2, 0, c.length);
        expectSameSamples (decoded, source, (int) c.start, c.length, what + " as 16-bit values");
    }
}

//==============================================================================
TEST (OrvoLosslessAudioFormatReader, ReadsLegacyRawFiles)
{
    // One byte is the version, so 4096 bytes of data give 1024 stereo or 2048 mono frames. In the
    // last case a single data byte is left, which is no whole sample and gives no frame.
    const struct { juce::uint8 version; int channels; int fileSize; int frames; } cases[] =
    {
        { 0, 2, 4097, 1024 },
        { 1, 1, 4097, 2048 },
        { 1, 1, 2,    0 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) c.version);

        // Samples take two bytes, so the shortest case writes three bytes in total; cutting the
        // block to fileSize below leaves the lone half sample.
        for (int i = 1; i < c.fileSize; i += 2)
            out.writeShort ((short) ((i * 37) % 65536 - 32768));

        const auto bytes = out.getMemoryBlock();
        const auto reader = openReader (juce::MemoryBlock (bytes.getData(), (size_t) c.fileSize));

        EXPECT_TRUE (reader->isLegacy());
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        ASSERT_EQ (reader->lengthInSamples, c.frames) << (int) c.version;

        // More than the 1024 stereo frames but fewer than the 2048 mono ones, so the stereo case
        // also checks the silence after the end.
        const int numToRead = 2000;
        juce::AudioBuffer<float> decoded (c.channels, numToRead);
        juce::FloatVectorOperations::fill (decoded.getWritePointer (0), 0.5f, numToRead);
        float* channels[] = { decoded.getWritePointer (0), c.channels > 1 ? decoded.getWritePointer (1) : nullptr };
        ASSERT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (channels), c.channels, 0, 0, numToRead));

        const auto* raw = static_cast<const juce::uint8*> (bytes.getData()) + 1;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            for (int i = 0; i < numToRead; ++i)
            {
                // Legacy samples are scaled by 32768, unlike compressed ones with 32767, so -32768
                // becomes exactly -1. Division by a power of two is exact here, which allows a
                // comparison for equality.
                const auto expected = i < c.frames
                    ? (float) (juce::int16) juce::ByteOrder::littleEndianShort (raw + 2 * (i * c.channels + ch)) / 32768.0f
                    : 0.0f;

                ASSERT_EQ (decoded.getSample (ch, i), expected) << "channel " << ch << " frame " << i;
            }
        }
    }
}

TEST (OrvoLosslessAudioFormatReader, DamagedFilesReadAsSilence)
{
    const auto source = makeSignal (Signal::loudMix, 2, 3 * blockSize);
    const auto good = writeFile (source);
    const auto* b = static_cast<const juce::uint8*> (good.getData());
    const auto headerSize = 11 + 4 * 3;

    std::vector<juce::MemoryBlock> damaged;

    // Truncated inside the header and inside the offset table.
    damaged.emplace_back (b, 9);
    damaged.emplace_back (b, 17);

    // A broken check word.
    {
        juce::MemoryBlock copy (good);
        // Byte 4 is the last byte of the check word, which follows the version byte.
        static_cast<juce::uint8*> (copy.getData())[4] ^= 0x55;
        damaged.push_back (copy);
    }

    // The format refuses these (no header to go by); a reader made for one anyway, as the
    // memory-mapped readers make theirs, reads silence.
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        EXPECT_EQ (openReader (damaged[i]), nullptr) << i;

        const auto reader = std::make_unique<OrvoLosslessAudioFormatReader> (new juce::MemoryInputStream (damaged[i], true));
        // Without a usable header the file counts as empty, so any range lies past its end and the
        // read below succeeds with silence.
        EXPECT_EQ (reader->lengthInSamples, 0) << i;

        juce::AudioBuffer<float> destination (2, 5000);
        destination.clear();
        EXPECT_TRUE (reader->read (&destination, 0, 5000, 0, true, true)) << i;
        EXPECT_EQ (destination.getMagnitude (0, 5000), 0.0f) << i;
    }

    // An offset past the end of the data ends the file before that block.
    {
        juce::MemoryBlock copy (good);
        // This is the highest byte of the third offset, as offsets are little-endian. It moves
        // that block to at least 0x7F000000, far beyond the data.
        static_cast<juce::uint8*> (copy.getData())[11 + 8 + 3] = 0x7F;
        const auto reader = openReader (copy);
        ASSERT_EQ (reader->lengthInSamples, 2 * blockSize);

        juce::AudioBuffer<float> destination (2, 3 * blockSize);
        juce::FloatVectorOperations::fill (destination.getWritePointer (0), 0.5f, 3 * blockSize);
        juce::FloatVectorOperations::fill (destination.getWritePointer (1), 0.5f, 3 * blockSize);
        // The shortened file is treated like any other that ends early: reading beyond the two
        // remaining blocks returns true and overwrites the 0.5 with zeros.
        EXPECT_TRUE (reader->readSamples (reinterpret_cast<int* const*> (destination.getArrayOfWritePointers()), 2, 0, 0, 3 * blockSize));
        expectSameSamples (destination, source, 0, 2 * blockSize, "blocks before the bad offset");
        EXPECT_EQ (destination.getMagnitude (2 * blockSize, blockSize), 0.0f);
    }

    // Data cut in the middle of the second block pair: the first pair still decodes, what
    // is missing reads as silence, and the read reports the damage.
    const auto cut = (size_t) headerSize + juce::ByteOrder::littleEndianInt (b + 11 + 4) + 100;
    const auto reader = openReader (juce::MemoryBlock (b, cut));
    // The second block still starts within the data and so counts toward the length. The third
    // would start after the cut and is dropped.
    ASSERT_EQ (reader->lengthInSamples, 2 * blockSize);

    juce::AudioBuffer<float> destination (2, 2 * blockSize);
    juce::FloatVectorOperations::fill (destination.getWritePointer (0), 0.5f, 2 * blockSize);
    juce::FloatVectorOperations::fill (destination.getWritePointer (1), 0.5f, 2 * blockSize);
    EXPECT_FALSE (reader->read (&destination, 0, 2 * blockSize, 0, true, true));
    expectSameSamples (destination, source, 0, blockSize, "intact first blocks");

    // A half-decoded block may hold some real samples, so no exact values are asked for, just that
    // the old content of the destination is gone.
    for (int c = 0; c < 2; ++c)
        for (int i = blockSize; i < 2 * blockSize; ++i)
            ASSERT_NE (destination.getSample (c, i), 0.5f) << "stale sample " << i;

    // Random bytes after a valid header decode to something without reading past the data.
    juce::MemoryBlock noise (good);
    juce::Random random (7);

    // The header and offset table stay intact, so the file opens normally and the block decoder
    // itself has to cope with the random bytes.
    for (size_t i = (size_t) headerSize; i < noise.getSize(); ++i)
        static_cast<juce::uint8*> (noise.getData())[i] = (juce::uint8) random.nextInt (256);

    const auto noisy = openReader (noise);
    juce::AudioBuffer<float> anything (2, 3 * blockSize);
    EXPECT_FALSE (noisy->read (&anything, 0, 3 * blockSize, 0, true, true));
}

// Format managers offer every stream to each format in turn: only a stream that starts with a
// codec header may get a codec reader, or any unreadable file would play as noise.
TEST (OrvoLosslessAudioFormat, OnlyStreamsWithACodecHeaderGetAReader)
{
    const auto good = writeFile (makeSignal (Signal::loudMix, 2, 2 * blockSize));
    const auto* b = static_cast<const juce::uint8*> (good.getData());

    // Builds a header field by field: version 3, check word, codec byte, flags and block count,
    // then offsets that are all 0, then filler in place of block data.
    const auto header = [] (juce::uint32 checkWord, juce::uint8 flags, int numBlocks, int numDataBytes)
    {
        juce::MemoryOutputStream out;
        out.writeByte (3);
        out.writeInt ((int) checkWord);
        out.writeByte (0);
        out.writeByte ((char) flags);
        out.writeInt (numBlocks);

        for (int i = 0; i < numBlocks; ++i)
            out.writeInt (0);

        for (int i = 0; i < numDataBytes; ++i)
            out.writeByte ((char) 0x55);

        return out.getMemoryBlock();
    };

    const auto text = [] (const char* t) { return juce::MemoryBlock (t, strlen (t)); };
    const juce::uint8 legacyStereo[] = { 0, 1, 2, 3, 4 };

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wav, false), 44100.0, 1, 16, {}, 0));
        const auto signal = makeSignal (Signal::quietSine, 1, 1000);
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    // The two words differ in a single bit, so the check has to look at the exact value.
    constexpr juce::uint32 goodWord = 0x00060302, badWord = 0x00070302;
    constexpr juce::uint8 monoFlags = (1 << 2) | 1, noChannels = 1, threeChannels = (3 << 2) | 1;

    // A length of -1 marks data that must be refused. Cutting the written file after 11 + 8 + 10
    // bytes keeps the header and ten bytes of the first block, so one block still counts; after 17
    // bytes the offset table itself is incomplete. The legacy entry has one version byte and four
    // data bytes, which is one stereo frame.
    const struct { const char* what; juce::MemoryBlock bytes; int numChannels; juce::int64 length; } cases[] =
    {
        { "written file",             good,                                   2, 2 * blockSize },
        { "header without blocks",    header (goodWord, monoFlags, 0, 0),     1, 0 },
        { "blocks cut off",           juce::MemoryBlock (b, 11 + 8 + 10),     2, blockSize },
        { "legacy version byte only", text ("\x01"),                          1, 0 },
        { "legacy stereo",            juce::MemoryBlock (legacyStereo, 5),    2, 1 },
        { "empty",                    juce::MemoryBlock(),                    0, -1 },
        { "text",                     text ("Hello, this is no audio file"),  0, -1 },
        { "WAV",                      wav,                                    0, -1 },
        { "bad check word",           header (badWord, monoFlags, 0, 100),    0, -1 },
        { "zero check word",          header (0, monoFlags, 0, 100),          0, -1 },
        { "cut in the offset table",  juce::MemoryBlock (b, 11 + 6),          0, -1 },
        { "no channels",              header (goodWord, noChannels, 1, 100),  0, -1 },
        { "three channels",           header (goodWord, threeChannels, 1, 100), 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto refused = c.length < 0;

        // Given the stream to keep, the format leaves it where it was.
        {
            OrvoLosslessAudioFormat format;
            juce::MemoryInputStream in (c.bytes, false);
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (&in, false));
            EXPECT_EQ (reader == nullptr, refused);

            if (reader != nullptr)
            {
                EXPECT_EQ ((int) reader->numChannels, c.numChannels);
                EXPECT_EQ (reader->lengthInSamples, c.length);
                // The reader deletes its input when it is destroyed. This stream lives on the
                // stack, so it has to be detached first.
                reader->input = nullptr;
            }
            else
            {
                // After a refusal the next format is offered the same stream and must find it at
                // its start, even though the header bytes have been read.
                EXPECT_EQ (in.getPosition(), 0);
            }
        }

        // Through a manager that knows the basic formats too, as the sample pools have it.
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        manager.registerFormat (new OrvoLosslessAudioFormat(), false);

        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (c.bytes.getData(), c.bytes.getSize(), false)));
        // The WAV data is the one entry that the codec refuses and the manager still opens,
        // through a basic format. Everything else that is refused must end up without any reader.
        EXPECT_EQ (reader == nullptr, refused && juce::String (c.what) != "WAV");
    }
}

TEST (OrvoLosslessAudioFormatReader, OnlyReadsThatMeetDamagedDataReportFailure)
{
    const auto source = makeSignal (Signal::loudMix, 1, 3 * blockSize);
    juce::MemoryBlock bytes (writeFile (source));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    const auto headerSize = 11 + 4 * 3;

    // The count of the second block's first cycle claims far more samples than a block holds.
    const auto firstCycle = (size_t) headerSize + juce::ByteOrder::littleEndianInt (b + 11 + 4) + 8;
    // The count follows the cycle's first byte as two bytes, so it now reads 65535, while a block
    // holds 4096 samples.
    b[firstCycle + 1] = 0xff;
    b[firstCycle + 2] = 0xff;

    const auto reader = openReader (bytes);

    // The second block covers samples 4096 to 8191. A read of 4096 samples from 100 ends at 4195
    // and so meets the damage, while the first and third blocks can still be read on their own.
    const struct { juce::int64 start; int numSamples; bool intact; } reads[] =
    {
        { 0,             blockSize,     true },
        { 0,             3 * blockSize, false },
        { 100,           blockSize,     false },
        { 0,             blockSize,     true },     // the reader recovers for intact blocks
        { 2 * blockSize, blockSize,     true },
    };

    for (const auto& r : reads)
    {
        juce::AudioBuffer<float> destination (1, r.numSamples);
        // The result describes this one read. A failure must not stick to the reader, or the
        // intact blocks after it would be reported as damaged too.
        EXPECT_EQ (reader->read (&destination, 0, r.numSamples, r.start, true, false), r.intact) << r.start << " + " << r.numSamples;

        if (r.intact)
            expectSameSamples (destination, source, (int) r.start, r.numSamples, "intact read");
    }
}

TEST (PemraReaderCore, ReadsTheHeaderOfAFileAndDecodesOnceGivenAStream)
{
    const auto source = makeSignal (Signal::loudMix, 1, 2 * blockSize);
    const auto bytes = writeFile (source);
    const auto file = juce::File::createTempFile (".pemra");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    pemra::PemraReaderCore core (file);
    EXPECT_TRUE (core.header.isValid());
    EXPECT_EQ (core.getLengthInSamples(), 2 * blockSize);
    // Given a file, the core takes in the header and keeps no stream open, so the caller decides
    // where the blocks are read from.
    EXPECT_EQ (core.input, nullptr);

    // Filling with 0.5 shows that the read without a stream writes zeros and does not simply leave
    // the destination alone.
    std::vector<float> samples (100, 0.5f);
    float* channels[] = { samples.data(), nullptr };

    // Without a stream the range is silent.
    ASSERT_TRUE (core.readSamples (channels, 1, 0, 5000, 100));
    EXPECT_EQ (samples[50], 0.0f);

    // A stream that starts at block 0, as a mapped file's does.
    juce::MemoryInputStream blocks (static_cast<const char*> (bytes.getData()) + core.header.getHeaderSize(),
                                    bytes.getSize() - core.header.getHeaderSize(), false);
    // The core borrows this stream: it lives on the stack and must not be deleted by the core.
    core.input = &blocks;
    // The offsets count from the first block, which is position 0 of this stream. Adding the
    // header size, 11 + 4 * 2 = 19 bytes, would make the decoder start 19 bytes too late.
    core.addHeaderSizeToOffsets = false;

    // Sample 5000 is sample 904 of the second block, so the read needs the second entry of the
    // offset table and a skip within the block.
    ASSERT_TRUE (core.readSamples (channels, 1, 0, 5000, 100));

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (toInt16 (samples[(size_t) i]), toInt16 (source.getSample (0, 5000 + i))) << i;

    file.deleteFile();
}
