/*
 * Checks StreamingSamplerSound against real sample files written into a temporary folder: range
 * setters, preload, looped and crossfaded reads, damaged files, replacement of the audio and the
 * count of open handles. Expected samples come from the file as its own reader decodes it, so that
 * rounding to the file's bit depth cannot cause a mismatch. A sound is set up by
 * checkFileReference() and then setPreloadSize(), and fill() reads from it as a streaming voice
 * would. One fixture shares a single read-only source file, while the other writes an original for
 * each case because its tests overwrite it.
 */
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/FullDisk.h"

#include <functional>

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
// 32768 samples, far more than the usual preload of 2048, so that most reads have to come from the
// file.
constexpr int soundFileLength = 8 * 4096;

// Gives each test its own folder, sound pool and 24-bit stereo file, along with the decoded
// content of that file for comparison.
class StreamingSamplerSoundFixture  : public ::testing::Test
{
protected:
    // The formats must be registered before the file is read back, since readWholeFile() looks for
    // its reader in the same manager.
    StreamingSamplerSoundFixture()
    {
        testing::registerTestFormats (formats);
        folder.createDirectory();
        const testing::SampleFileSpec spec { "wav", 2, 24 };
        file = testing::writeSampleFile (folder, spec, testing::createTestSignal (2, soundFileLength));
        fileData = testing::readWholeFile (formats, file);
    }

    ~StreamingSamplerSoundFixture() override
    {
        folder.deleteRecursively();
    }

    // The file is looked up before the preload is set, because setting the preload reads from it.
    // Each call returns a new sound, so changes made to one do not reach the next.
    StreamingSamplerSound::Ptr makeSound (int preloadSize = 2048)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        s->checkFileReference();
        s->setPreloadSize (preloadSize);
        return s;
    }

    /** Fills a buffer the way the loader does, with a voice streaming. */
    juce::AudioBuffer<float> fill (StreamingSamplerSound& s, int numSamples, int position, bool releaseMode = false)
    {
        pemra::PemraSampleBuffer target (true, 2, numSamples);
        // Cleared first, so that whatever the sound does not write reads as silence; the release
        // mode test depends on it.
        target.clear();
        // The fill is bracketed by a voice count, which keeps the file handles open while it
        // reads. The two calls must stay paired, or later closes would be refused.
        s.increaseVoiceCount();
        s.fillSampleBuffer (target, numSamples, position, releaseMode);
        s.decreaseVoiceCount();

        juce::AudioBuffer<float> result;
        result.makeCopyOf (target.getFloatBuffer());
        return result;
    }

    // Members are built in this order, and formats is a reference into soundPool, so the pool has
    // to come before it.
    juce::File folder { juce::File::createTempFile ("sound") }, file;
    StreamingSamplerSoundPool soundPool;
    juce::AudioFormatManager& formats = soundPool.getFormatManager();
    juce::AudioBuffer<float> fileData;
};

// Out-of-range values are either clamped or refused, depending on the setter and on whether the
// loop is on.
TEST_F (StreamingSamplerSoundFixture, SettersKeepTheRangesInOrder)
{
    auto s = makeSound();
    ASSERT_EQ (s->getSampleEnd(), soundFileLength);

    // Clamped to the sample at both ends: -5 becomes 0 and 32868 becomes 32768.
    s->setReleaseStart (-5);
    EXPECT_EQ (s->getReleaseStart(), 0);
    s->setReleaseStart (soundFileLength + 100);
    EXPECT_EQ (s->getReleaseStart(), soundFileLength);
    s->setReleaseStart (0);

    s->setSampleStart (100);
    s->setLoopStart (50);
    EXPECT_EQ (s->getLoopStart(), 100) << "a loop never starts before the sample";
    s->setLoopEnd (soundFileLength + 100);
    EXPECT_EQ (s->getLoopEnd(), soundFileLength) << "nor ends after it";

    // The loop is moved inside the sample and switched on, because the refusals below apply only
    // while looping. Both try the exact boundary: a sample start equal to the loop start, and a
    // sample end equal to the loop end.
    s->setLoopEnd (20000);
    s->setLoopStart (10000);
    s->setLoopEnabled (true);
    s->setSampleStart (10000);
    EXPECT_EQ (s->getSampleStart(), 100) << "a start at or past the loop start is refused while looping";
    s->setSampleEnd (20000);
    EXPECT_EQ (s->getSampleEnd(), soundFileLength) << "an end at or before the loop end is refused while looping";

    // No voice was ever counted, so this one decrease too many must leave the count at 0.
    s->decreaseVoiceCount();
    EXPECT_EQ (s->getNumVoicesStreaming(), 0);
}

