/*  Streams many voices from a codec monolith on disk, paced like an audio device, and reports
    how much of one core the audio thread needs, what the loading thread costs, and whether the
    disk kept up.

    streaming_benchmark [voices=256] [seconds=10] [folder=a temporary one]
*/

#include "benchmarks/BenchmarkMonolith.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numSamples = 16;
constexpr int fileLength = 64 * 4096;       // about 6 seconds
constexpr int loopStart = 4096;             // the loop is far longer than a block of memory,
constexpr int loopEnd = fileLength - 4096;  // so every pass streams from the file

// Used with the thread clock for the rendering thread's cost and with the process clock for all
// threads together. A sleeping thread uses no CPU time, so the pacing between blocks isn't counted
// as load.
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Writes the monolith's one channel file: numSamples stereo samples one after another. */
juce::File writeMonolith (const juce::File& folder)
{
    auto file = folder.getChildFile ("Benchmark_Streaming.ch1");
    file.deleteFile();

    pemra::OrvoLosslessAudioFormat format;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    // A created writer deletes its stream itself, so the unique_ptr has to let go here or the
    // stream would be freed twice.
    stream.release();

    juce::AudioBuffer<float> signal (2, fileLength);

    for (int index = 0; index < numSamples; ++index)
    {
        // A fixed seed per sample gives the same signal on each run. The noise adds at most 0.025
        // to the sine's 0.5, so nothing clips, and being unpredictable it keeps the codec from
        // shrinking the data to almost nothing.
        juce::Random random (index + 1);

        for (int c = 0; c < 2; ++c)
        {
            auto phase = 0.0f;
            // Radians per frame: the left channel of sample 0 steps by 0.01, about 70 Hz, and the
            // right channel of sample 15 by 0.041, about 288 Hz.
            const auto step = 0.01f + 0.002f * (float) index + 0.001f * (float) c;

            for (int i = 0; i < fileLength; ++i)
            {
                phase += step;
                signal.setSample (c, i, 0.5f * std::sin (phase) + 0.05f * (random.nextFloat() - 0.5f));
            }
        }

        // One writer appends the samples, so sample i begins at frame i * fileLength, e.g. sample
        // 3 at 786432. The sample map is built from the same constants and has to stay in step
        // with this layout.
        if (! writer->writeFromAudioSampleBuffer (signal, 0, fileLength))
        {
            std::cerr << "Can't write " << file.getFullPathName() << std::endl;
            std::exit (2);
        }
    }

    if (! writer->flush())
    {
        std::cerr << "Can't write " << file.getFullPathName() << std::endl;
        std::exit (2);
    }

    // Returning destroys the writer and its stream, so the file is closed before main asks for its
    // size.
    return file;
}

