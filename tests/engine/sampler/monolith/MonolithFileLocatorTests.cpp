/*
 * Tests how MonolithFileLocator turns an id, a channel count and a split count into monolith file
 * names and finds those files in a list of sample folders. Locators are built from a sample map,
 * from plain counts or from an existing file, and then asked for names, indices or the next file.
 * Tests that need real files use a fixture with two folders, and the others never touch the disk.
 * Lookup failures arrive as a thrown juce::Result, which failureText turns into its message.
 */
#include "engine/sampler/monolith/MonolithFileLocator.h"

#include <gtest/gtest.h>

using orvo::MonolithFileLocator;

namespace
{

// Builds a map with one sample that has a file child per microphone. A splitAmount of 0 leaves the
// property out, which stands for a map that isn't split.
juce::ValueTree makeSampleMap (const juce::String& id, int numMics, int splitAmount, int saveMode)
{
    juce::ValueTree map ("samplemap");
    map.setProperty (MonolithFileLocator::Ids::ID, id, nullptr);
    map.setProperty (MonolithFileLocator::Ids::SaveMode, saveMode, nullptr);

    if (splitAmount > 0)
        map.setProperty (MonolithFileLocator::Ids::MonolithSplitAmount, splitAmount, nullptr);

    juce::ValueTree sample ("sample");

    for (int i = 0; i < numMics; ++i)
        sample.appendChild (juce::ValueTree ("file"), nullptr);

    map.appendChild (sample, nullptr);
    return map;
}

juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getFileName());

    return names;
}

// Gives the message of the juce::Result that getFile throws, or an empty string if it throws
// nothing.
juce::String failureText (const MonolithFileLocator& locator, bool mustExist)
{
    try
    {
        locator.getFile (mustExist);
    }
    catch (const juce::Result& r)
    {
        return r.getErrorMessage();
    }

    return {};
}

/** Two empty sample folders with random names below the temporary folder. */
struct MonolithFileLocatorInFolders : public ::testing::Test
{
    void SetUp() override
    {
        // The call only picks an unused name, so the directory still has to be created.
        root = juce::File::createTempFile ("monolith_locator");
        ASSERT_TRUE (root.createDirectory());
        first = root.getChildFile ("first");
        second = root.getChildFile ("second");
        ASSERT_TRUE (first.createDirectory());
        ASSERT_TRUE (second.createDirectory());
    }

    void TearDown() override    { root.deleteRecursively(); }

    void touch (const juce::File& folder, const juce::StringArray& names)
    {
        // Creating a file that already exists succeeds, so cases that share a name can run one
        // after another in the same folder.
        for (const auto& n : names)
            ASSERT_TRUE (folder.getChildFile (n).create());
    }

    juce::File root, first, second;
};

} // namespace

TEST (MonolithFileLocator, ReadsItsShapeFromTheSampleMap)
{
    const MonolithFileLocator locator (makeSampleMap ("Piano/Soft", 3, 4, 2));

    EXPECT_EQ (locator.getId(), "Piano/Soft");
    EXPECT_EQ (locator.getNumChannels(), 3);
    EXPECT_EQ (locator.getNumSplitParts(), 4);
    EXPECT_TRUE (locator.isMonolith());

    auto noMics = makeSampleMap ("Other", 0, 0, 1);
    // The reference takes precedence over the map's own ID, so several maps can use one monolith.
    noMics.setProperty (MonolithFileLocator::Ids::MonolithReference, "Elsewhere/Map", nullptr);
    const MonolithFileLocator other (noMics);

    EXPECT_EQ (other.getId(), "Elsewhere/Map");
    // A sample without file children still counts as one channel.
    EXPECT_EQ (other.getNumChannels(), 1);
    EXPECT_EQ (other.getNumSplitParts(), 0);
    EXPECT_FALSE (other.isMonolith());
}

TEST (MonolithFileLocator, LettersNamePartsAndStopAfterZ)
{
    // Index -1 means no letter at all, while other negative values are raised to 'a'. From 26 on
    // the result stays at '{', the character that follows 'z' in ASCII.
    const struct { int index; char letter; } cases[] =
    {
        { -1, 0 }, { -5, 'a' }, { 0, 'a' }, { 1, 'b' }, { 25, 'z' }, { 26, '{' }, { 40, '{' },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MonolithFileLocator::getLetterForIndex (c.index), c.letter) << c.index;

    EXPECT_EQ (MonolithFileLocator::getIndexForLetter ('c'), 2);
}

