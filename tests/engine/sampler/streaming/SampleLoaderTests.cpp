#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace orvo
{
namespace
{
using testing::VoiceRig;

constexpr int fileLength = 8 * 4096;

class SampleLoaderFixture  : public ::testing::Test
{
protected:
    SampleLoaderFixture()
    {
        testing::registerTestFormats (formats);
        folder.createDirectory();
        const testing::SampleFileSpec spec { "wav", 2, 24 };
        file = testing::writeSampleFile (folder, spec, testing::createTestSignal (2, fileLength));
        fileData = testing::readWholeFile (formats, file);

        sound = new StreamingSamplerSound (file.getFullPathName(), soundPool);
        sound->checkFileReference();
        sound->setPreloadSize (2048);
    }

    bool waitUntilIdle (const SampleThreadPool::Job& job)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (job.isQueued() || job.isRunning())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    juce::TemporaryFile folderHolder;
    juce::File folder { folderHolder.getFile() }, file;
    StreamingSamplerSoundPool soundPool;
    juce::AudioFormatManager& formats = soundPool.getFormatManager();
    juce::AudioBuffer<float> fileData;
    StreamingSamplerSound::Ptr sound;
    SampleThreadPool pool;
};

TEST_F (SampleLoaderFixture, AVoiceWhoseSecondRequestFindsTheFirstStillQueuedPlaysOneSilentBlockAndEnds)
{
    // The pool thread never starts: no request is ever read.
    VoiceRig rig (pool);
    rig.start (*sound);

    juce::AudioBuffer<float> output (2, 8 * VoiceRig::blockSize);
    output.clear();
    output.setSample (0, 5 * VoiceRig::blockSize, 1.0f);

    rig.render (output, false);

    // The block that ends at the preload's end moves on to the first streaming buffer and asks
    // for the next one: that request fails.
    const auto failedBlock = 2048 / VoiceRig::blockSize - 1;

    EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "the voice goes on without data";
    EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 1);

    for (int i = 0; i < failedBlock * VoiceRig::blockSize; ++i)
        ASSERT_EQ (output.getSample (0, i), fileData.getSample (0, i)) << "the preload plays at " << i;

    EXPECT_EQ (output.getMagnitude (failedBlock * VoiceRig::blockSize, VoiceRig::blockSize), 0.0f) << "the failed block is silent";
    EXPECT_EQ (output.getSample (0, 5 * VoiceRig::blockSize), 1.0f) << "the voice rendered on after it ended";
}

TEST_F (SampleLoaderFixture, AVoiceTheDiskCannotFeedTellsItsOwnerOnceWithItsIndex)
{
    // The pool thread never starts: the second request fails and the voice stops.
    VoiceRig rig (pool);
    rig.voice.setVoiceIndex (7);

    juce::Array<std::pair<bool, int>> calls;
    rig.voice.setVoiceResetCallback ([&] (bool flag, int index) { calls.add ({ flag, index }); });
    rig.start (*sound);

    juce::AudioBuffer<float> output (2, 8 * VoiceRig::blockSize);
    output.clear();
    rig.render (output, false);

    ASSERT_EQ (rig.voice.getLoadedSound(), nullptr);
    ASSERT_EQ (calls.size(), 1);
    EXPECT_FALSE (calls[0].first) << "the owner resets the voice's envelopes";
    EXPECT_EQ (calls[0].second, 7);
}

TEST_F (SampleLoaderFixture, ANoteEndedBeforeItsFirstReadLeavesTheCountOfAnotherVoiceStreamingTheSameFile)
{
    ASSERT_TRUE (pool.startThread());

    VoiceRig first (pool), second (pool);
    first.start (*sound);

    juce::AudioBuffer<float> output (2, 16 * VoiceRig::blockSize);
    output.clear();
    juce::AudioBuffer<float> firstHalf (output.getArrayOfWritePointers(), 2, 0, 8 * VoiceRig::blockSize);
    first.render (firstHalf);
    ASSERT_EQ (sound->getNumVoicesStreaming(), 1);

    // While the loading thread is busy the second voice starts and ends before its first read.
    testing::BlockedSampleJob busy (200);
    pool.addJob (&busy);

    while (! busy.started.load())
        juce::Thread::sleep (1);

    second.start (*sound);
    second.voice.stopNote (0.0f, false);

    ASSERT_TRUE (waitUntilIdle (busy));
    ASSERT_TRUE (waitUntilIdle (second.voice.getLoader()));
    juce::Thread::sleep (20);

    EXPECT_EQ (sound->getNumVoicesStreaming(), 1) << "the second voice gave back a count it never raised";
    EXPECT_TRUE (sound->areFileHandlesOpen());

    // The first voice streams on from where it was.
    for (int pos = 8 * VoiceRig::blockSize; pos < output.getNumSamples(); pos += VoiceRig::blockSize)
    {
        first.voice.renderNextBlock (output, pos, VoiceRig::blockSize);
        testing::waitForLoader (first.voice.getLoader());
    }

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (1, i), fileData.getSample (1, i)) << "at " << i;

    first.voice.stopNote (0.0f, false);
    ASSERT_TRUE (waitUntilIdle (first.voice.getLoader()));
    juce::Thread::sleep (20);
    EXPECT_EQ (sound->getNumVoicesStreaming(), 0) << "the last voice gives its count back";
}