juce::ValueTree createSampleMap()
{
    return orvo::benchmarks::createMonolithMap (numSamples, fileLength, sampleRate);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const int numVoices = argc > 1 ? juce::String (argv[1]).getIntValue() : 256;
    const double seconds = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 10.0;

    juce::TemporaryFile temporaryFolder;
    const auto folder = argc > 3 ? juce::File (juce::String (argv[3])) : temporaryFolder.getFile();
    // By default the temporary name becomes a folder here. TemporaryFile removes it at the end of
    // main, which needs it to be empty, so the monolith has to be deleted before that.
    folder.createDirectory();

    std::cout << "Writing a monolith of " << numSamples << " samples to " << folder.getFullPathName() << std::endl;

    const auto monolithFile = writeMonolith (folder);
    const auto bytesOnDisk = monolithFile.getSize();

    juce::Array<juce::File> channelFiles;
    channelFiles.add (monolithFile);
    orvo::PemraMonolithInfo::Ptr monolith (new orvo::PemraMonolithInfo (channelFiles));
    monolith->loadSampleMap (createSampleMap());

    std::vector<orvo::StreamingSamplerSound::Ptr> sounds;

    for (int i = 0; i < numSamples; ++i)
    {
        orvo::StreamingSamplerSound::Ptr sound (new orvo::StreamingSamplerSound (monolith, 0, i));
        sound->setDelayPreloadInitialisation (true);
        sound->setSampleEnd (fileLength);
        sound->setPreloadSize (4096);
        sound->setLoopEnabled (true);
        sound->setLoopEnd (loopEnd);
        sound->setLoopStart (loopStart);
        // The 2048 frames of the crossfade fit into the 4096 frames that lie before the loop
        // start; keep that relation when changing either value.
        sound->setLoopCrossfade (2048);
        sound->setDelayPreloadInitialisation (false);
        sounds.push_back (sound);
    }

    orvo::SampleThreadPool pool;
    pool.startThread (juce::Thread::Priority::high);

    // One scratch buffer of 4112 frames is handed to all the voices. That works because the block
    // loop renders them one after another on this thread.
    pemra::PemraSampleBuffer temp (false, 2, blockSize * 8 + 16);
    std::vector<std::unique_ptr<orvo::StreamingSamplerVoice>> voices;

    for (int v = 0; v < numVoices; ++v)
    {
        auto voice = std::make_unique<orvo::StreamingSamplerVoice> (&pool);
        voice->prepareToPlay (sampleRate, blockSize);
        voice->setStreamingBufferDataType (false);
        voice->setTemporaryVoiceBuffers (&temp, nullptr);
        voices.push_back (std::move (voice));
    }

    juce::AudioBuffer<float> voiceOutput (2, blockSize), mix (2, blockSize);
    // Rounded down to whole blocks: 10 seconds give 861, so the percentages printed later are
    // taken over 9.996 seconds of audio.
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    const double blockSeconds = blockSize / sampleRate;

    double audioCpu = 0.0, maxBlockCpu = 0.0, maxDiskUsage = 0.0, diskUsageSum = 0.0;
    int numDiskUsageValues = 0;

    // Both clocks start after the file is written and the sounds and voices are set up, so that
    // work stays out of the figures.
    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto wallStart = juce::Time::getMillisecondCounterHiRes() * 0.001;

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto blockStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        // The voices start one after another over the first second, at notes around the root.
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = *voices[(size_t) v];

            // The rate truncates to 86 blocks, so of 256 voices the first three start in block 0
            // and the last in block 85. The block number matches once per voice: one that stops
            // early isn't started again and is missing from the final count. A run too short to
            // reach the last start block fails the final check too.
            if (voice.getLoadedSound() == nullptr && b == (v * (int) (sampleRate / blockSize)) / numVoices)
            {
                auto& sound = *sounds[(size_t) (v % numSamples)];
                // Notes lie within two semitones of the root, so the voices read at different
                // speeds: voice 7 plays sample 7 at its root, voice 9 plays sample 9 two semitones
                // up.
                voice.setPitchFactor (sound.getRootNote() + v % 5 - 2, sound.getRootNote(), &sound, 1.0);
                voice.startNote (sound.getRootNote(), 1.0f, &sound, 8192);
            }
        }

        mix.clear();

        for (auto& voice : voices)
        {
            if (voice->getLoadedSound() == nullptr)
                continue;

            voice->renderNextBlock (voiceOutput, 0, blockSize);
            mix.addFrom (0, 0, voiceOutput, 0, 0, blockSize);
            mix.addFrom (1, 0, voiceOutput, 1, 0, blockSize);

            const auto usage = (double) voice->getLoader().getDiskUsage();

            // Zero readings are left out, so the mean covers the readings that show disk work, not
            // each voice in each block.
            if (usage > 0.0)
            {
                maxDiskUsage = juce::jmax (maxDiskUsage, usage);
                diskUsageSum += usage;
                ++numDiskUsageValues;
            }
        }

        const auto blockCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - blockStart;
        audioCpu += blockCpu;
        maxBlockCpu = juce::jmax (maxBlockCpu, blockCpu);

        // Paced like a device: the next block is due one block later.
        const auto due = wallStart + (b + 1) * blockSeconds;
        // Due times count from the start of the run, not from the previous block, so oversleeping
        // doesn't add up. After a late block the loop skips the sleep until it has caught up.
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        if (due > now)
            std::this_thread::sleep_for (std::chrono::duration<double> (due - now));
    }

    const auto wall = juce::Time::getMillisecondCounterHiRes() * 0.001 - wallStart;
    const auto processCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const auto audioSeconds = numBlocks * blockSeconds;

    int failedRequests = 0, lateReads = 0, playing = 0;

    for (auto& voice : voices)
    {
        // The counters and the playing state are read before stopNote, so stopping the voices
        // can't change the result.
        failedRequests += voice->getLoader().getNumFailedRequests();
        lateReads += voice->getLoader().getNumLateReads();
        playing += voice->getLoadedSound() != nullptr ? 1 : 0;

        voice->stopNote (0.0f, false);
    }

    std::cout << "Voices: " << numVoices << " (" << playing << " still playing at the end), a codec monolith of " << numSamples
              << " samples, " << bytesOnDisk / 1024 << " KiB on disk\n"
              << "Rendered " << audioSeconds << " s of audio at 44.1 kHz in 512-sample blocks, paced (" << wall << " s wall)\n"
              << "Audio thread: " << 100.0 * audioCpu / audioSeconds << " % of one core (longest block "
              << 100.0 * maxBlockCpu / blockSeconds << " % of its time)\n"
              << "All threads: " << 100.0 * processCpu / audioSeconds << " % of one core\n"
              << "Disk usage of the loaders: largest " << maxDiskUsage << ", mean "
              << (numDiskUsageValues > 0 ? diskUsageSum / numDiskUsageValues : 0.0) << "\n"
              << "Failed requests: " << failedRequests << ", late reads: " << lateReads
              << ", jobs the pool could not queue: " << pool.getNumRejectedJobs() << std::endl;

    // The voices hold a pointer to the pool, so they go while it still exists. The sounds were
    // built on the monolith and are released before it, and the file is deleted last.
    voices.clear();
    pool.stopThread (2000);
    sounds.clear();
    monolith = nullptr;
    monolithFile.deleteFile();

    // Success needs each voice still playing, no failed or late read, and an average load below
    // one core. A single long block or a rejected job is printed but doesn't change the exit code.
    const auto ok = failedRequests == 0 && lateReads == 0 && playing == numVoices && audioCpu < audioSeconds;
    return ok ? 0 : 1;
}