TEST_F (StreamingSamplerSoundFixture, ThePreloadHoldsAtLeast2048SamplesAndShortSamplesEntirely)
{
    auto s = makeSound (100);
    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 2048);
    EXPECT_FALSE (s->isEntireSampleLoaded());

    // The furthest modulated start plus the preload lies beyond the end, which turns the sound
    // into one held entirely in memory.
    s->setSampleStartModulation (soundFileLength);
    EXPECT_TRUE (s->isEntireSampleLoaded()) << "a modulated start past the end needs the whole sample";

    // Zero is the exception to the minimum of 2048: it empties the preload instead of being
    // raised.
    s->setPreloadSize (0);
    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 0);
    EXPECT_EQ (s->getActualPreloadSize(), 0u);
}

TEST_F (StreamingSamplerSoundFixture, AMissingFileIsMissingUntilItIsFoundAndHasNoRate)
{
    const auto later = folder.getChildFile ("later.wav");
    // The file does not exist yet; constructing a sound for it must succeed and leave it marked as
    // missing.
    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (later.getFullPathName(), soundPool));

    EXPECT_EQ (s->getSampleStateAsString(), "Missing");
    s->setPurged (true);
    EXPECT_EQ (s->getSampleStateAsString(), "Purged+Missing");
    s->setPurged (false);

    // Asked twice on purpose: the first failed query must not leave anything behind that changes
    // the second answer.
    EXPECT_EQ (s->getSampleRate(), -1.0);
    EXPECT_EQ (s->getSampleRate(), -1.0);

    ASSERT_TRUE (file.copyFileTo (later));
    // A file that turns up is noticed by this call, which takes the sound from missing to normal.
    s->checkFileReference();
    EXPECT_EQ (s->getSampleStateAsString(), "Normal");

    // A path with an unresolved folder placeholder counts as missing, but the file name can still
    // be taken from its last part.
    StreamingSamplerSound::Ptr relative (new StreamingSamplerSound ("{PROJECT_FOLDER}sub/name.wav", soundPool));
    relative->checkFileReference();
    EXPECT_TRUE (relative->isMissing());
    EXPECT_EQ (relative->getFileName (false), "name.wav");
}

TEST_F (StreamingSamplerSoundFixture, ASampleFileWithACraftedCommentCountIsRefusedQuickly)
{
    // A sample dropped into a sampler is opened here, not through the pool: the 51-byte AIFF
    // whose comment chunk claims 65535 comments kept the framework's reader busy for 34 s.
    const auto crafted = folder.getChildFile ("crafted.aif");
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/comment-count.aif").copyFileTo (crafted));

    // Started before the sound is constructed, so that construction, lookup and opening all count
    // towards the limit.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (crafted.getFullPathName(), soundPool));
    s->checkFileReference();
    std::unique_ptr<juce::AudioFormatReader> preview (s->createReaderForPreview());

    EXPECT_EQ (preview, nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST_F (StreamingSamplerSoundFixture, ASampleFileOfFewerThanEightBitsIsNotOpened)
{
    // A 38-byte AIFF of 4 bits a sample, named by a sample map: its frames have no bytes, and
    // mapping the file divided by that.
    const auto crafted = folder.getChildFile ("four-bit.aif");
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("audio/four-bit.aif").copyFileTo (crafted));

    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (crafted.getFullPathName(), soundPool));
    s->checkFileReference();
    std::unique_ptr<juce::AudioFormatReader> preview (s->createReaderForPreview());
    EXPECT_EQ (preview, nullptr);

    // Asking for a preload of a file that cannot be opened has to end with an empty sound.
    s->setPreloadSize (2048);
    EXPECT_EQ (s->getSampleLength(), 0);
}

