/*
 * Exercises a sub-section reader that presents part of a larger sample file as if it were a whole
 * one. The tests write temporary codec or legacy files, open them mapped or as streams, lay a
 * sub-section over the reader by raw pointer, and compare the result with values worked out from
 * the source signal. Positions given to a sub-section count from its own start, so position 8000
 * in a range starting at 4000 is sample 12000 of the file. The source reader stays owned by the
 * test and has to outlive the sub-sections laid over it. The concurrency tests share one source
 * reader between threads, while each thread has its own sub-section and buffer.
 */
#include "engine/sampler/codec/PemraSubSectionReader.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace codec_fixtures;
using pemra::PemraMemoryMappedAudioFormatReader;
using pemra::PemraSubSectionReader;

namespace
{

/** A codec file of several blocks, mapped, as the monolith information maps its files. */
struct MappedFile
{
    // The default length is 20603 samples, deliberately not a multiple of 4096, so the file does
    // not end on a round boundary.
    explicit MappedFile (int numChannels, int numSamples = 5 * 4096 + 123, bool normalise = true)
        : source (makeExactSignal (numChannels, numSamples, numChannels))
    {
        // The file has to be complete before the reader below opens and maps it.
        writeCodecFile (temp.getFile(), source, normalise);
        pemra::OrvoLosslessAudioFormat format;
        // The format hands back a base class pointer, so the cast recovers the mapped type and the
        // unique_ptr takes ownership. The format object itself is only needed for this call.
        reader.reset (dynamic_cast<PemraMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (temp.getFile())));
        reader->mapEntireFile();

        // With 16-bit output, readSamples fills its destination with int16 values even though its
        // signature speaks of int pointers. The tests that call readSamples directly depend on
        // this.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        reader->setOutputDataFormat (pemra::OutputDataFormat::int16LE);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    // Declared before the reader on purpose: members are destroyed in reverse order, so the
    // mapping is released before the temporary file is deleted.
    juce::TemporaryFile temp { ".ch1" };
    juce::AudioBuffer<float> source;
    std::unique_ptr<PemraMemoryMappedAudioFormatReader> reader;
};

// Opens the same file through ordinary stream input, so a test can compare that route with the
// mapped one. The reader takes over the stream allocated here.
std::unique_ptr<pemra::OrvoLosslessAudioFormatReader> openStreamReader (const juce::File& file)
{
    return std::make_unique<pemra::OrvoLosslessAudioFormatReader> (new juce::FileInputStream (file));
}

} // namespace

//==============================================================================
TEST (PemraSubSectionReader, TakesItsRangeClampedToTheSource)
{
    MappedFile file (2);
    const auto sourceLength = file.reader->lengthInSamples;

    // With the fixture's 20603 samples, a start of 20503 leaves 100 of the 500 asked for, and a
    // start of 20613 lies past the end and leaves none. A negative length also counts as empty.
    const struct { juce::int64 start, length, expected; } cases[] =
    {
        { 1000, 500, 500 },
        { sourceLength - 100, 500, 100 },
        { sourceLength + 10, 500, 0 },
        { 0, -5, 0 },
    };

    for (const auto& c : cases)
    {
        PemraSubSectionReader sub (file.reader.get(), c.start, c.length);
        EXPECT_EQ (sub.lengthInSamples, c.expected) << c.start << " " << c.length;
        EXPECT_EQ (sub.sampleRate, file.reader->sampleRate);
        EXPECT_EQ (sub.numChannels, 2u);
        EXPECT_EQ (sub.getFormatName(), "PEMRA");
    }
}

TEST (PemraSubSectionReader, ReadsPastTheRangeAreSilentInEveryChannel)
{
    MappedFile file (2);
    PemraSubSectionReader sub (file.reader.get(), 7000, 100);

    // The value 11 marks places the read must not touch, which tells them apart from places it
    // fills with silence.
    std::vector<juce::int16> left (200, 11), right (200, 11);
    juce::int16* channels[] = { left.data(), right.data() };
    // Asks for 150 samples from a range of 100, written from index 20 of each channel. The cast is
    // needed because the JUCE interface takes int pointers while the data is int16.
    ASSERT_TRUE (sub.readSamples (reinterpret_cast<int* const*> (channels), 2, 20, 0, 150));

    for (int c = 0; c < 2; ++c)
    {
        const auto& values = c == 0 ? left : right;
        const auto expected = sourceValues (file.source, c, 7000, 100);

        for (int i = 0; i < 200; ++i)
        {
            // Indices 0 to 19 keep the marker, 20 to 119 hold the range, 120 to 169 are the 50
            // silent samples past its end, and from 170 on the marker must remain.
            const int wanted = i < 20 ? 11 : (i < 120 ? expected[(size_t) (i - 20)] : (i < 170 ? 0 : 11));
            ASSERT_EQ (values[(size_t) i], wanted) << "channel " << c << " at " << i;
        }
    }
}

