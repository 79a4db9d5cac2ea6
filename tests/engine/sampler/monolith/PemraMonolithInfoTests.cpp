/*
 * Tests PemraMonolithInfo, which maps the samples of a sample map to ranges in monolith files and
 * creates readers for them, plus the key and velocity range read from a sample. The Monolith
 * fixture writes real codec files and a matching sample map, and the tests load that map and
 * compare what the readers return with the source signals. Tests that only concern index or length
 * arithmetic use a hand-made map and no files. The sample map has to be loaded before entries or
 * readers are asked for, while the id is available from the file names alone.
 */
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/monolith/SampleMappingRange.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"

#include <gtest/gtest.h>

using namespace codec_fixtures;
using orvo::PemraMonolithInfo;

namespace
{

/** A monolith written by the test: samples of the given lengths one after another in each
    channel file, and the sample map that says where they lie.
*/
struct Monolith
{
    Monolith (const juce::String& sampleMapId, std::vector<int> lengths, int numMics, int numFileChannels = 2)
        : folder (juce::File::createTempFile ("monolith"))
    {
        folder.createDirectory();
        sampleMap = juce::ValueTree ("samplemap");

        // The total has to be known first, because a channel file is written in one go with all
        // samples end to end.
        int total = 0;

        for (auto l : lengths)
            total += l;

        for (int mic = 0; mic < numMics; ++mic)
        {
            sources.push_back (makeExactSignal (numFileChannels, total, mic + 1));
            // Follows the monolith naming scheme, in which a slash becomes an underscore and
            // channels count from 1: "Piano/Soft" gives Piano_Soft.ch1 and Piano_Soft.ch2.
            files.add (folder.getChildFile (sampleMapId.replaceCharacter ('/', '_') + ".ch" + juce::String (mic + 1)));
            writeCodecFile (files.getLast(), sources.back(), mic == 0);
        }

        // Samples lie back to back, so an offset is the sum of the lengths before it. Lengths of
        // 3000, 5000 and 10000 give offsets 0, 3000 and 8000 in a file of 18000 samples.
        int offset = 0;

        for (size_t i = 0; i < lengths.size(); ++i)
        {
            juce::ValueTree sample ("sample");
            sample.setProperty (PemraMonolithInfo::monolithOffset, offset, nullptr);
            sample.setProperty (PemraMonolithInfo::monolithLength, lengths[i], nullptr);
            sample.setProperty (PemraMonolithInfo::sampleRateId, 48000.0, nullptr);
            sample.setProperty (PemraMonolithInfo::fileNameId, "sample" + juce::String ((int) i) + ".wav", nullptr);

            // With a single microphone there are no file children, and the name on the sample
            // itself is the one that counts.
            if (numMics > 1)
            {
                for (int mic = 0; mic < numMics; ++mic)
                {
                    juce::ValueTree file ("file");
                    file.setProperty (PemraMonolithInfo::fileNameId, "sample" + juce::String ((int) i) + "_mic" + juce::String (mic) + ".wav", nullptr);
                    sample.appendChild (file, nullptr);
                }
            }

            sampleMap.appendChild (sample, nullptr);
            // Kept beside the map so that tests can find a sample's values in the source signal
            // without relying on the class under test.
            offsets.push_back (offset);
            offset += lengths[i];
        }
    }