TEST_F (SampleLoaderFixture, ASoundHeldEntirelyInMemoryNeverQueuesTheLoader)
{
    sound->loadEntireSample();
    ASSERT_TRUE (sound->isEntireSampleLoaded());

    VoiceRig rig (pool);
    rig.start (*sound);

    juce::AudioBuffer<float> output (2, 4 * VoiceRig::blockSize);
    rig.render (output, false);

    EXPECT_FALSE (rig.voice.getLoader().isQueued());
    EXPECT_EQ (sound->getNumVoicesStreaming(), 0);

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), fileData.getSample (0, i)) << "at " << i;
}

TEST_F (SampleLoaderFixture, AReadLongerThanTheRestOfItsBufferAfterASeekGetsTheFileOrSilenceAndNothingThatWasThere)
{
    // A latency skip after a jump reads more than a whole buffer at once. The part beyond
    // the two buffers is not read yet; every other sample is the file's.
    constexpr int target = 10000, bufferSize = SampleLoader::defaultBufferSize;

    const struct { int offset; double numSamples; int numFromFile; } cases[] =
    {
        { 0,    4834.4, 4838 },                     // a stretch latency past the first buffer
        { 1000, 4500.0, 4503 },
        { 4000, 4834.4, 2 * bufferSize - 4000 },    // past both buffers
        { 100,  200.0,  203 },                      // inside the first buffer
    };

    for (const auto& c : cases)
    {
        SampleLoader loader (&pool);
        loader.setRunSynchronously (true);
        loader.startNote (sound.get(), 0);
        ASSERT_TRUE (loader.seek ((double) target)) << c.offset;

        pemra::PemraSampleBuffer scratch (true, 2, 2 * bufferSize + 16);
        scratch.getFloatBuffer().clear();
        loader.getBuffer (scratch, 1.0);
        ASSERT_TRUE (loader.advanceReadIndex ((double) (target + c.offset)));

        const auto marker = 5.0f;
        juce::FloatVectorOperations::fill (scratch.getFloatBuffer().getWritePointer (0), marker, scratch.getNumSamples());
        juce::FloatVectorOperations::fill (scratch.getFloatBuffer().getWritePointer (1), marker, scratch.getNumSamples());

        const auto [buffer, index] = loader.getBuffer (scratch, c.numSamples);
        const auto numNeeded = (int) std::ceil (c.numSamples) + 3;
        ASSERT_LE (index + numNeeded, buffer->getNumSamples()) << c.offset;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = static_cast<const float*> (buffer->getReadPointer (ch, index));

            for (int i = 0; i < numNeeded; ++i)
            {
                const auto expected = i < c.numFromFile ? fileData.getSample (ch, target + c.offset + i) : 0.0f;
                ASSERT_EQ (data[i], expected) << "offset " << c.offset << ", channel " << ch << ", sample " << i;
            }
        }

        loader.reset();
    }
}

TEST_F (SampleLoaderFixture, BuffersNeverShrinkAndGrowToEightBlocks)
{
    SampleLoader loader (&pool);
    EXPECT_EQ (loader.getBufferSize(), SampleLoader::defaultBufferSize);

    loader.setBufferSize (1024);
    EXPECT_EQ (loader.getBufferSize(), SampleLoader::defaultBufferSize);

    loader.setMinimumBufferSize (8 * 1024);
    EXPECT_EQ (loader.getBufferSize(), 8 * 1024);
}