TEST (PemraSubSectionReader, ReadsNothingOfTheSamplesBeforeItsRange)
{
    MappedFile file (1);
    // The file has real samples before 3000, so a read that merely added the offset would return
    // samples 2960 to 2999 instead of silence.
    PemraSubSectionReader sub (file.reader.get(), 3000, 1000);

    std::vector<juce::int16> values (100, 11);
    juce::int16* channels[] = { values.data() };
    ASSERT_TRUE (sub.readSamples (reinterpret_cast<int* const*> (channels), 1, 0, -40, 100));

    // Of the 100 samples asked for, 40 lie before the range, which leaves the first 60 samples of
    // the range to compare.
    const auto expected = sourceValues (file.source, 0, 3000, 60);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (values[(size_t) i], i < 40 ? 0 : expected[(size_t) (i - 40)]) << i;
}

TEST (PemraSubSectionReader, MaxLevelsWithANegativeStartBeginAtTheRangesFirstSample)
{
    // Floats, so that JUCE scans the levels from the values.
    MappedFile file (1, 4096, false);

    // Replaces the 16-bit output that the fixture has set.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    file.reader->setOutputDataFormat (pemra::OutputDataFormat::float32LE);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    PemraSubSectionReader sub (file.reader.get(), 1000, 200);

    // Positions -50 to -31 lie wholly before the range, so treating them as silence would give
    // levels of zero. The expected behaviour is that the start moves up to 0 and the count stays
    // 20, which makes both calls scan file samples 1000 to 1019.
    juce::Range<float> fromNegative, fromStart;
    sub.readMaxLevels (-50, 20, &fromNegative, 1);
    sub.readMaxLevels (0, 20, &fromStart, 1);

    auto expected = juce::Range<float>::findMinAndMax (file.source.getReadPointer (0, 1000), 20);
    EXPECT_EQ (fromStart, expected);
    EXPECT_EQ (fromNegative, expected);
}

TEST (PemraSubSectionReader, ReadsIntoSampleBuffersFromMappedAndStreamSources)
{
    for (int numChannels : { 1, 2 })
    {
        MappedFile file (numChannels);
        const auto stream = openStreamReader (file.temp.getFile());

        // The casts give both pointers one common type, which the braced list needs for its
        // element type to be deduced.
        for (juce::AudioFormatReader* source : { (juce::AudioFormatReader*) file.reader.get(), (juce::AudioFormatReader*) stream.get() })
        {
            // The range covers file samples 4000 to 12999.
            PemraSubSectionReader sub (source, 4000, 9000);

            // The buffer starts at 30; what lies past the range's end stays silent.
            pemra::PemraSampleBuffer buffer (false, 2, 3000);
            // Position 8000 is file sample 12000, so 1000 real samples remain and the other 1500
            // have to be written as silence.
            ASSERT_TRUE (sub.readIntoSampleBuffer (buffer, 30, 2500, 8000));
            // The buffer is created with two channels, and reading a mono source has to mark it as
            // holding mono data.
            EXPECT_EQ (buffer.isMonoData(), numChannels == 1);

            for (int c = 0; c < numChannels; ++c)
            {
                auto expected = sourceValues (file.source, c, 12000, 1000);
                // Padding the 1000 real values with zeros lets the loop below check the silent
                // tail as well.
                expected.resize (2500, 0);
                const auto values = read16BitValues (buffer, c, 30, 2500);

                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ (values[i], expected[i]) << numChannels << " channels, channel " << c << " at " << i;
            }
        }
    }
}