TEST_F (StreamingSamplerSoundFixture, ARequestAcrossTheLoopEndRepeatsTheLoopContiguously)
{
    struct Case { int loopStart, loopLength; };
    // The first loop is short and the second longer than the preload, so that both ways of serving
    // a loop are covered.
    const Case cases[] = { { 12000, 300 }, { 5000, 10000 } };

    for (const auto& c : cases)
    {
        auto s = makeSound();
        s->setLoopEnabled (true);
        s->setLoopEnd (c.loopStart + c.loopLength);
        s->setLoopStart (c.loopStart);

        const auto loopEnd = c.loopStart + c.loopLength;
        // 100 samples up to the loop end, then three full passes: 1000 samples from position 12200
        // for the short loop.
        const auto numSamples = 100 + 3 * c.loopLength;
        const auto result = fill (*s, numSamples, loopEnd - 100);

        for (int i = 0; i < numSamples; ++i)
        {
            // For the loop of 12000 to 12300, i = 99 expects file sample 12299, i = 100 jumps to
            // 12000, and i = 400 is back at 12000.
            const auto index = i < 100 ? loopEnd - 100 + i : c.loopStart + (i - 100) % c.loopLength;
            ASSERT_EQ (result.getSample (1, i), fileData.getSample (1, index)) << "loop " << c.loopLength << " at " << i;
        }
    }
}