TEST_F (SampleLoaderFixture, BuffersMovedIntoTheLargePageArenaStreamTheFileAfterEveryResizeAndTypeChange)
{
    auto* probe = LargePageArena::getInstance().allocate (64);
    LargePageArena::getInstance().release (probe, 64);
    const auto arenaHasRegions = probe != nullptr;

    pool.startThread();

    // Each move puts the samples somewhere else; the voice must stream the file from wherever they are.
    struct Step { const char* name; std::function<void (StreamingSamplerVoice&)> change; };
    const Step steps[] = {
        { "as made", [] (StreamingSamplerVoice&) {} },
        { "16-bit and float again", [] (StreamingSamplerVoice& v) { v.setStreamingBufferDataType (false); v.setStreamingBufferDataType (true); } },
        { "grown", [] (StreamingSamplerVoice& v) { v.setLoaderBufferSize (3 * SampleLoader::defaultBufferSize + 512); } },
        { "prepared for longer blocks", [] (StreamingSamplerVoice& v) { v.prepareToPlay (44100.0, 2048); v.prepareToPlay (44100.0, VoiceRig::blockSize); } },
    };

    VoiceRig rig (pool);

    for (auto& step : steps)
    {
        step.change (rig.voice);
        EXPECT_EQ (rig.voice.getLoader().buffersLieInLargePageArena(), arenaHasRegions) << step.name;

        rig.start (*sound);
        juce::AudioBuffer<float> output (2, fileLength - 2 * VoiceRig::blockSize);
        output.clear();
        rig.render (output);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), fileData.getSample (ch, i)) << step.name << ": channel " << ch << " at " << i;

        rig.voice.resetVoice();
        ASSERT_TRUE (waitUntilIdle (rig.voice.getLoader()));
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
using SampleLoaderConcurrency = SampleLoaderFixture;