TEST (PemraSubSectionReader, ReadsIntoSampleBuffersGiveSilenceBeforeTheRange)
{
    // A reversed sound reads its last block from a negative position: what lies before the
    // range is the previous sample of the monolith, never this one's.
    MappedFile codec (2);

    const juce::TemporaryFile legacyTemp (".ch1");
    std::vector<juce::int16> raw;

    // Makes 6000 stereo frames with values from -30000 to 29999. Neighbouring values differ, so a
    // read that is shifted by one sample or swaps the channels shows up.
    for (int i = 0; i < 2 * 6000; ++i)
        raw.push_back ((juce::int16) ((i * 331) % 60000 - 30000));

    writeLegacyFile (legacyTemp.getFile(), 2, raw);

    pemra::OrvoLosslessAudioFormat format;
    std::unique_ptr<PemraMemoryMappedAudioFormatReader> legacy (dynamic_cast<PemraMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (legacyTemp.getFile())));
    ASSERT_TRUE (legacy->mapEntireFile());

    const auto codecStream = openStreamReader (codec.temp.getFile());
    const auto legacyStream = openStreamReader (legacyTemp.getFile());

    // Legacy samples are interleaved, so channel 1 at position 5000 is raw[10001]. Codec values
    // come from the fixture's source signal instead.
    const auto expectedValue = [&] (bool isLegacy, int channel, int position)
    {
        return isLegacy ? (int) raw[(size_t) (position * 2 + channel)] : sourceValues (codec.source, channel, position, 1)[0];
    };

    // Pairs each reader with the kind of file behind it, as expectedValue needs to know which data
    // to look in.
    const struct { juce::AudioFormatReader* source; bool isLegacy; } sources[] =
    {
        { codec.reader.get(), false }, { codecStream.get(), false }, { legacy.get(), true }, { legacyStream.get(), true }
    };

    for (const auto& s : sources)
    {
        PemraSubSectionReader sub (s.source, 5000, 500);
        pemra::PemraSampleBuffer buffer (false, 2, 200);
        // Starts 60 samples before the range, so 60 silent samples are followed by 140 from the
        // range.
        sub.readIntoSampleBuffer (buffer, 0, 200, -60);

        for (int c = 0; c < 2; ++c)
        {
            const auto values = read16BitValues (buffer, c, 0, 200);

            // Index 59 is the last silent one, index 60 is file sample 5000 and index 199 is file
            // sample 5139.
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (values[(size_t) i], i < 60 ? 0 : expectedValue (s.isLegacy, c, 5000 + i - 60))
                    << (s.isLegacy ? "legacy" : "codec") << ", channel " << c << " at " << i;
        }
    }
}

TEST (PemraSubSectionReader, ReadsLegacyMonolithsIntoSampleBuffers)
{
    const juce::TemporaryFile temp (".ch1");
    std::vector<juce::int16> raw;

    for (int i = 0; i < 2 * 3000; ++i)
        raw.push_back ((juce::int16) ((i * 331) % 60000 - 30000));

    writeLegacyFile (temp.getFile(), 2, raw);

    pemra::OrvoLosslessAudioFormat format;
    std::unique_ptr<PemraMemoryMappedAudioFormatReader> mapped (dynamic_cast<PemraMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (temp.getFile())));
    ASSERT_TRUE (mapped->mapEntireFile());
    const auto stream = openStreamReader (temp.getFile());

    for (juce::AudioFormatReader* source : { (juce::AudioFormatReader*) mapped.get(), (juce::AudioFormatReader*) stream.get() })
    {
        PemraSubSectionReader sub (source, 1000, 1500);
        // Makes sure the read below really takes the legacy route through the sub-section.
        ASSERT_TRUE (sub.isLegacy());

        pemra::PemraSampleBuffer buffer (false, 2, 600);
        // Position 1200 is file sample 2200 and the range ends at 2500, so only 300 of the 600
        // samples exist.
        sub.readIntoSampleBuffer (buffer, 0, 600, 1200);

        for (int c = 0; c < 2; ++c)
        {
            // Reads the buffer's memory directly, so the legacy values must be stored there
            // exactly as they are in the file.
            const auto* values = static_cast<const juce::int16*> (buffer.getReadPointer (c));

            for (int i = 0; i < 600; ++i)
            {
                // Index 299 is frame 2499, the last of the range, although the file itself goes on
                // to frame 2999. The zeros therefore show that the range's end counts, not the
                // file's.
                const auto expected = i < 300 ? raw[(size_t) ((2200 + i) * 2 + c)] : 0;
                ASSERT_EQ (values[i], expected) << "channel " << c << " at " << i;
            }
        }
    }
}

