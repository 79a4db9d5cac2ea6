#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::SampleFileSpec;
using testing::VoiceRig;

// A whole number of codec blocks, which the codec reports as its length.
constexpr int signalLength = 8 * 4096;

struct StreamingCase
{
    SampleFileSpec file;
    int loopStart, loopEnd, crossfade, preloadSize;
};

void PrintTo (const StreamingCase& c, std::ostream* os)
{
    testing::PrintTo (c.file, os);
    *os << ", loop " << c.loopStart << "-" << c.loopEnd << " fade " << c.crossfade << " preload " << c.preloadSize;
}

/** Loops that sit in the preload (unrolled there), past it (held in a small loop buffer) and
    one longer than a small loop (streamed from the file at every pass).
*/
const StreamingCase streamingCases[] = {
    { { "wav", 2, 16 },   1200,  1500, 120, 2048 },
    { { "wav", 1, 24 },  12000, 12400, 200, 2048 },
    { { "wav", 2, 32 },  12000, 12300, 150, 2048 },
    { { "aif", 2, 24 },  12000, 12400, 100, 2048 },
    { { "aif", 1, 16 },   9000,  9300,  64, 4096 },
    { { "flac", 2, 16 }, 12000, 12400, 200, 2048 },
    { { "flac", 1, 24 },  1000,  1250, 100, 2048 },
    { { "pemra", 2, 16 }, 12000, 12400, 200, 2048 },
    { { "pemra", 1, 16 }, 12000, 12350, 100, 2048 },
    { { "wav", 2, 24 },   5000, 15000, 300, 2048 },
    { { "flac", 2, 24 },  5000, 15000, 300, 2048 },
};

class StreamedPlayback  : public ::testing::TestWithParam<StreamingCase>
{
protected:
    StreamedPlayback()
    {
        testing::registerTestFormats (formats);
        pool.startThread (juce::Thread::Priority::high);
    }

    juce::TemporaryFile folderHolder;
    juce::File folder { folderHolder.getFile() };
    juce::AudioFormatManager formats;
    SampleThreadPool pool;
};

TEST_P (StreamedPlayback, ALoopedCrossfadedSampleStreamsAsTheReferenceComputedFromTheFile)
{
    const auto& c = GetParam();
    ASSERT_TRUE (folder.createDirectory());

    const auto file = testing::writeSampleFile (folder, c.file, testing::createTestSignal (c.file.numChannels, signalLength));
    const auto fileData = testing::readWholeFile (formats, file);

    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), formats));
    sound->checkFileReference();
    sound->setDelayPreloadInitialisation (true);
    sound->setPreloadSize (c.preloadSize);
    sound->setLoopEnabled (true);
    sound->setLoopEnd (c.loopEnd);
    sound->setLoopStart (c.loopStart);
    sound->setLoopCrossfade (c.crossfade);
    sound->setDelayPreloadInitialisation (false);

    ASSERT_EQ (sound->getSampleLength(), signalLength);
    ASSERT_FALSE (sound->isEntireSampleLoaded());

    constexpr int numToRender = 40000;
    const auto expected = testing::renderLoopReference (fileData, c.loopStart, c.loopEnd, c.crossfade, numToRender);

    VoiceRig rig (pool);
    rig.start (*sound);

    juce::AudioBuffer<float> output (2, numToRender);
    output.clear();
    rig.render (output);

    EXPECT_NE (rig.voice.getLoadedSound(), nullptr) << "a looped voice ended";

    for (int ch = 0; ch < 2; ++ch)
    {
        int firstDifference = -1;

        for (int i = 0; i < numToRender && firstDifference < 0; ++i)
            if (output.getSample (ch, i) != expected.getSample (ch, i))
                firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << "channel " << ch << " differs first at " << firstDifference
                                        << ": " << (firstDifference >= 0 ? output.getSample (ch, firstDifference) : 0.0f)
                                        << " instead of " << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) : 0.0f);
    }

    EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, StreamedPlayback, ::testing::ValuesIn (streamingCases));

} // namespace
} // namespace orvo