// Positions count on past the loop end without wrapping, so the sound has to fold them back
// itself. A position a whole number of passes past the end must give the loop's start, not its
// end.
TEST_F (StreamingSamplerSoundFixture, ARequestStartingOnALoopBoundaryPastTheFirstPassReadsTheLoopsStart)
{
    // A loop too long to be held apart, so that the requests are read from the file.
    constexpr int loopStart = 5000, loopLength = 10000, loopEnd = loopStart + loopLength;

    auto s = makeSound();
    s->setLoopEnabled (true);
    s->setLoopEnd (loopEnd);
    s->setLoopStart (loopStart);

    // Besides exact boundaries after one, two and six passes, the list has a request that crosses
    // a further boundary, the positions one sample to either side of the loop end, and the loop
    // start on its first pass.
    const struct { int position, numSamples; } cases[] =
    {
        { loopEnd, 512 }, { loopEnd + loopLength, 512 }, { loopEnd + 5 * loopLength, 512 },
        { loopEnd, loopLength + 700 }, { loopEnd + 1, 512 }, { loopEnd - 1, 512 }, { loopStart, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from " + juce::String (c.position) + ", " + juce::String (c.numSamples) + " samples");
        const auto result = fill (*s, c.numSamples, c.position);

        for (int i = 0; i < c.numSamples; ++i)
        {
            const auto p = c.position + i;
            // Position 15000 gives 5000 + 10000 % 10000 = 5000, while 14999 is still inside the
            // first pass and stays 14999.
            const auto index = p < loopStart ? p : loopStart + (p - loopStart) % loopLength;
            ASSERT_EQ (result.getSample (0, i), fileData.getSample (0, index)) << "at " << i;
        }
    }
}

TEST_F (StreamingSamplerSoundFixture, InReleaseModeTheLoopIsIgnoredAndTheRequestEndsAtTheSampleEnd)
{
    auto s = makeSound();
    s->setLoopEnabled (true);
    s->setLoopEnd (20000);
    s->setLoopStart (19000);

    // Starts at 31768, far behind the loop end. With the loop obeyed this would fold back to
    // 19768; in release mode the file must simply run on to its end.
    const auto result = fill (*s, 4096, soundFileLength - 1000, true);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (result.getSample (0, i), fileData.getSample (0, soundFileLength - 1000 + i));

    // Only 1000 samples are left in the file, so the remaining 3096 keep the silence of the
    // cleared buffer.
    EXPECT_EQ (result.getMagnitude (1000, 4096 - 1000), 0.0f);
}

TEST_F (StreamingSamplerSoundFixture, TheCrossfadeNeverReachesBeforeThePlaybackStart)
{
    // The expected length is the smaller of the requested crossfade and the distance from sample
    // start to loop start: 1200 - 1000 leaves 200 of the 500 asked for, and equal starts leave
    // none.
    struct Case { int sampleStart, loopStart, crossfade, expectedLength; };
    const Case cases[] = {
        { 0, 3000, 500, 500 },
        { 0, 300, 500, 300 },
        { 1000, 1200, 500, 200 },
        { 1000, 1000, 500, 0 },
    };

    for (const auto& c : cases)
    {
        auto s = makeSound();
        // Set while the loop is still off, since a start at or past the loop start is refused once
        // looping.
        s->setSampleStart (c.sampleStart);
        s->setLoopEnabled (true);
        s->setLoopEnd (10000);
        s->setLoopStart (c.loopStart);
        s->setLoopCrossfade (c.crossfade);

        EXPECT_EQ (s->getCrossfadeArea().getLength(), c.expectedLength) << c.sampleStart << ", " << c.loopStart;
        // Shortening takes samples from the front of the area; its end stays at the loop end.
        EXPECT_EQ (s->getCrossfadeArea().getEnd(), 10000);
    }
}

// The blended samples are computed ahead of the reads, so a new curve has to rebuild them without
// the loop being set again.
TEST_F (StreamingSamplerSoundFixture, ChangingTheCrossfadeCurveChangesTheCrossfadeAtOnce)
{
    auto s = makeSound();
    s->setLoopEnabled (true);
    s->setLoopEnd (20000);
    s->setLoopStart (12000);
    s->setLoopCrossfade (1000);

    // The request covers exactly the crossfade, 19000 to 20000. Its sample 500 blends file sample
    // 19500 with 11500, which lies equally far into the 1000 samples before the loop start.
    const auto linear = fill (*s, 1000, 19000);
    s->setCrossfadeGamma (2.0f);
    const auto curved = fill (*s, 1000, 19000);

    // Halfway the linear curve gives both sides 0.5, the squared one 0.25.
    const auto expectedLinear = 0.5f * fileData.getSample (0, 19500) + 0.5f * fileData.getSample (0, 11500);
    // A gamma of 2 squares both gains, and 0.5 * 0.5 = 0.25.
    const auto expectedCurved = 0.25f * fileData.getSample (0, 19500) + 0.25f * fileData.getSample (0, 11500);

    EXPECT_NEAR (linear.getSample (0, 500), expectedLinear, 1.0e-6f);
    EXPECT_NEAR (curved.getSample (0, 500), expectedCurved, 1.0e-6f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
// The sample start and end are moved in from the file's ends, so that a query running over the
// whole file would give itself away.
TEST_F (StreamingSamplerSoundFixture, PeakZeroCrossingsAndBitRateComeFromThePlaybackRange)
{
    auto s = makeSound();
    s->setSampleStart (1000);
    s->setSampleEnd (9000);

    EXPECT_EQ (s->getBitRate(), 24);
    // The range is 8000 samples from 1000, and the peak is the larger of the two channels.
    EXPECT_FLOAT_EQ (s->calculatePeakValue(), juce::jmax (fileData.getMagnitude (0, 1000, 8000), fileData.getMagnitude (1, 1000, 8000)));

    const auto crossings = s->getZeroCrossings();
    ASSERT_FALSE (crossings.isEmpty());

    for (auto c : crossings)
    {
        // Crossings are counted from the sample start and mark rising ones in the first channel: a
        // value of 500 means file sample 1499 is negative and 1500 is not.
        ASSERT_LT (fileData.getSample (0, 1000 + c - 1), 0.0f) << c;
        ASSERT_GE (fileData.getSample (0, 1000 + c), 0.0f) << c;
    }

    EXPECT_FALSE (s->areFileHandlesOpen()) << "the queries give the file back";
}

TEST_F (StreamingSamplerSoundFixture, ReplacingTheFileReloadsThePreloadFromTheNewOne)
{
    auto s = makeSound();

    const auto other = folder.getChildFile ("other.wav");
    const testing::SampleFileSpec spec { "wav", 2, 16 };
    testing::writeSampleFile (folder, spec, testing::createTestSignal (2, 20000), "other");
    const auto otherData = testing::readWholeFile (formats, other);

    s->replaceFile (other.getFullPathName());

    // Replacing the file loads a preload of 8192 samples, not the 2048 the sound was made with.
    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 8192);
    // Both files hold the same signal here, one rounded to 24 bits and the other to 16, so only an
    // exact comparison tells which of them was loaded.
    EXPECT_EQ (s->getPreloadBuffer().getFloatBuffer().getSample (1, 100), otherData.getSample (1, 100));
    EXPECT_EQ (s->getFileName (false), "other.wav");
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** A sound of a file of its own, written at a rate and with metadata that no default gives,
    so that a replacement that took them from anywhere but the file's reader shows.
*/
class AudioFileReplacement  : public ::testing::Test
{
protected:
    // Differs from the 44100 Hz that writeSampleFile() uses.
    static constexpr double fileRate = 48000.0;

    AudioFileReplacement()
    {
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
    }

    ~AudioFileReplacement() override
    {
        folder.deleteRecursively();
    }

    // Looks up the format by extension in the pool's own manager and writes the test signal with
    // the fixture's rate and metadata. The name depends only on the extension, so a test looping
    // over cases must delete the file before the next one.
    juce::File writeOriginal (const juce::String& extension, int numChannels, int bitsPerSample, int numSamples = 20000)
    {
        auto target = folder.getChildFile ("original." + extension);
        auto* format = soundPool.getFormatManager().findFormatForFileExtension (extension);
        auto stream = target.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), fileRate, (unsigned int) numChannels,
                                                                                  bitsPerSample, metadata, 0));
        EXPECT_NE (writer, nullptr);
        // The writer has taken over the stream and will delete it, so the unique_ptr must let go
        // or it would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (testing::createTestSignal (numChannels, numSamples), 0, numSamples);
        // The writer is destroyed on return, which completes the header and closes the file before
        // a caller opens it.
        return target;
    }

    StreamingSamplerSound::Ptr makeSound (const juce::File& f)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (f.getFullPathName(), soundPool));
        s->checkFileReference();
        s->setPreloadSize (2048);
        return s;
    }

    /** A signal unlike the original: inverted, quieter and of another length. */
    static juce::AudioBuffer<float> makeNewData (int numChannels, int numSamples = 7000)
    {
        auto b = testing::createTestSignal (numChannels, numSamples);
        // Inverting and halving makes any old sample left in the file stand out in the comparison.
        b.applyGain (-0.5f);
        return b;
    }

    juce::File folder { juce::File::createTempFile ("replace") };
    StreamingSamplerSoundPool soundPool;
    juce::StringPairArray metadata { [] { juce::StringPairArray m; m.set (juce::WavAudioFormat::bwavDescription, "kick"); return m; }() };
};

