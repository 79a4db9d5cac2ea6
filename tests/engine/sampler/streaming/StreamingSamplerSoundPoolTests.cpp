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

TEST (StreamingSamplerSoundPool, CountsTheHandlesItsSoundsHoldOpen)
{
    StreamingSamplerSoundPool pool;
    testing::registerTestFormats (pool.getFormatManager());

    const auto folder = juce::File::createTempFile ("open_handles");
    folder.createDirectory();
    const auto file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 1024));

    {
        StreamingSamplerSound::Ptr first (new StreamingSamplerSound (file.getFullPathName(), pool));
        StreamingSamplerSound::Ptr second (new StreamingSamplerSound (file.getFullPathName(), pool));
        first->checkFileReference();
        second->checkFileReference();

        first->openFileHandle();
        second->openFileHandle();
        first->openFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 2);

        first->closeFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 1);

        second->closeFileHandle();
        EXPECT_EQ (pool.getNumOpenFileHandles(), 0);
    }

    folder.deleteRecursively();
}

/** A stereo WAV in a folder of its own, deleted with the fixture. */
struct OneSampleFile
{
    OneSampleFile()
    {
        folder.createDirectory();
        file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 1024));
    }

    ~OneSampleFile()    { folder.deleteRecursively(); }

    juce::File folder { juce::File::createTempFile ("pool_sample") };
    juce::File file;
};

TEST (StreamingSamplerSoundPool, ASoundThatDiesWithItsFileOpenGivesItsHandleBack)
{
    OneSampleFile sample;
    StreamingSamplerSoundPool pool;
    testing::registerTestFormats (pool.getFormatManager());

    for (int round = 0; round < 3; ++round)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (sample.file.getFullPathName(), pool));
        s->checkFileReference();
        s->openFileHandle();
        ASSERT_TRUE (s->areFileHandlesOpen());
        EXPECT_EQ (pool.getNumOpenFileHandles(), 1) << round;

        s = nullptr;
        EXPECT_EQ (pool.getNumOpenFileHandles(), 0) << round;
    }
}

TEST (StreamingSamplerSoundPool, ASoundOutlivingItsPoolNoLongerReachesIt)
{
    OneSampleFile sample;
    auto pool = std::make_unique<StreamingSamplerSoundPool>();
    testing::registerTestFormats (pool->getFormatManager());

    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (sample.file.getFullPathName(), *pool));
    s->checkFileReference();
    s->openFileHandle();
    s->closeFileHandle();

    // The pool of an unloaded expansion goes while its sampler still holds the sounds.
    pool.reset();

    s->openFileHandle();
    EXPECT_EQ (s->getReader(), nullptr) << "no formats to open the file with";
    std::unique_ptr<juce::AudioFormatReader> preview (s->createReaderForPreview());
    EXPECT_EQ (preview, nullptr);
    s->closeFileHandle();
    s = nullptr;
}

} // namespace
} // namespace orvo
