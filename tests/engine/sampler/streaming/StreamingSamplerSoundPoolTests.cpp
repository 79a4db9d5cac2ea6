/*
 * Checks the pool's count of open file handles, first by calling its notifications directly and
 * then through two sounds that open and close the same file.
 */
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
TEST (StreamingSamplerSoundPool, TheOpenHandleCountNeverGoesBelowZero)
{
    StreamingSamplerSoundPool pool;

    pool.fileClosed();
    pool.fileClosed();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    // A count that had gone negative would still read 0 after this.
    pool.fileOpened();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);

    pool.fileOpened();
    pool.fileClosed();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);
}

// Both sounds name one file, yet each counts for itself, as the pool counts handles and not files.
TEST (StreamingSamplerSoundPool, CountsTheHandlesItsSoundsHoldOpen)
{
    StreamingSamplerSoundPool pool;
    testing::registerTestFormats (pool.getFormatManager());

    const auto folder = juce::File::createTempFile ("open_handles");
    folder.createDirectory();
    const auto file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 1024));

    {
        // The scope releases the sounds before their folder is deleted.
        StreamingSamplerSound::Ptr first (new StreamingSamplerSound (file.getFullPathName(), pool));
        StreamingSamplerSound::Ptr second (new StreamingSamplerSound (file.getFullPathName(), pool));
        first->checkFileReference();
        second->checkFileReference();

        first->openFileHandle();
        second->openFileHandle();
        // Opening a sound that is already open must not count again: three calls, two handles.
        first->openFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 2);

        first->closeFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 1);

        second->closeFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 0);
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace orvo
