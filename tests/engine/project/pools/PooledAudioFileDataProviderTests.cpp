/*
 * Checks that the provider turns a file reference into a loaded audio entry, and how it resolves
 * references and its root folder. The fixture owns a temporary folder, a controller and the
 * provider built on that controller. writeWav puts real WAV files into the folder, and the tests
 * hand their full paths to loadFile. The other tests use the project's AudioFiles folder, which is
 * where placeholder references lead.
 */
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
struct ProviderFixture  : public ::testing::Test
{
    ProviderFixture()
    {
        // createTempFile only picks an unused name, so the folder has to be made before writeWav
        // can open a stream inside it.
        folder.createDirectory();
    }

    ~ProviderFixture() override
    {
        folder.deleteRecursively();
    }

    /** A 48 kHz stereo WAV with the given metadata; answers its full path. */
    juce::String writeWav (const juce::String& name, const juce::StringPairArray& metadata, int numSamples = 1000)
    {
        const auto f = folder.getChildFile (name);
        juce::AudioBuffer<float> b (2, numSamples);

        // The right channel runs 7 steps ahead of the left, so swapped channels show up. The
        // values are multiples of 1/64, which a float holds exactly, so the test can compare with
        // EXPECT_EQ.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, (float) ((i + 7 * c) % 64) / 64.0f);

        juce::WavAudioFormat wav;
        // The writer takes over the released stream. It is destroyed when this method returns,
        // which closes the file before the caller loads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (f.createOutputStream().release(), 48000.0, 2, 32, metadata, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (b, 0, numSamples);

        return f.getFullPathName();
    }

    static juce::StringPairArray loopMetadata (int start, int end)
    {
        juce::StringPairArray m;
        m.set ("NumSampleLoops", "1");
        m.set ("Loop0Type", "0");
        m.set ("Loop0Start", juce::String (start));
        m.set ("Loop0End", juce::String (end));
        return m;
    }

    juce::File folder { juce::File::createTempFile ("pooled_provider") };
    testing::TestMainController mc;
    // Declared after mc, so it is destroyed first and its controller pointer stays valid for its
    // whole life.
    juce::ReferenceCountedObjectPtr<PooledAudioFileDataProvider> provider { new PooledAudioFileDataProvider (&mc) };
};
}

TEST_F (ProviderFixture, LoadsThePoolEntrysAudioWithItsRateAndTheLoopItsFileHolds)
{
    struct Case
    {
        const char* name;
        bool hasLoop;
        int start, end;
    };

    // A file without loop metadata must give the empty range 0 to 0, while a loop that starts at
    // sample 0 must still be reported as 0 to 500.
    const Case cases[] = {
        { "plain.wav", false, 0, 0 },
        { "from_zero.wav", true, 0, 500 },
        { "inside.wav", true, 100, 900 },
    };

    for (const auto& c : cases)
    {
        const auto path = writeWav (c.name, c.hasLoop ? loopMetadata (c.start, c.end) : juce::StringPairArray());
        auto s = provider->loadFile (path);

        ASSERT_NE (s, nullptr) << c.name;
        ASSERT_TRUE (s->isOk()) << c.name;
        EXPECT_EQ (s->reference, path) << c.name;
        EXPECT_EQ (s->sampleRate, 48000.0) << c.name;
        ASSERT_EQ (s->buffer.getNumChannels(), 2) << c.name;
        ASSERT_EQ (s->buffer.getNumSamples(), 1000) << c.name;
        // Sample 10 of channel 1 was written as (10 + 7) % 64 = 17, hence 17/64.
        EXPECT_EQ (s->buffer.getSample (1, 10), 17.0f / 64.0f) << c.name;
        EXPECT_EQ (s->loopRange, juce::Range<int> (c.start, c.end)) << c.name;
    }
}

TEST_F (ProviderFixture, EmptyAndUnknownReferences)
{
    // An empty reference gives no object at all, whereas a missing file gives an object whose
    // result carries the error text.
    EXPECT_EQ (provider->loadFile ({}), nullptr);
    EXPECT_EQ (provider->parseFileReference ({}), juce::File());

    const auto absent = folder.getChildFile ("absent.wav").getFullPathName();
    auto failed = provider->loadFile (absent);
    ASSERT_NE (failed, nullptr);
    EXPECT_FALSE (failed->isOk());
    EXPECT_EQ (failed->r.getErrorMessage(), absent + " not found");

    const auto audioFolder = mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    EXPECT_EQ (provider->parseFileReference ("{PROJECT_FOLDER}loops/a.wav"), audioFolder.getChildFile ("loops/a.wav"));
    EXPECT_EQ (provider->parseFileReference (absent), juce::File (absent));
}

TEST_F (ProviderFixture, TheRootIsTheFolderSetHereOrElseTheProjectsAudioFolder)
{
    const auto audioFolder = mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::AudioFiles);
    EXPECT_EQ (provider->getRootDirectory(), audioFolder);

    provider->setRootDirectory (folder);
    EXPECT_EQ (provider->getRootDirectory(), folder);

    // A path that is no existing folder drops the earlier setting too: the root goes back to the
    // audio folder instead of staying at the last good one.
    provider->setRootDirectory (folder.getChildFile ("not_a_folder"));
    EXPECT_EQ (provider->getRootDirectory(), audioFolder);
}

} // namespace orvo