    ~Monolith()
    {
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::Array<juce::File> files;
    std::vector<juce::AudioBuffer<float>> sources;
    std::vector<int> offsets;
    juce::ValueTree sampleMap;
};

// Returns the error that loading throws. If nothing is thrown the test is marked as failed but
// goes on with an empty error, since ADD_FAILURE doesn't abort.
orvo::SampleLoadingError loadingErrorOf (PemraMonolithInfo& info, const juce::ValueTree& sampleMap)
{
    try
    {
        info.loadSampleMap (sampleMap);
    }
    catch (const orvo::SampleLoadingError& e)
    {
        return e;
    }

    ADD_FAILURE() << "loading did not fail";
    return {};
}

} // namespace

//==============================================================================
TEST (PemraMonolithInfo, EverySampleReadsItsOwnRangeOfItsChannelFile)
{
    Monolith monolith ("Piano/Soft", { 3000, 5000, 10000 }, 2);
    PemraMonolithInfo::Ptr info (new PemraMonolithInfo (monolith.files));
    info->loadSampleMap (monolith.sampleMap);

    ASSERT_EQ (info->getNumEntries(), 3);
    EXPECT_EQ (info->getNumChannels(), 2);
    EXPECT_EQ (info->getNumMappedReaders(), 2);

    for (int mic = 0; mic < 2; ++mic)
    {
        for (int sample = 0; sample < 3; ++sample)
        {
            // The caller owns the reader. The sample index comes first here, whereas
            // getEntryFileName and getEntryFile take the channel first.
            std::unique_ptr<pemra::PemraSubSectionReader> reader (info->createSampleReader (sample, mic));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, info->getEntryLength (sample));

            // The whole sample and some silence after it, from the middle of the buffer.
            const auto length = (int) reader->lengthInSamples;
            pemra::PemraSampleBuffer buffer (false, 2, length + 200);
            // Writes from buffer position 100 and asks for 100 samples more than the sample has.
            // For all but the last sample the file goes on with the next one there, so the zeros
            // expected at the end prove that the reader stops at its own range.
            ASSERT_TRUE (reader->readIntoSampleBuffer (buffer, 100, length + 100, 0));

            for (int c = 0; c < 2; ++c)
            {
                auto expected = sourceValues (monolith.sources[(size_t) mic], c, monolith.offsets[(size_t) sample], length);
                // The zeros in front stand for the part of the buffer ahead of the write position,
                // which the read has to leave alone.
                expected.insert (expected.begin(), 100, 0);
                expected.resize ((size_t) length + 200, 0);
                EXPECT_EQ (read16BitValues (buffer, c, 0, length + 200), expected) << "mic " << mic << ", sample " << sample << ", channel " << c;
            }
        }
    }

    EXPECT_EQ (info->getEntryFileName (1, 2), "sample2_mic1.wav");
    EXPECT_EQ (info->getEntrySampleRate (1), 48000.0);
    EXPECT_EQ (info->getEntryFile (1, 0), monolith.files[1]);
}

TEST (PemraMonolithInfo, ASampleMapWithoutMicrophonesHasOneChannel)
{
    Monolith monolith ("Organ", { 1000, 2000 }, 1);
    PemraMonolithInfo info (monolith.files);
    info.loadSampleMap (monolith.sampleMap);

    EXPECT_EQ (info.getNumChannels(), 1);
    EXPECT_EQ (info.getEntryFileName (0, 1), "sample1.wav");
    // Channel 1 doesn't exist in this map, and asking for its name gives an empty string instead
    // of an error.
    EXPECT_EQ (info.getEntryFileName (1, 1), "");
    EXPECT_EQ (info.getEntryOffset (1), 1000);
}