//==============================================================================
/** The message thread preloads samples while the loading thread streams others from the
    same monolith file: each read must decode as if it ran alone.
*/
TEST (PemraSubSectionReaderConcurrency, OverlappingReadsOfOneMappedFileGiveTheirOwnSamples)
{
    // Gives 49152 samples, which holds every range below, as the furthest ones end at 42000.
    MappedFile file (2, 12 * 4096);

    // More readers than the reader has decode states, so that some of them wait for one.
    const struct { juce::int64 start; int length; } ranges[] = { { 0, 20000 }, { 21000, 20000 }, { 9000, 15000 },
                                                                 { 30000, 12000 }, { 4000, 6000 }, { 17000, 25000 } };
    // Stops the build if the number of decode states grows to six or more, since the test would
    // then no longer make any reader wait.
    static_assert (std::size (ranges) > PemraMemoryMappedAudioFormatReader::numDecodeStates);
    // Threads only count their mismatches, and the main thread checks the total once they have
    // finished.
    std::atomic<int> mismatches { 0 };
    std::atomic<bool> go { false };

    std::vector<std::thread> threads;

    for (const auto& range : ranges)
    {
        // Each thread gets its own copy of the range and shares the mapped reader, the source
        // signal and the counters by reference.
        threads.emplace_back ([&, range]
        {
            PemraSubSectionReader sub (file.reader.get(), range.start, range.length);
            pemra::PemraSampleBuffer buffer (false, 2, 2000);
            // Seeding from the range's start gives each thread the same sequence of positions on
            // every run.
            juce::Random random (range.start);

            // Holds every thread until all have been created, so that their reads really overlap.
            while (! go.load())
                std::this_thread::yield();

            for (int round = 0; round < 30; ++round)
            {
                // The largest start is the length less 2001, which keeps the whole read inside the
                // range. For the shortest range, of 6000 samples, starts run from 0 to 3999.
                const auto start = random.nextInt (range.length - 2000);
                sub.readIntoSampleBuffer (buffer, 0, 2000, start);

                if (read16BitValues (buffer, 1, 0, 2000) != sourceValues (file.source, 1, range.start + start, 2000))
                    ++mismatches;
            }
        });
    }

    go = true;

    // The threads refer to locals of this test, so they must end before those go out of scope and
    // before the count is read.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (mismatches.load(), 0);
}

TEST (PemraSubSectionReaderConcurrency, OverlappingReadsOfOneStreamReaderGiveTheirOwnSamples)
{
    MappedFile file (1, 8 * 4096);
    const auto stream = openStreamReader (file.temp.getFile());

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;

    // The ranges cover samples 0 to 19999 and 10000 to 29999, so the two threads share the samples
    // from 10000 to 19999.
    for (juce::int64 rangeStart : { 0, 10000 })
    {
        // The start is captured by value because the loop variable is gone once its iteration
        // ends, while the thread may still be running.
        threads.emplace_back ([&, rangeStart]
        {
            // Both sub-sections draw on one file stream with a single read position, so one
            // thread's seek must not come between the other's seek and read.
            PemraSubSectionReader sub (stream.get(), rangeStart, 20000);
            pemra::PemraSampleBuffer buffer (false, 1, 1500);
            juce::Random random (rangeStart);

            for (int round = 0; round < 25; ++round)
            {
                // The largest start, 17999, ends the read at 19499, still inside the range of
                // 20000.
                const auto start = random.nextInt (18000);
                sub.readIntoSampleBuffer (buffer, 0, 1500, start);

                if (read16BitValues (buffer, 0, 0, 1500) != sourceValues (file.source, 0, rangeStart + start, 1500))
                    ++mismatches;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (mismatches.load(), 0);
}

TEST (PemraSubSectionReader, ReadsIntoSampleBuffersWriteOnlyTheSamplesAskedFor)
{
    // A streaming buffer may hold other data after the part being refilled.
    for (bool floatBuffer : { false, true })
    {
        MappedFile file (2);
        PemraSubSectionReader sub (file.reader.get(), 1000, 15000);

        pemra::PemraSampleBuffer buffer (floatBuffer, 2, 6000);

        // Fills the buffer with a known value in its own sample type, so that any write outside
        // the requested part can be seen.
        for (int c = 0; c < 2; ++c)
        {
            if (floatBuffer)
                juce::FloatVectorOperations::fill (buffer.getFloatBuffer().getWritePointer (c), 0.25f, 6000);
            else
                std::fill_n (static_cast<juce::int16*> (buffer.getWritePointer (c, 0)), 6000, (juce::int16) 1234);
        }

        // Writes indices 100 to 799 from position 2000 of the range, which is file sample 3000.
        ASSERT_TRUE (sub.readIntoSampleBuffer (buffer, 100, 700, 2000));

        // Reversing (and other edits) must know that the values are stored scaled up.
        EXPECT_TRUE (floatBuffer || buffer.isNormalised());

        for (int c = 0; c < 2; ++c)
        {
            const auto values = read16BitValues (buffer, c, 0, 6000);
            const auto expected = sourceValues (file.source, c, 3000, 700);
            // The values are read back as 16-bit for both buffer types, so the float marker has to
            // be converted before comparing.
            const auto untouched = floatBuffer ? toInt16 (0.25f) : 1234;

            for (int i = 0; i < 6000; ++i)
            {
                // Index 100 takes the first expected value and index 799 the last, while 99 and
                // 800 must still hold the marker.
                const auto wanted = i >= 100 && i < 800 ? expected[(size_t) (i - 100)] : untouched;
                ASSERT_EQ (values[(size_t) i], wanted) << (floatBuffer ? "float" : "16-bit") << ", channel " << c << " at " << i;
            }
        }
    }
}