// After each replacement the file is opened with a fresh reader, so the checks see what is on disk
// and not what the sound holds in memory.
TEST_F (AudioFileReplacement, ReplacingTheAudioFileWritesTheNewSamplesInTheFilesFormatAndProperties)
{
    struct Case { const char* extension; int numChannels, bitsPerSample; bool keepsMetadata; };
    const Case cases[] = {
        { "wav", 2, 24, true },
        { "wav", 1, 16, true },
        { "flac", 2, 24, false },      // JUCE's FLAC writer stores no metadata
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.numChannels));
        const auto original = writeOriginal (c.extension, c.numChannels, c.bitsPerSample);
        auto s = makeSound (original);
        const auto newData = makeNewData (c.numChannels);

        ASSERT_TRUE (s->replaceAudioFile (newData));
        EXPECT_FALSE (s->areFileHandlesOpen());
        EXPECT_EQ (testing::listFileNames (folder), juce::StringArray (original.getFileName())) << "no temporary file stays";

        std::unique_ptr<juce::AudioFormatReader> reader (soundPool.getFormatManager().createReaderFor (original));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), soundPool.getFormatManager().findFormatForFileExtension (c.extension)->getFormatName());
        EXPECT_EQ (reader->sampleRate, fileRate);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bitsPerSample);
        ASSERT_EQ ((int) reader->numChannels, c.numChannels);
        ASSERT_EQ (reader->lengthInSamples, newData.getNumSamples());

        if (c.keepsMetadata)
        {
            EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavDescription], "kick");
        }

        juce::AudioBuffer<float> readBack (c.numChannels, newData.getNumSamples());
        reader->read (&readBack, 0, newData.getNumSamples(), 0, true, true);
        // One step of the file's resolution, 1/32768 for 16 bits, allows for rounding on writing.
        const auto tolerance = 1.0f / (float) (1 << (c.bitsPerSample - 1));

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < newData.getNumSamples(); ++i)
                ASSERT_NEAR (readBack.getSample (ch, i), newData.getSample (ch, i), tolerance) << ch << ", " << i;

        // Reader and sound are let go before the file is deleted, so that neither still has it
        // open.
        reader.reset();
        s = nullptr;
        // The next case may use the same name, and JUCE's output stream appends to a file that
        // exists.
        original.deleteFile();
    }
}

