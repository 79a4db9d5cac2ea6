/*
 * Plays looped notes from a temporary monolith file and counts what each renderNextBlock call
 * allocates or waits for. One fixture per channel count writes the file and loads its sample map,
 * and the sounds of that round all read from it. Each combination of loop case, buffer type and
 * block size gets a new sound and a new voice, while a single thread pool does the background
 * loading. The test thread renders and, after each block, waits outside the watch for the voice's
 * loader to finish.
 */
#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "engine/sampler/streaming/StreamingSamplerSound.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

using orvo::testing::RealtimeWatch;

namespace
{
/** Quiet and loud blocks that differ between the sides, so the codec normalises them. */
juce::AudioBuffer<float> makeQuietAndLoudBlocks (int numChannels, int numSamples)
{
    return codec_fixtures::makeBlockLevelSignal (numChannels, numSamples, { 20000, 400, 90, 3000 }, { 90, 3000, 20000, 7 }, 3);
}

/** A normalised one-channel-file monolith of two samples, deleted with it. */
struct NormalisedMonolith
{
    explicit NormalisedMonolith (int numChannels)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("Realtime.ch1");

        juce::AudioBuffer<float> signal;
        // Room for both samples, which lie back to back in the file.
        signal.makeCopyOf (makeQuietAndLoudBlocks (numChannels, 2 * length));
        codec_fixtures::writeCodecFile (file, signal, true);

        juce::ValueTree sampleMap ("samplemap");

        // Sample 0 starts at frame 0 and sample 1 at 30011, each 30011 frames long.
        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree sample ("sample");
            sample.setProperty (orvo::PemraMonolithInfo::monolithOffset, i * length, nullptr);
            sample.setProperty (orvo::PemraMonolithInfo::monolithLength, length, nullptr);
            sample.setProperty (orvo::PemraMonolithInfo::sampleRateId, 44100.0, nullptr);
            sample.setProperty (orvo::PemraMonolithInfo::fileNameId, "s" + juce::String (i) + ".wav", nullptr);
            sampleMap.appendChild (sample, nullptr);
        }

        juce::Array<juce::File> files;
        files.add (file);
        info = new orvo::PemraMonolithInfo (files);
        info->loadSampleMap (sampleMap);
    }

    // Drops the info before deleting the folder, because an open file can stop the deletion on
    // some platforms. Sounds made from it should be gone by then.
    ~NormalisedMonolith()
    {
        info = nullptr;
        folder.deleteRecursively();
    }

    // Loop ends and release starts in the test have to stay below this; the highest is 25000.
    static constexpr int length = 30011;
    // The random name keeps test runs that overlap out of each other's files.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("rt-monolith-" + juce::Uuid().toString()) };
    orvo::PemraMonolithInfo::Ptr info;
};
} // namespace

