/*
 * Tests that a dictionary trained from sample files becomes C++ source text and that the text
 * gives the same bytes back. Samples are first gathered into a zstd::SampleSet, one block of
 * joined data plus a size for each sample; training turns them into a dictionary, which is printed
 * as a brace-enclosed list of numbers. parseDictionaryCode reverses the printing, so the tests can
 * compare bytes and ask zstd about the result. Tests that need files work in a TemporaryFolder of
 * their own.
 */
#include "engine/foundation/compression/DictionaryTraining.h"
#include "tests/engine/foundation/compression/DictionaryTrainingData.h"

#include <gtest/gtest.h>

#include <zdict.h>

namespace
{
    // Removes its folder in the destructor, so the files also go when a failed ASSERT leaves the
    // test early.
    struct TemporaryFolder
    {
        TemporaryFolder()    { folder.createDirectory(); }
        ~TemporaryFolder()   { folder.deleteRecursively(); }

        // createTempFile only picks an unused name, so the constructor body must still create the
        // directory.
        juce::File folder = juce::File::createTempFile ("training");
    };

    /** The bytes of a dictionary read back from its source text. */
    juce::MemoryBlock parseDictionaryCode (const juce::String& code)
    {
        juce::MemoryOutputStream bytes;
        auto numbers = juce::StringArray::fromTokens (code.fromFirstOccurrenceOf ("{", false, false)
                                                          .upToFirstOccurrenceOf ("}", false, false), ",", "");
        // The cast keeps the low eight bits, so 255 comes back as the byte 0xff whether char is
        // signed or not.
        for (const auto& n : numbers)
            bytes.writeByte (static_cast<char> (n.trim().getIntValue()));

        return bytes.getMemoryBlock();
    }
}

TEST (DictionaryCode, PrintsSixtyOneNumbersOnTheFirstLineAndSixtyOnEachFurther)
{
    // 121 bytes fill both line lengths exactly: 61 + 60. Byte i holds 2 * i, so the largest value
    // is 240 and none wraps.
    juce::MemoryBlock dictionary (121);

    for (size_t i = 0; i < dictionary.getSize(); ++i)
        dictionary[i] = static_cast<char> (i * 2);

    const auto code = zstd::writeDictionaryAsCode (dictionary.getData(), dictionary.getSize());
    ASSERT_TRUE (code.endsWith ("\n"));

    // Without trimEnd the final newline would count as a further, empty line.
    const auto lines = juce::StringArray::fromLines (code.trimEnd());
    ASSERT_EQ (lines.size(), 3);

    EXPECT_TRUE (lines[0].startsWith ("static const unsigned char dictionary[] = { 0, 2, 4, "));
    // The line ends in ", ", which leaves a blank token after the last comma; the - 1 removes it
    // from the count.
    EXPECT_EQ (juce::StringArray::fromTokens (lines[0].fromFirstOccurrenceOf ("{ ", false, false), ",", "").size() - 1, 61);
    EXPECT_TRUE (lines[0].endsWith ("120, "));

    // Indices 61 to 120, thus the values 122 to 240. The last number has no comma after it, so
    // nothing is subtracted here.
    EXPECT_EQ (juce::StringArray::fromTokens (lines[1], ",", "").size(), 60);
    EXPECT_TRUE (lines[1].endsWith ("240")) << lines[1];
    EXPECT_EQ (lines[2], " };");

    EXPECT_EQ (parseDictionaryCode (code), dictionary);
}