// Too few and too many channels are both tried. A refusal must leave the file the same byte for
// byte and no temporary file beside it.
TEST_F (AudioFileReplacement, ABufferWithAnotherChannelCountThanTheSoundIsRefused)
{
    struct Case { int fileChannels, bufferChannels; };
    const Case cases[] = { { 2, 1 }, { 1, 2 }, { 2, 3 } };

    for (const auto& c : cases)
    {
        const auto original = writeOriginal ("wav", c.fileChannels, 16);
        juce::MemoryBlock before;
        original.loadFileAsData (before);
        auto s = makeSound (original);

        EXPECT_FALSE (s->replaceAudioFile (makeNewData (c.bufferChannels))) << c.fileChannels << " <- " << c.bufferChannels;

        juce::MemoryBlock after;
        original.loadFileAsData (after);
        EXPECT_TRUE (after == before);
        EXPECT_EQ (testing::listFileNames (folder), juce::StringArray (original.getFileName()));

        s = nullptr;
        original.deleteFile();
    }
}

// The original may be given up only once the new data is completely on disk, so a failed write at
// any stage must leave it as it was.
TEST_F (AudioFileReplacement, AFullDiskKeepsTheOldFileAndTheReplacementFails)
{
    // The smaller file fits into the stream's buffer whole, so the disk only fills up on the
    // last flush, after the writer has reported success.
    struct Case { int numSamples; };
    // In stereo at 16 bits these are 80000 and 12000 bytes of audio.
    const Case cases[] = { { 20000 }, { 3000 } };

    for (const auto& c : cases)
    {
        const auto original = writeOriginal ("wav", 2, 16);
        juce::MemoryBlock before;
        original.loadFileAsData (before);
        auto s = makeSound (original);
        const auto newData = makeNewData (2, c.numSamples);

        // Starts as true, so that only an answer from the call itself can satisfy the check.
        bool replaced = true;

        {
            // The disk is full only for the length of this scope; reading the file back and
            // cleaning up happen under normal conditions.
            const testing::ScopedFullDisk fullDisk;
            replaced = s->replaceAudioFile (newData);
        }

        EXPECT_FALSE (replaced) << c.numSamples;

        juce::MemoryBlock after;
        original.loadFileAsData (after);
        EXPECT_TRUE (after == before) << c.numSamples;
        EXPECT_EQ (testing::listFileNames (folder), juce::StringArray (original.getFileName())) << c.numSamples;

        s = nullptr;
        original.deleteFile();
    }
}

