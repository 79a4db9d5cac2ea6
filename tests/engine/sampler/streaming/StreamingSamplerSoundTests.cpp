#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{
constexpr int soundFileLength = 8 * 4096;

class StreamingSamplerSoundFixture  : public ::testing::Test
{
protected:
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

    StreamingSamplerSound::Ptr makeSound (int preloadSize = 2048)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), formats));
        s->checkFileReference();
        s->setPreloadSize (preloadSize);
        return s;
    }

    /** Fills a buffer the way the loader does, with a voice streaming. */
    juce::AudioBuffer<float> fill (StreamingSamplerSound& s, int numSamples, int position, bool releaseMode = false)
    {
        pemra::PemraSampleBuffer target (true, 2, numSamples);
        target.clear();
        s.increaseVoiceCount();
        s.fillSampleBuffer (target, numSamples, position, releaseMode);
        s.decreaseVoiceCount();

        juce::AudioBuffer<float> result;
        result.makeCopyOf (target.getFloatBuffer());
        return result;
    }

    juce::File folder { juce::File::createTempFile ("sound") }, file;
    juce::AudioFormatManager formats;
    juce::AudioBuffer<float> fileData;
};

TEST_F (StreamingSamplerSoundFixture, SettersKeepTheRangesInOrder)
{
    auto s = makeSound();
    ASSERT_EQ (s->getSampleEnd(), soundFileLength);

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

    s->setLoopEnd (20000);
    s->setLoopStart (10000);
    s->setLoopEnabled (true);
    s->setSampleStart (10000);
    EXPECT_EQ (s->getSampleStart(), 100) << "a start at or past the loop start is refused while looping";
    s->setSampleEnd (20000);
    EXPECT_EQ (s->getSampleEnd(), soundFileLength) << "an end at or before the loop end is refused while looping";

    s->decreaseVoiceCount();
    EXPECT_EQ (s->getNumVoicesStreaming(), 0);
}

TEST_F (StreamingSamplerSoundFixture, ThePreloadHoldsAtLeast2048SamplesAndShortSamplesEntirely)
{
    auto s = makeSound (100);
    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 2048);
    EXPECT_FALSE (s->isEntireSampleLoaded());

    s->setSampleStartModulation (soundFileLength);
    EXPECT_TRUE (s->isEntireSampleLoaded()) << "a modulated start past the end needs the whole sample";

    s->setPreloadSize (0);
    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 0);
    EXPECT_EQ (s->getActualPreloadSize(), 0u);
}

TEST_F (StreamingSamplerSoundFixture, AMissingFileIsMissingUntilItIsFoundAndHasNoRate)
{
    const auto later = folder.getChildFile ("later.wav");
    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (later.getFullPathName(), formats));

    EXPECT_EQ (s->getSampleStateAsString(), "Missing");
    s->setPurged (true);
    EXPECT_EQ (s->getSampleStateAsString(), "Purged+Missing");
    s->setPurged (false);

    EXPECT_EQ (s->getSampleRate(), -1.0);
    EXPECT_EQ (s->getSampleRate(), -1.0);

    ASSERT_TRUE (file.copyFileTo (later));
    s->checkFileReference();
    EXPECT_EQ (s->getSampleStateAsString(), "Normal");

    StreamingSamplerSound::Ptr relative (new StreamingSamplerSound ("{PROJECT_FOLDER}sub/name.wav", formats));
    relative->checkFileReference();
    EXPECT_TRUE (relative->isMissing());
    EXPECT_EQ (relative->getFileName (false), "name.wav");
}

TEST_F (StreamingSamplerSoundFixture, ARequestAcrossTheLoopEndRepeatsTheLoopContiguously)
{
    struct Case { int loopStart, loopLength; };
    const Case cases[] = { { 12000, 300 }, { 5000, 10000 } };

    for (const auto& c : cases)
    {
        auto s = makeSound();
        s->setLoopEnabled (true);
        s->setLoopEnd (c.loopStart + c.loopLength);
        s->setLoopStart (c.loopStart);

        const auto loopEnd = c.loopStart + c.loopLength;
        const auto numSamples = 100 + 3 * c.loopLength;
        const auto result = fill (*s, numSamples, loopEnd - 100);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = i < 100 ? loopEnd - 100 + i : c.loopStart + (i - 100) % c.loopLength;
            ASSERT_EQ (result.getSample (1, i), fileData.getSample (1, index)) << "loop " << c.loopLength << " at " << i;
        }
    }
}