TEST (PemraMonolithInfo, SplitMonolithsChooseTheFileOfTheSamplesPart)
{
    // The file index is the channel times the number of parts plus the sample's part, so 3 parts,
    // channel 1 and part 2 give 1 * 3 + 2 = 5. Without a split the part is ignored and the index
    // is the channel.
    const struct { int parts, channel, splitIndex, expected; } cases[] =
    {
        { 3, 1, 2, 5 },
        { 3, 0, 1, 1 },
        { 0, 1, 2, 1 },
        { 2, 2, 0, 4 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty (PemraMonolithInfo::monolithSplitAmount, c.parts, nullptr);

        juce::ValueTree sample ("sample");
        sample.setProperty (PemraMonolithInfo::monolithOffset, 0, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithLength, 10, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithSplitIndex, c.splitIndex, nullptr);
        map.appendChild (sample, nullptr);

        // The index is pure arithmetic, so no files are needed and loading with an empty list
        // succeeds.
        PemraMonolithInfo info ({});
        info.loadSampleMap (map);
        EXPECT_EQ (info.getEntryFileIndex (c.channel, 0), c.expected) << c.parts << " parts, channel " << c.channel;
    }
}

TEST (PemraMonolithInfo, LoadingStopsAtTheFirstBrokenSampleOrFile)
{
    Monolith monolith ("Broken", { 1000, 1000 }, 1);

    // A sample without its offset names its own file.
    {
        // A deep copy, because a ValueTree is a handle to shared data and the intact map is needed
        // again further down.
        auto map = monolith.sampleMap.createCopy();
        map.getChild (1).removeProperty (PemraMonolithInfo::monolithOffset, nullptr);

        PemraMonolithInfo info (monolith.files);
        const auto error = loadingErrorOf (info, map);
        EXPECT_EQ (error.fileName, "sample1.wav");
        EXPECT_EQ (error.errorDescription, "\nhas no monolith metadata (probably an export error)");
        // The sample before the broken one has already been entered and stays.
        EXPECT_EQ (info.getNumEntries(), 1);
    }

    const auto emptyFile = monolith.folder.getChildFile ("Empty.ch1");
    emptyFile.create();

    const auto headerOnly = monolith.folder.getChildFile ("HeaderOnly.ch1");
    {
        juce::FileOutputStream out (headerOnly);
        pemra::FileHeader (false, 0, 44100.0, 1, 16, true, 0).write (out);
    }

    const struct { juce::File file; const char* description; } cases[] =
    {
        { emptyFile, "File is corrupt" },
        { monolith.folder.getChildFile ("Missing.ch1"), "File is corrupt" },
        { headerOnly, "Error at memory mapping" },
    };

    for (const auto& c : cases)
    {
        // An intact file comes first, so the failure happens at the second one, after both samples
        // were entered and one reader was made.
        PemraMonolithInfo info ({ monolith.files[0], c.file });
        const auto error = loadingErrorOf (info, monolith.sampleMap);
        EXPECT_EQ (error.fileName, c.file.getFileName());
        EXPECT_EQ (error.errorDescription, c.description);

        // What was made before the failure stays.
        EXPECT_EQ (info.getNumEntries(), 2);
        EXPECT_GE (info.getNumMappedReaders(), 1);
    }
}

TEST (PemraMonolithInfo, ReadersExistOnlyForKnownSamplesAndFiles)
{
    Monolith monolith ("Strings", { 500 }, 1);
    PemraMonolithInfo info (monolith.files);
    info.loadSampleMap (monolith.sampleMap);

    // The monolith has one sample and one file, so index 0 is the only valid value for both the
    // sample and the channel.
    EXPECT_EQ (info.createSampleReader (-1, 0), nullptr);
    EXPECT_EQ (info.createSampleReader (1, 0), nullptr);
    EXPECT_EQ (info.createSampleReader (0, 1), nullptr);
    EXPECT_EQ (info.createPreviewReader (0, 3, 100), nullptr);
    EXPECT_EQ (info.createPreviewReader (-1, 0, 100), nullptr);
}

TEST (PemraMonolithInfo, ASampleWhosePartIsOutsideTheMonolithGetsNoReader)
{
    // Two microphones in one part each: a part index out of range would point into the other
    // microphone's file and play its audio.
    Monolith monolith ("Split", { 300, 300 }, 2);
    monolith.sampleMap.setProperty (PemraMonolithInfo::monolithSplitAmount, 1, nullptr);
    // With one part per channel the file index would be 0 * 1 + 1 = 1 for channel 0, which is the
    // second microphone's file. For the other sample, part -1 on channel 1 would give 1 * 1 - 1 =
    // 0, the first microphone's file.
    monolith.sampleMap.getChild (0).setProperty (PemraMonolithInfo::monolithSplitIndex, 1, nullptr);
    monolith.sampleMap.getChild (1).setProperty (PemraMonolithInfo::monolithSplitIndex, -1, nullptr);

    PemraMonolithInfo info (monolith.files);
    // Loading accepts the bad part indices, and the refusal comes only when a reader is requested.
    info.loadSampleMap (monolith.sampleMap);

    for (int sample : { 0, 1 })
    {
        for (int channel : { 0, 1 })
        {
            EXPECT_EQ (std::unique_ptr<pemra::PemraSubSectionReader> (info.createSampleReader (sample, channel)).get(), nullptr) << sample << " " << channel;
            EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (info.createPreviewReader (sample, channel, 100)).get(), nullptr) << sample << " " << channel;
        }
    }

    // The counter-check: with part 0 the same sample gets its reader, so the null results above
    // come from the index alone. A new info is loaded from the changed map for it.
    monolith.sampleMap.getChild (0).setProperty (PemraMonolithInfo::monolithSplitIndex, 0, nullptr);
    PemraMonolithInfo valid (monolith.files);
    valid.loadSampleMap (monolith.sampleMap);
    EXPECT_NE (std::unique_ptr<pemra::PemraSubSectionReader> (valid.createSampleReader (0, 1)).get(), nullptr);
}