// Follows the count through closes with and without notification, a repeated close, a close during
// streaming and a reload of the preload.
TEST_F (AudioFileReplacement, ClosingAPlainFilesHandlesWithNotificationLowersThePoolsCount)
{
    auto s = makeSound (writeOriginal ("wav", 2, 16));
    ASSERT_TRUE (s->areFileHandlesOpen()) << "the preload leaves them open";
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 1) << "the preload's opening counts";

    // Raises the count from 1 to 4. The pool never goes below zero, so near zero a surplus
    // decrease would go unnoticed.
    for (int i = 0; i < 3; ++i)
        soundPool.fileOpened();

    // Closes the handles but leaves the count at 4, as the pool is not told.
    s->closeFileHandle (false);
    EXPECT_FALSE (s->areFileHandlesOpen());
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 4) << "closed without notification";

    s->getReader();
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 5);
    s->closeFileHandle (true);
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 4);

    s->closeFileHandle (true);
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 4) << "handles that were closed already close nothing";

    s->getReader();
    // A counted voice makes the close a no-op, and the pool must then not be told of one either.
    s->increaseVoiceCount();
    s->closeFileHandle (true);
    EXPECT_TRUE (s->areFileHandlesOpen()) << "a streaming voice keeps them open";
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 5);
    s->decreaseVoiceCount();

    juce::String error;
    // The handles are still open from the refused close. The reload uses them and then closes
    // them, taking the count from 5 to 4.
    ASSERT_TRUE (s->refreshPreload (2048, error));
    EXPECT_EQ (soundPool.getNumOpenFileHandles(), 4) << "reloading the preload gives the file back with notification";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
// A loop inside the preload writes its blended crossfade into it. Each change must bring the
// file's own samples back there, not just stop new blends.
TEST_F (StreamingSamplerSoundFixture, ALoopOnceHeldInThePreloadLeavesNoTraceThereOnceItIsOffOrMovedPastIt)
{
    struct Case
    {
        const char* change;
        std::function<void (StreamingSamplerSound&)> apply;
    };

    // Where the loop stays on, its new crossfade of 200 samples begins at 12200, 8800 or 19800,
    // well past the 2048 samples compared. The end is moved before the start, so the start does
    // not overtake it on the way.
    const Case cases[] = {
        { "loop off",                     [] (StreamingSamplerSound& s) { s.setLoopEnabled (false); } },
        { "short loop past the preload",  [] (StreamingSamplerSound& s) { s.setLoopEnd (12400); s.setLoopStart (12000); } },
        { "loop end past the preload",    [] (StreamingSamplerSound& s) { s.setLoopEnd (9000); } },
        { "long loop past the preload",   [] (StreamingSamplerSound& s) { s.setLoopEnd (20000); } },
    };

    for (const auto& c : cases)
    {
        auto sound = makeSound (2048);
        sound->setLoopEnabled (true);
        sound->setLoopEnd (1500);
        // With the end at 1500 and a crossfade of 200, samples 1300 to 1500 of the preload are
        // blended before the change is applied.
        sound->setLoopStart (1000);
        sound->setLoopCrossfade (200);
        c.apply (*sound);

        // The crossfade of a loop past the preload begins behind it: the preload is the file.
        const auto& preload = sound->getPreloadBuffer().getFloatBuffer();
        // Stays -1 if nothing differs; otherwise it holds the first differing index, which shows
        // in the failure message where the trace begins.
        int firstDifference = -1;

        for (int i = 0; i < 2048 && firstDifference < 0; ++i)
            if (preload.getSample (0, i) != fileData.getSample (0, i))
                firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << c.change;
    }
}

} // namespace
} // namespace orvo
