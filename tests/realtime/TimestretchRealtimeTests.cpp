#include "engine/sampler/stretch/timestretch_holder.h"
#include "tests/realtime/support/BufferedStreamingVoice.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/TemporaryWavFile.h"

#include <gtest/gtest.h>

using orvo::testing::BufferedStreamingVoice;
using orvo::testing::RealtimeWatch;
using orvo::testing::TemporaryWavFile;

/** A voice stretches on the audio thread: the holder's process and transpose calls, with the
    default engine behind them, take no memory and wait for nothing, whatever the ratio, the
    block length or the pitch.
*/
TEST (RealtimeGuardTimestretch, StretchingAndTransposingNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    orvo::timestretch_holder holder (true);
    holder.configure (2, 44100.0);

    constexpr int maxBlock = 10000;
    std::vector<float> inLeft (2 * maxBlock), inRight (2 * maxBlock), outLeft (2 * maxBlock), outRight (2 * maxBlock);

    for (size_t i = 0; i < inLeft.size(); ++i)
        inLeft[i] = inRight[i] = 0.3f * (float) std::sin (0.05 * (double) i);

    std::vector<float> resampleMemory (4 * maxBlock);

    const struct { int numInput; int numOutput; double semitones; double resampleRatio; } blocks[] =
    {
        { 512, 512, 0.0, 1.0 },
        { 256, 512, 12.0, 1.0 },
        { 1024, 512, -12.0, 1.0 },
        { 7, 3, 5.0, 1.0 },
        { 9000, 4500, 0.0, 1.0 },       // longer than the engine takes in one pass
        { 512, 512, 3.0, 0.5 },
        { 300, 600, -7.0, 2.0 },
    };

    RealtimeWatch::forgetCallSites();
    orvo::testing::RealtimeCounts counts;

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& b : blocks)
        {
            const float* input[] = { inLeft.data(), inRight.data() };
            float* output[] = { outLeft.data(), outRight.data() };

            RealtimeWatch watch;
            holder.setResampleBuffer (b.resampleRatio, resampleMemory.data(), (int) resampleMemory.size());
            holder.setTransposeSemitones (b.semitones, 0.0);
            juce::ignoreUnused (holder.getLatency (1.0));
            holder.process (input, b.numInput, output, b.numOutput);
            counts += watch.getCounts();
        }
    }

    EXPECT_TRUE (counts.isClean()) << counts.toString();

    for (const auto& site : RealtimeWatch::getCallSites())
        ADD_FAILURE() << site.describe ("process");
}

/** Stretching voices that start notes of a mono and a stereo sound in turn neither allocate nor
    wait on the audio thread after their first block, in each latency-skip mode that configures
    the engine there, at the host block sizes the guard plays.
*/
TEST (RealtimeGuardTimestretch, StretchingVoicesAlternatingMonoAndStereoSoundsNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const TemporaryWavFile monoFile (TemporaryWavFile::makeSines (1, 8 * 4096), 44100.0);
    const TemporaryWavFile stereoFile (TemporaryWavFile::makeSines (2, 8 * 4096), 44100.0);
    orvo::StreamingSamplerSoundPool soundPool;
    soundPool.getFormatManager().registerBasicFormats();

    juce::ReferenceCountedArray<orvo::StreamingSamplerSound> sounds;

    for (const auto* f : { &monoFile, &stereoFile })
        sounds.add (BufferedStreamingVoice::loadSound (f->file, soundPool));

    ASSERT_FALSE (sounds[0]->isStereo());
    ASSERT_TRUE (sounds[1]->isStereo());

    orvo::SampleThreadPool pool;
    pool.startThread();

    // Any mode other than the loading thread's configures and resets the engine on the
    // audio thread without a skip.
    const int modes[] = { orvo::StreamingSamplerVoice::skipInAudioThread, 0 };
    const int blockSizes[] = { 1, 13, 64, 512, 1300, 4096 };

    for (const auto mode : modes)
    {
        for (const auto blockSize : blockSizes)
        {
            BufferedStreamingVoice stretching (pool, blockSize, true);
            auto& voice = stretching.voice;
            voice.latencySkipMode = mode;

            juce::AudioBuffer<float> output (2, blockSize);
            const auto numBlocksPerNote = juce::jlimit (2, 8, 2048 / blockSize);

            RealtimeWatch::forgetCallSites();
            orvo::testing::RealtimeCounts counts;
            bool firstBlock = true;

            for (int note = 0; note < 6; ++note)
            {
                auto* sound = sounds[note % 2].get();
                voice.setPitchFactor (60, 60, sound, 1.0);

                for (int block = 0; block < numBlocksPerNote; ++block)
                {
                    output.clear();

                    {
                        RealtimeWatch watch;

                        if (block == 0)
                            voice.startNote (60, 1.0f, sound, 8192);

                        voice.renderNextBlock (output, 0, blockSize);

                        if (! firstBlock)
                            counts += watch.getCounts();
                    }

                    firstBlock = false;
                    stretching.waitForReads();
                }

                voice.stopNote (0.0f, false);
            }

            EXPECT_TRUE (counts.isClean()) << "mode " << mode << ", block " << blockSize << ": " << counts.toString();

            for (const auto& site : RealtimeWatch::getCallSites())
                ADD_FAILURE() << "mode " << mode << ", block " << blockSize << ": " << site.describe ("renderNextBlock");

            if (! counts.isClean())
                return;
        }
    }
}