TEST_F (SampleLoaderConcurrency, VoicesStartStreamAndEndWhileTheLoadingThreadReadsAndEveryCountIsGivenBack)
{
    ASSERT_TRUE (pool.startThread());
    sound->setLoopEnabled (true);
    sound->setLoopEnd (30000);
    sound->setLoopStart (9000);
    sound->setLoopCrossfade (500);

    constexpr int numVoices = 4, numBlocks = 120;
    std::vector<std::unique_ptr<VoiceRig>> rigs;

    for (int v = 0; v < numVoices; ++v)
        rigs.push_back (std::make_unique<VoiceRig> (pool));

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);

    // A paced audio thread: voices start and stop at different blocks, with no waiting for
    // the disk.
    std::thread audioThread ([&]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int v = 0; v < numVoices; ++v)
            {
                auto& rig = *rigs[(size_t) v];

                // A voice restarts only once its last read is over: a read still running
                // after its note ended writes into the buffers the new note reads.
                const auto& loader = rig.voice.getLoader();

                if (rig.voice.getLoadedSound() == nullptr && b % (v + 3) == 0 && ! loader.isInHand())
                    rig.start (*sound);
                else if (rig.voice.getLoadedSound() != nullptr && b % (2 * v + 7) == 0)
                    rig.voice.stopNote (0.0f, false);

                if (rig.voice.getLoadedSound() != nullptr)
                    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        for (auto& rig : rigs)
            rig->voice.stopNote (0.0f, false);
    });

    audioThread.join();

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (sound->getNumVoicesStreaming() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    EXPECT_EQ (sound->getNumVoicesStreaming(), 0);
    EXPECT_EQ (pool.getNumRejectedJobs(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (SampleLoaderConcurrency, ASoundWhoseUnmapperWasDroppedFromTheQueueIsGivenBackWhenTheVoicePlaysAgain)
{
    // A deferred change drops every queued job, the unmapper of a note that just ended too.
    ASSERT_TRUE (pool.startThread());

    VoiceRig rig (pool);
    rig.start (*sound);
    ASSERT_TRUE (waitUntilIdle (rig.voice.getLoader()));
    ASSERT_EQ (sound->getNumVoicesStreaming(), 1);

    testing::BlockedSampleJob hold (100);
    pool.addJob (&hold);

    while (! hold.started.load())
        juce::Thread::sleep (1);

    rig.voice.stopNote (0.0f, false);
    pool.clearPendingTasks();
    ASSERT_TRUE (waitUntilIdle (hold));

    // The next note of the same voice streams the sound again and ends.
    rig.start (*sound);
    ASSERT_TRUE (waitUntilIdle (rig.voice.getLoader()));
    rig.voice.stopNote (0.0f, false);

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (sound->getNumVoicesStreaming() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    EXPECT_EQ (sound->getNumVoicesStreaming(), 0) << "the file of a sound no voice plays stays open";
}

TEST_F (SampleLoaderConcurrency, AVoiceWhoseReadWasDroppedFromTheQueueStreamsItsNextNoteWhole)
{
    // A deferred change drops every queued job, a voice's first read too; the pool thread
    // starts only after the drop, so that the read can't have run.
    VoiceRig rig (pool);
    rig.start (*sound);
    ASSERT_TRUE (rig.voice.getLoader().isQueued());

    pool.clearPendingTasks();
    rig.voice.stopNote (0.0f, false);
    ASSERT_TRUE (pool.startThread());

    rig.start (*sound);
    juce::AudioBuffer<float> output (2, 6 * 4096);
    output.clear();
    rig.render (output);

    EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
    EXPECT_EQ (rig.voice.getLoader().getNumLateReads(), 0);

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), fileData.getSample (0, i)) << "at " << i;
}

TEST_F (SampleLoaderConcurrency, ANoteStoppedBeforeTheUnmapperOfThePreviousNoteRunsLeavesBothCountsGivenBack)
{
    ASSERT_TRUE (pool.startThread());

    const auto secondFile = testing::writeSampleFile (folder, { "wav", 2, 24 }, testing::createTestSignal (2, fileLength), "second");
    StreamingSamplerSound::Ptr second (new StreamingSamplerSound (secondFile.getFullPathName(), soundPool));
    second->checkFileReference();
    second->setPreloadSize (2048);

    VoiceRig rig (pool);
    rig.start (*sound);
    ASSERT_TRUE (waitUntilIdle (rig.voice.getLoader()));
    ASSERT_EQ (sound->getNumVoicesStreaming(), 1);

    // The loading thread is held while the voice asks for its next chunk, stops and starts
    // the second sound: queued are that request, a job that holds the thread again, the
    // unmapper of the first sound and the second sound's request.
    auto firstHold = std::make_unique<testing::BlockedSampleJob> (150);
    pool.addJob (firstHold.get());

    while (! firstHold->started.load())
        juce::Thread::sleep (1);

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);

    for (int b = 0; b < 4; ++b)
        rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

    ASSERT_TRUE (rig.voice.getLoader().isQueued());

    testing::BlockedSampleJob secondHold (600);
    pool.addJob (&secondHold);
    rig.voice.stopNote (0.0f, false);
    rig.start (*second);

    // The second note is stopped once its count is raised (or after a while, when the read
    // waits for the first sound to be given back).
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    while (second->getNumVoicesStreaming() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);

    rig.voice.stopNote (0.0f, false);

    const auto idleEnd = juce::Time::getMillisecondCounter() + 5000;

    while ((sound->getNumVoicesStreaming() > 0 || second->getNumVoicesStreaming() > 0) && juce::Time::getMillisecondCounter() < idleEnd)
        juce::Thread::sleep (5);

    EXPECT_EQ (sound->getNumVoicesStreaming(), 0);
    EXPECT_EQ (second->getNumVoicesStreaming(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (SampleLoaderConcurrency, VoicesRestartedWhileTheirReadsWaitOrRunNeverReadABufferBeingWrittenAndGiveEveryCountBack)
{
    ASSERT_TRUE (pool.startThread());

    sound->setLoopEnabled (true);
    sound->setLoopEnd (30000);
    sound->setLoopStart (9000);
    sound->setLoopCrossfade (500);

    // A file decoded on every read keeps the reads long.
    const auto flacFile = testing::writeSampleFile (folder, { "flac", 1, 16 }, testing::createTestSignal (1, fileLength), "decoded");
    StreamingSamplerSound::Ptr decoded (new StreamingSamplerSound (flacFile.getFullPathName(), soundPool));
    decoded->checkFileReference();
    decoded->setPreloadSize (2048);

    constexpr int numVoices = 6, numBlocks = 400;
    std::vector<std::unique_ptr<VoiceRig>> rigs;

    for (int v = 0; v < numVoices; ++v)
        rigs.push_back (std::make_unique<VoiceRig> (pool));

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);

    // Blocks as fast as they render: voices use up their preload and restart while the reads
    // of their previous notes still wait or run.
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& rig = *rigs[(size_t) v];

            if (b % (v + 2) == 0)
            {
                rig.voice.stopNote (0.0f, false);
                rig.start ((b + v) % 2 == 0 ? *sound : *decoded);
            }

            if (rig.voice.getLoadedSound() != nullptr)
                rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
        }
    }

    for (auto& rig : rigs)
        rig->voice.stopNote (0.0f, false);

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while ((sound->getNumVoicesStreaming() > 0 || decoded->getNumVoicesStreaming() > 0) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    EXPECT_EQ (sound->getNumVoicesStreaming(), 0);
    EXPECT_EQ (decoded->getNumVoicesStreaming(), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (SampleLoaderConcurrency, AVoiceDestroyedWhileItsReadAndUnmapperWaitOrRunLeavesNothingBehind)
{
    // Destroying a voice must wait for its loader's read and its unmapper, whichever of them
    // is queued or in hand, before the buffers, their arena blocks and the counters go.
    ASSERT_TRUE (pool.startThread());

    for (int round = 0; round < 40; ++round)
    {
        {
            auto rig = std::make_unique<VoiceRig> (pool);
            rig->start (*sound);

            juce::AudioBuffer<float> output (2, VoiceRig::blockSize);

            for (int b = 0; b < (round % 6); ++b)
                rig->voice.renderNextBlock (output, 0, VoiceRig::blockSize);

            if (round % 2 == 0)
                rig->voice.stopNote (0.0f, false);

            if (round % 3 == 0)
                juce::Thread::sleep (round % 4);

            rig.reset();
        }

        // The next voice meets a pool that holds no reference to the previous one.
        VoiceRig next (pool);
        next.start (*sound);
        ASSERT_TRUE (waitUntilIdle (next.voice.getLoader()));
        next.voice.stopNote (0.0f, false);
        ASSERT_TRUE (waitUntilIdle (next.voice.getLoader()));
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (SampleLoaderConcurrency, AVoiceDestroyedWhileItsUnmapperWaitsGivesTheSoundBack)
{
    ASSERT_TRUE (pool.startThread());

    auto rig = std::make_unique<VoiceRig> (pool);
    rig->start (*sound);
    ASSERT_TRUE (waitUntilIdle (rig->voice.getLoader()));
    ASSERT_EQ (sound->getNumVoicesStreaming(), 1);

    // The loading thread is held, so the ended note's unmapper still waits when the voice goes.
    testing::BlockedSampleJob hold (2000);
    pool.addJob (&hold);

    while (! hold.started.load())
        juce::Thread::sleep (1);

    rig->voice.stopNote (0.0f, false);
    rig.reset();
    hold.release();
    ASSERT_TRUE (waitUntilIdle (hold));

    EXPECT_EQ (sound->getNumVoicesStreaming(), 0) << "the file of a sound no voice plays stays open";
}

TEST_F (SampleLoaderConcurrency, AVoiceDestroyedInTheMiddleOfANoteGivesTheSoundBack)
{
    ASSERT_TRUE (pool.startThread());

    for (const bool loadingThreadHeld : { false, true })
    {
        auto rig = std::make_unique<VoiceRig> (pool);
        rig->start (*sound);
        ASSERT_TRUE (waitUntilIdle (rig->voice.getLoader()));
        ASSERT_EQ (sound->getNumVoicesStreaming(), 1);

        testing::BlockedSampleJob hold (500);

        if (loadingThreadHeld)
        {
            pool.addJob (&hold);

            while (! hold.started.load())
                juce::Thread::sleep (1);
        }

        rig.reset();

        if (loadingThreadHeld)
        {
            hold.release();
            ASSERT_TRUE (waitUntilIdle (hold));
        }

        EXPECT_EQ (sound->getNumVoicesStreaming(), 0) << (loadingThreadHeld ? "loading thread held" : "loading thread idle");
    }
}

} // namespace
} // namespace orvo