TEST_F (StreamingSamplerSoundFixture, InReleaseModeTheLoopIsIgnoredAndTheRequestEndsAtTheSampleEnd)
{
    auto s = makeSound();
    s->setLoopEnabled (true);
    s->setLoopEnd (20000);
    s->setLoopStart (19000);

    const auto result = fill (*s, 4096, soundFileLength - 1000, true);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (result.getSample (0, i), fileData.getSample (0, soundFileLength - 1000 + i));

    EXPECT_EQ (result.getMagnitude (1000, 4096 - 1000), 0.0f);
}

TEST_F (StreamingSamplerSoundFixture, TheCrossfadeNeverReachesBeforeThePlaybackStart)
{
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
        s->setSampleStart (c.sampleStart);
        s->setLoopEnabled (true);
        s->setLoopEnd (10000);
        s->setLoopStart (c.loopStart);
        s->setLoopCrossfade (c.crossfade);

        EXPECT_EQ (s->getCrossfadeArea().getLength(), c.expectedLength) << c.sampleStart << ", " << c.loopStart;
        EXPECT_EQ (s->getCrossfadeArea().getEnd(), 10000);
    }
}

TEST_F (StreamingSamplerSoundFixture, ChangingTheCrossfadeCurveChangesTheCrossfadeAtOnce)
{
    auto s = makeSound();
    s->setLoopEnabled (true);
    s->setLoopEnd (20000);
    s->setLoopStart (12000);
    s->setLoopCrossfade (1000);

    const auto linear = fill (*s, 1000, 19000);
    s->setCrossfadeGamma (2.0f);
    const auto curved = fill (*s, 1000, 19000);

    // Halfway the linear curve gives both sides 0.5, the squared one 0.25.
    const auto expectedLinear = 0.5f * fileData.getSample (0, 19500) + 0.5f * fileData.getSample (0, 11500);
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
TEST_F (StreamingSamplerSoundFixture, PeakZeroCrossingsAndBitRateComeFromThePlaybackRange)
{
    auto s = makeSound();
    s->setSampleStart (1000);
    s->setSampleEnd (9000);

    EXPECT_EQ (s->getBitRate(), 24);
    EXPECT_FLOAT_EQ (s->calculatePeakValue(), juce::jmax (fileData.getMagnitude (0, 1000, 8000), fileData.getMagnitude (1, 1000, 8000)));

    const auto crossings = s->getZeroCrossings();
    ASSERT_FALSE (crossings.isEmpty());

    for (auto c : crossings)
    {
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

    EXPECT_EQ (s->getPreloadBuffer().getNumSamples(), 8192);
    EXPECT_EQ (s->getPreloadBuffer().getFloatBuffer().getSample (1, 100), otherData.getSample (1, 100));
    EXPECT_EQ (s->getFileName (false), "other.wav");
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (StreamingSamplerSoundFixture, ALoopOnceHeldInThePreloadLeavesNoTraceThereOnceItIsOffOrMovedPastIt)
{
    struct Case
    {
        const char* change;
        std::function<void (StreamingSamplerSound&)> apply;
    };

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
        sound->setLoopStart (1000);
        sound->setLoopCrossfade (200);
        c.apply (*sound);

        // The crossfade of a loop past the preload begins behind it: the preload is the file.
        const auto& preload = sound->getPreloadBuffer().getFloatBuffer();
        int firstDifference = -1;

        for (int i = 0; i < 2048 && firstDifference < 0; ++i)
            if (preload.getSample (0, i) != fileData.getSample (0, i))
                firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << c.change;
    }
}

} // namespace
} // namespace orvo