TEST_F (MonolithFileLocatorInFolders, ListsEveryFileOfTheMonolithInOrder)
{
    // Channels are the outer order and parts the inner one. Letters appear only when there are
    // several channels and parts; with a single channel the number itself counts the parts, so
    // three parts give ch1 to ch3.
    const struct { const char* id; int channels; int parts; const char* files; } cases[] =
    {
        { "Piano/Soft", 2, 0, "Piano_Soft.ch1 Piano_Soft.ch2" },
        { "X",          1, 3, "X.ch1 X.ch2 X.ch3" },
        { "X",          2, 2, "X.ch1a X.ch1b X.ch2a X.ch2b" },
        { "X",          1, 0, "X.ch1" },
    };

    for (const auto& c : cases)
    {
        const auto expected = juce::StringArray::fromTokens (c.files, " ", "");
        // The files exist only in the second folder, so the locator has to pass over the first one
        // to find them. Files of earlier cases stay there and must not turn up in the later lists.
        touch (second, expected);

        MonolithFileLocator locator (c.channels, c.parts);
        locator.setId (c.id);
        locator.setSampleDirectories ({ first, second });

        EXPECT_EQ (namesOf (locator.getAllFiles()), expected) << c.files;

        for (const auto& f : locator.getAllFiles())
            EXPECT_EQ (f.getParentDirectory(), second);
    }
}

TEST_F (MonolithFileLocatorInFolders, MissingFilesFailOrGiveEmptyFiles)
{
    MonolithFileLocator locator (2, 2);
    locator.setId ("Gone");

    EXPECT_EQ (failureText (locator, true), "No sample directory specified");

    locator.setSampleDirectories ({ first, second });
    EXPECT_EQ (failureText (locator, true), "Gone.ch1a can't be found");

    // Without mustExist the first folder's candidate is taken although it doesn't exist.
    EXPECT_EQ (locator.getFile (false), first.getChildFile ("Gone.ch1a"));

    // The files of channel 1 now exist but those of channel 2 don't, and one missing file is
    // enough to make the whole list fail.
    touch (first, { "Gone.ch1a", "Gone.ch1b" });
    EXPECT_THROW (locator.getAllFiles(), juce::Result);

    // With this option even an empty folder list gives an empty file instead of an exception.
    locator.setReturnEmptyWhenMissing (true);
    locator.setSampleDirectories ({});
    EXPECT_EQ (locator.getFile (true), juce::File());
}

TEST (MonolithFileLocator, BumpsThroughPartsThenChannels)
{
    MonolithFileLocator split (2, 2);

    EXPECT_TRUE (split.bumpToNextMonolith (false));
    EXPECT_EQ (split.getSplitIndex(), 1);
    // Part 1 is the last of two, and without permission to change the channel the locator stays
    // where it is.
    EXPECT_FALSE (split.bumpToNextMonolith (false));
    EXPECT_TRUE (split.bumpToNextMonolith (true));
    EXPECT_EQ (split.getChannelIndex(), 1);
    // Moving to the next channel starts again at its first part.
    EXPECT_EQ (split.getSplitIndex(), 0);

    MonolithFileLocator unsplit (3, 0);
    EXPECT_FALSE (unsplit.bumpToNextMonolith (false));
    EXPECT_TRUE (unsplit.bumpToNextMonolith (true));
    EXPECT_TRUE (unsplit.bumpToNextMonolith (true));
    // A failed bump leaves the indices alone, so the channel is still 2 afterwards.
    EXPECT_FALSE (unsplit.bumpToNextMonolith (true));
    EXPECT_EQ (unsplit.getChannelIndex(), 2);

    MonolithFileLocator singleSplit (1, 2);
    EXPECT_TRUE (singleSplit.bumpToNextMonolith (true));
    EXPECT_FALSE (singleSplit.bumpToNextMonolith (true));
}

TEST (MonolithFileLocator, TakesChannelAndPartFromAMonolithFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Samples");

    const struct { const char* name; int channels; int parts; int channel; int part; const char* named; } cases[] =
    {
        { "X.ch12", 16, 0, 11, 0, "X.ch12" },
        { "X.ch40", 16, 0, 15, 0, "X.ch16" },
        { "X.ch2b",  2, 3,  1, 1, "X.ch2b" },
        { "X.ch1",   1, 0,  0, 0, "X.ch1" },
        { "X.ch3",   1, 3,  0, 2, "X.ch3" },
    };

    for (const auto& c : cases)
    {
        const MonolithFileLocator locator (folder.getChildFile (c.name), c.channels, c.parts);

        EXPECT_EQ (locator.getId(), "X");
        EXPECT_TRUE (locator.isMonolith());
        EXPECT_EQ (locator.getChannelIndex(), c.channel) << c.name;
        EXPECT_EQ (locator.getSplitIndex(), c.part) << c.name;
        EXPECT_EQ (locator.getSampleDirectories(), juce::Array<juce::File> { folder });

        // The file it names is the one it was made from (up to the channel limit).
        EXPECT_EQ (locator.getFile (false).getFileName(), juce::String (c.named));
    }
}

TEST (MonolithFileLocator, SplitCountFollowsTheCurrentPart)
{
    // At the first part the count becomes 0, meaning unsplit. Otherwise it is the index plus one,
    // so two bumps to index 2 give 3 parts.
    MonolithFileLocator locator (2, 5);
    locator.setSplitCountFromIndex();
    EXPECT_EQ (locator.getNumSplitParts(), 0);

    MonolithFileLocator other (2, 5);
    other.bumpToNextMonolith (false);
    other.bumpToNextMonolith (false);
    other.setSplitCountFromIndex();
    EXPECT_EQ (other.getNumSplitParts(), 3);
}
