/*
 * Tries five file writers against a full disk and checks that a failed save is reported and costs
 * nothing. Each case wraps one writer in a function that takes a project and a target and answers
 * whether the save claims success. The loop gives each case a fresh project and a target that
 * already holds text, runs the save while the disk is full, then compares the target and the
 * folder with what was there before.
 */
#include "engine/project/expansions/ExpansionInstallTransaction.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/ValueTreeFile.h"
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using testing::ScopedFullDisk;

    /** A save to try over an existing file: answers whether the save claims success. */
    struct Case
    {
        const char* name;
        std::function<bool (testing::PoolsTestProject&, const juce::File& target)> save;
    };

    juce::ValueTree makeLargeTree()
    {
        juce::ValueTree tree ("Data");
        // Eight characters repeated 2000 times make a text of 16,000 characters, so the save can't
        // finish within a few bytes.
        tree.setProperty ("Text", juce::String::repeatedString ("content ", 2000), nullptr);
        return tree;
    }
}

TEST (SavingOnAFullDisk, KeepsTheOldFileAndReportsTheFailure)
{
    const Case cases[] =
    {
        { "value tree file", [] (testing::PoolsTestProject&, const juce::File& target)
          {
              return ValueTreeFile::writeToFile (makeLargeTree(), target, false);
          } },

        { "compressed value tree file", [] (testing::PoolsTestProject&, const juce::File& target)
          {
              juce::ValueTree tree ("Data");
              // Repeated text would shrink to very little under compression, so this case takes
              // 20,000 bytes from makeDistinctBytes instead.
              tree.setProperty ("Bytes", testing::makeDistinctBytes (20000, 7), nullptr);
              return ValueTreeFile::writeToFile (tree, target, true);
          } },

        { "pool file", [] (testing::PoolsTestProject& p, const juce::File& target)
          {
              auto& pool = p.handler.getPoolCollection().getSampleMapPool();
              testing::writeSampleMapFile (p.getFile (FileHandlerBase::SampleMaps, "Piano.xml"), "Piano");
              pool.loadAllFilesFromProjectFolder();
              return pool.getDataProvider()->writePoolFile (target).wasOk();
          } },

        { "folder link", [] (testing::PoolsTestProject& p, const juce::File& target)
          {
              const auto samples = p.root.getChildFile (juce::String::repeatedString ("Samples", 20));
              samples.createDirectory();
              // Takes the folder and picks the file name itself, so it writes over the target only
              // because the loop names the target with getLinkFile.
              return FileHandlerBase::createLinkFile (target.getParentDirectory(), samples);
          } },

        { "install journal", [] (testing::PoolsTestProject&, const juce::File& target)
          {
              ExpansionInstallTransaction::FileOperations files;
              return files.writeText (target, juce::String::repeatedString ("moved a -> b\n", 1000));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        testing::PoolsTestProject p;

        // Named like a link file, so that the link case writes over it; the old text is a
        // path (of a folder that is gone), so that no question is asked first.
        const auto folder = p.root.getChildFile ("Target");
        folder.createDirectory();
        const auto target = FileHandlerBase::getLinkFile (folder);
        const auto oldText = p.root.getChildFile (juce::String::repeatedString ("Old", 100)).getFullPathName();
        ASSERT_TRUE (target.replaceWithText (oldText));

        // Starts as true, so the expectation below holds only if the save itself answered false.
        bool saved = true;

        {
            // The inner block ends the full disk before the target is read back and before the
            // next case writes its own files.
            const ScopedFullDisk fullDisk (8);
            saved = c.save (p, target);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (target.loadFileAsString(), oldText);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
    }
}

} // namespace orvo
