#include "tests/realtime/support/BufferedStreamingVoice.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/TemporaryWavFile.h"

#include <gtest/gtest.h>

using orvo::testing::BufferedStreamingVoice;
using orvo::testing::RealtimeWatch;
using orvo::testing::TemporaryWavFile;

/** A playing voice jumps inside its preload, to the preload's end, beyond it and past the
    sample's end, while its reads wait or are over, at the host block sizes the guard plays,
    with and without stretching: the jumps and the blocks after them neither allocate nor wait.
*/
TEST (RealtimeGuardStreamingSeek, SeeksAndTheBlocksAfterThemNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const TemporaryWavFile file (TemporaryWavFile::makeSines (2, 8 * 4096), 44100.0);
    orvo::StreamingSamplerSoundPool soundPool;
    soundPool.getFormatManager().registerBasicFormats();
    auto sound = BufferedStreamingVoice::loadSound (file.file, soundPool);

    orvo::SampleThreadPool pool;
    pool.startThread();

    const double targets[] = { 100.0, 8189.5, 8190.0, 8192.0, 20000.25, 1.0e9, 3000.0 };
    const int blockSizes[] = { 1, 13, 64, 512, 1300 };

    // Without stretching, and stretching with the latency skipped on either thread: a
    // stretching voice starts its engine afresh after a jump.
    const int stretchModes[] = { 0, orvo::StreamingSamplerVoice::skipInAudioThread, orvo::StreamingSamplerVoice::skipOnLoadingThread };

    for (const auto stretchMode : stretchModes)
    for (const auto blockSize : blockSizes)
    {
        BufferedStreamingVoice buffered (pool, blockSize, stretchMode != 0);
        auto& voice = buffered.voice;

        if (stretchMode != 0)
        {
            voice.latencySkipMode = stretchMode;
            voice.stretchRatio = 0.75;
        }

        juce::AudioBuffer<float> output (2, blockSize);

        RealtimeWatch::forgetCallSites();
        orvo::testing::RealtimeCounts counts;

        for (int round = 0; round < 2; ++round)
        {
            voice.setPitchFactor (60, 60, sound.get(), 1.0);
            voice.startNote (60, 1.0f, sound.get(), 8192);

            for (const auto target : targets)
            {
                // The first seek of a round comes while the note's first read may still wait.
                {
                    RealtimeWatch watch;
                    juce::ignoreUnused (voice.seek (target));
                    counts += watch.getCounts();
                }

                for (int block = 0; block < 3 && voice.getLoadedSound() != nullptr; ++block)
                {
                    {
                        RealtimeWatch watch;
                        voice.renderNextBlock (output, 0, blockSize);
                        counts += watch.getCounts();
                    }

                    buffered.waitForReads();
                }

                if (voice.getLoadedSound() == nullptr)
                    voice.startNote (60, 1.0f, sound.get(), 8192);
            }

            voice.stopNote (0.0f, false);
        }

        EXPECT_TRUE (counts.isClean()) << "stretch " << stretchMode << ", block " << blockSize << ": " << counts.toString();

        for (const auto& site : RealtimeWatch::getCallSites())
            ADD_FAILURE() << "stretch " << stretchMode << ", block " << blockSize << ": " << site.describe ("seek");
    }
}