TEST (SampleSet, StopsAtTwoHundredSamplesOrAfterTheSampleThatCrossesItsByteLimit)
{
    TemporaryFolder temp;

    juce::Array<juce::File> smallFiles, largeFiles;

    for (int i = 0; i < 250; ++i)
    {
        smallFiles.add (temp.folder.getChildFile ("small" + juce::String (i)));
        smallFiles.getLast().replaceWithText ("0123456789");
    }

    const juce::MemoryBlock threeMegabytes (3000000, true);

    for (int i = 0; i < 3; ++i)
    {
        largeFiles.add (temp.folder.getChildFile ("large" + juce::String (i)));
        largeFiles.getLast().replaceWithData (threeMegabytes.getData(), threeMegabytes.getSize());
    }

    juce::Array<juce::MemoryBlock> largeBlocks { juce::MemoryBlock (1500000, true), juce::MemoryBlock (1500000, true),
                                                 juce::MemoryBlock (1500000, true) };

    juce::Array<juce::ValueTree> largeTrees;

    // The binary property alone takes 600,000 bytes; the type and property names add a few more.
    for (int i = 0; i < 3; ++i)
        largeTrees.add (juce::ValueTree ("T").setProperty ("blob", juce::var (juce::MemoryBlock (600000, true)), nullptr));

    juce::Array<juce::String> strings;

    for (int i = 0; i < 250; ++i)
        strings.add ("text" + juce::String (i));

    struct Case
    {
        const char* name;
        zstd::SampleSet set;
        int expectedNumSamples;
    };

    // The sample that crosses a byte limit is still kept, which is why two remain of three. The
    // limits differ by source type: files go on after a total of 3,000,000 bytes, where blocks
    // have already stopped.
    const Case cases[] = {
        { "250 files of 10 bytes",         zstd::createSampleSet (smallFiles),  200 },
        { "three files of 3,000,000",      zstd::createSampleSet (largeFiles),  2 },
        { "three blocks of 1,500,000",     zstd::createSampleSet (largeBlocks), 2 },
        { "three trees above 600,000",     zstd::createSampleSet (largeTrees),  2 },
        { "strings have no limit",         zstd::createSampleSet (strings),     250 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.set.sizes.size(), c.expectedNumSamples);

        size_t total = 0;

        for (auto size : c.set.sizes)
            total += size;

        // The samples lie end to end in data with nothing between them, because zstd finds each
        // one by adding up the sizes before it.
        EXPECT_EQ (total, c.set.data.getSize());
    }

    // Strings keep their terminating zero.
    EXPECT_EQ (zstd::createSampleSet (strings).sizes[0], 6u);
}

TEST (SampleSet, UnreadableFileGivesAnEmptySample)
{
    TemporaryFolder temp;
    const auto present = temp.folder.getChildFile ("present");
    present.replaceWithText ("abc");

    // The missing file keeps its place with size 0, so sizes[i] still belongs to the i-th file.
    const auto set = zstd::createSampleSet (juce::Array<juce::File> { temp.folder.getChildFile ("missing"), present });

    ASSERT_EQ (set.sizes.size(), 2);
    EXPECT_EQ (set.sizes[0], 0u);
    EXPECT_EQ (set.sizes[1], 3u);
}

TEST (DictionaryCode, TrainsADictionaryFromTheMatchingFilesOfAFolder)
{
    using orvo::testing::DictionaryTrainingData;

    TemporaryFolder temp;
    // The samples go one level below the folder that is trained from, so training succeeds only if
    // the search enters subfolders.
    DictionaryTrainingData::writeTrainingSet (DictionaryTrainingData::Kind::userPreset, temp.folder.getChildFile ("nested"), 60, 77);

    // A file that the wildcard leaves out must not count.
    temp.folder.getChildFile ("ignored.txt").replaceWithText ("ignored");

    constexpr size_t capacity = 4096;
    juce::String code;
    ASSERT_NO_THROW (code = zstd::createDictionaryCode (temp.folder, "*.dat", capacity));

    const auto dictionary = parseDictionaryCode (code);
    // A zstd dictionary begins with a four-byte magic number and a four-byte ID, so anything
    // useful is longer than 8 bytes.
    ASSERT_GT (dictionary.getSize(), 8u);
    EXPECT_LE (dictionary.getSize(), capacity);
    // zstd returns 0 for data that is not a dictionary in its own format.
    EXPECT_NE (ZDICT_getDictID (dictionary.getData(), dictionary.getSize()), 0u);

    // Training is repeatable: the same folder gives the same source.
    EXPECT_EQ (zstd::createDictionaryCode (temp.folder, "*.dat", capacity), code);
}

TEST (DictionaryCode, TrainingWithoutSamplesThrowsTheZstdErrorName)
{
    TemporaryFolder temp;

    try
    {
        // With no matching files, zstd rejects the empty input; its error name arrives as a thrown
        // juce::String, not as a std::exception.
        zstd::createDictionaryCode (temp.folder, "*.dat", 4096);
        FAIL() << "expected a thrown error";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "Src size is incorrect");
    }
}