TEST (PemraMonolithInfo, StoredLengthsCountTheirLow32BitsAndNeverGoNegative)
{
    // The length is cut to 32 bits, read as signed and raised to at least 0. So 0x100000010 keeps
    // 0x10, which is 16, while 0xFFFFFFFF becomes -1 and then 0.
    const struct { juce::int64 stored, expected; } cases[] =
    {
        { 1000, 1000 },
        { -5, 0 },
        { 0x100000010LL, 16 },
        { 0xFFFFFFFFLL, 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree map ("samplemap");
        juce::ValueTree sample ("sample");
        sample.setProperty (PemraMonolithInfo::monolithOffset, 0, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithLength, c.stored, nullptr);
        map.appendChild (sample, nullptr);

        PemraMonolithInfo info ({});
        info.loadSampleMap (map);
        EXPECT_EQ (info.getEntryLength (0), c.expected) << c.stored;
    }
}

TEST (PemraMonolithInfo, PreviewReadersReadFloatsAtTheSamplesRateFromTheirOwnFile)
{
    Monolith monolith ("Preview", { 3000, 6000 }, 1);
    PemraMonolithInfo info (monolith.files);
    info.loadSampleMap (monolith.sampleMap);

    // The sample has 6000 samples, so the first limit has no effect and the second shortens the
    // reader to 2000. The read below covers samples 500 to 1499 and fits into both.
    for (juce::int64 maxLength : { (juce::int64) 100000, (juce::int64) 2000 })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (info.createPreviewReader (1, 0, maxLength));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->lengthInSamples, juce::jmin ((juce::int64) 6000, maxLength));

        juce::AudioBuffer<float> buffer (2, 1000);
        reader->read (&buffer, 0, 1000, 500, true, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (toInt16 (buffer.getSample (c, i)), toInt16 (monolith.sources[0].getSample (c, 3500 + i))) << c << " " << i;
    }
}

TEST (PemraMonolithInfo, BelongsToTheSampleMapItsFileNamesEncode)
{
    Monolith monolith ("Piano/Soft", { 100 }, 1);
    PemraMonolithInfo info (monolith.files);

    // No sample map is loaded here, so the id comes from the file name Piano_Soft.ch1, with the
    // underscore turned back into a slash.
    EXPECT_EQ (info.getId().toString(), "Piano/Soft");
    EXPECT_TRUE (info.matchesSampleMap ("Piano/Soft"));
    // Both spellings match because they lead to the same file name. A mere prefix such as "Piano"
    // doesn't.
    EXPECT_TRUE (info.matchesSampleMap ("Piano_Soft"));
    EXPECT_FALSE (info.matchesSampleMap ("Piano/Hard"));
    EXPECT_FALSE (info.matchesSampleMap ("Piano"));

    // Without files there is no name to take an id from.
    EXPECT_TRUE (PemraMonolithInfo ({}).getId().isNull());
}

//==============================================================================
TEST (SampleMappingRange, ReadsKeysVelocitiesAndRootFromTheSample)
{
    juce::ValueTree sample ("sample");
    sample.setProperty ("LoKey", 36, nullptr);
    // Stored as text on purpose of the check below, which expects the number 48 from it.
    sample.setProperty ("HiKey", "48", nullptr);
    sample.setProperty ("LoVel", 1, nullptr);
    sample.setProperty ("HiVel", 127, nullptr);

    const orvo::SampleMappingRange range (sample);
    EXPECT_EQ (range.loKey, 36);
    EXPECT_EQ (range.hiKey, 48);
    EXPECT_EQ (range.loVel, 1);
    EXPECT_EQ (range.hiVel, 127);
    // The sample has no root property, and a missing value reads as 0.
    EXPECT_EQ (range.root, 0);
}