/** Voices of a normalised monolith with float or 16-bit streaming buffers, at the host block
    sizes the guard plays: the 16-bit data converted into float buffers (preload, small loop,
    crossfade, release crossfade, a loop wrapped on the audio thread) allocates nothing and
    never waits.
*/
TEST (RealtimeGuardMonolithVoice, ConvertingAMonolithsSixteenBitDataNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Declared outside the loops, so it outlives the voices that load through it.
    orvo::SampleThreadPool pool;
    pool.startThread();

    // Loop in the preload with a release start (wrapped on the audio thread), a small
    // crossfaded loop past the preload, a long streamed crossfaded loop.
    // The last holds the whole sample in memory: the voice then wraps the loop itself.
    struct SoundCase { int loopStart, loopEnd, crossfade, releaseStart; bool reversed; bool wholeInMemory = false; };
    // The fifth loop is 7 samples long and spans 2048, so a block of 1300 at original pitch wraps
    // it about 185 times. The sixth spans 1024 in the same way.
    const SoundCase soundCases[] = {
        { 1000, 1700, 200, 20000, false },
        { 12000, 12400, 150, 25000, false },
        { 5000, 20000, 500, 0, true },
        { 3000, 9000, 300, 15000, false, true },
        // Short loops across two normalisation chunks, wrapped many times in a block.
        { 2045, 2052, 0, 15000, false, true },
        { 1000, 1100, 0, 15000, false, true },
    };

    const int blockSizes[] = { 1, 13, 64, 512, 1300 };

    for (int numChannels = 1; numChannels <= 2; ++numChannels)
    {
        NormalisedMonolith monolith (numChannels);

        for (const auto& s : soundCases)
        for (const bool floatBuffers : { true, false })
        for (const auto blockSize : blockSizes)
        {
            orvo::StreamingSamplerSound::Ptr sound (new orvo::StreamingSamplerSound (monolith.info, 0, 1));
            // Holds the preload back while the setters run; it is let go once size, direction and
            // loop are set.
            sound->setDelayPreloadInitialisation (true);
            sound->setSampleEnd (NormalisedMonolith::length);
            // 4096 frames cover the loop from 1000 to 1700 but not the one from 12000 to 12400.
            // The whole-sample case asks for 30075, more than the sample has.
            sound->setPreloadSize (s.wholeInMemory ? NormalisedMonolith::length + 64 : 4096);
            sound->setReversed (s.reversed);
            sound->setLoopEnabled (true);
            sound->setLoopEnd (s.loopEnd);
            sound->setLoopStart (s.loopStart);
            sound->setLoopCrossfade (s.crossfade);
            sound->setDelayPreloadInitialisation (false);

            // 0 stands for no release start, as in the reversed case.
            if (s.releaseStart > 0)
            {
                orvo::StreamingHelpers::ReleaseStartOptions::Ptr options (new orvo::StreamingHelpers::ReleaseStartOptions());
                options->releaseFadeTime = 700;
                sound->setReleaseStartOptions (options);
                sound->setReleaseStart (s.releaseStart);
            }

            orvo::StreamingSamplerVoice voice (&pool);
            // Sized for the most source samples a block can use, at the highest streaming pitch,
            // plus a few spare. Its data type has to match the one given to the voice below.
            pemra::PemraSampleBuffer temp (floatBuffers, 2, blockSize * (int) orvo::StreamingSamplerVoice::maxStreamingPitch + 16);
            voice.prepareToPlay (44100.0, blockSize);
            voice.setTemporaryVoiceBuffers (&temp, nullptr);
            voice.setStreamingBufferDataType (floatBuffers);

            juce::AudioBuffer<float> output (2, blockSize);
            // Slightly more than 40000 samples in total, beyond the sample's length, so the note
            // has to loop to last. For 1300 that is 31 blocks, or 40300 samples.
            const auto numBlocks = 40000 / blockSize + 1;
            auto& loader = voice.getLoader();

            RealtimeWatch::forgetCallSites();
            orvo::testing::RealtimeCounts counts;

            // Starting the note lies outside the watch; the counts cover rendering alone.
            voice.setPitchFactor (60, 60, sound.get(), 1.0);
            voice.startNote (60, 1.0f, sound.get(), 8192);

            // Ends early once the voice has let go of its sound.
            for (int block = 0; block < numBlocks && voice.getLoadedSound() != nullptr; ++block)
            {
                // The first half plays the loop, the second the release part. With blocks of 1300
                // the request comes at block 15, after 19500 samples.
                if (block == numBlocks / 2)
                    voice.requestReleaseStart();

                {
                    // Lives for one render call, so neither the release request nor the wait below
                    // adds to the sum.
                    RealtimeWatch watch;
                    voice.renderNextBlock (output, 0, blockSize);
                    counts += watch.getCounts();
                }

                // Blocks are rendered faster than in real time here, so the next one waits until
                // the background read is done. After five seconds the loop gives up and rendering
                // goes on.
                for (const auto end = juce::Time::getMillisecondCounter() + 5000;
                     (loader.isQueued() || loader.isRunning()) && juce::Time::getMillisecondCounter() < end;)
                    juce::Thread::yield();
            }

            // Built after the watched blocks, since joining strings allocates.
            const auto what = juce::String (numChannels) + " channels, loop " + juce::String (s.loopStart) + "-"
                              + juce::String (s.loopEnd) + (floatBuffers ? ", float" : ", 16-bit") + ", block "
                              + juce::String (blockSize);

            EXPECT_TRUE (counts.isClean()) << what << ": " << counts.toString();

            for (const auto& site : RealtimeWatch::getCallSites())
                ADD_FAILURE() << what << ": " << site.describe ("renderNextBlock");
        }
    }
}
