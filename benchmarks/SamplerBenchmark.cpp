/*  Plays many held notes on a sampler whose sounds stream from codec monoliths on disk, paced
    like an audio device, and reports how much of one core the audio thread needs in all and
    per playing voice.

    The map has one sample per key over four octaves in three velocity layers, every sample
    looped. The samples are recorded at 44.1 kHz and played at 48 kHz, so every voice
    resamples.

    sampler_benchmark [notes=256] [seconds=10] [folder=a temporary one] [slowdown=1]
    A slowdown paces the blocks that many times further apart, so that the loading thread keeps
    up under an instruction counter such as callgrind (which runs one thread at a time).

    sampler_benchmark group-notes measures instead what one note-on costs when a complex group
    manager picks its sounds from a map of 10,000 sounds (see measureGroupManagerNoteOns()).
*/

#include "benchmarks/BenchmarkMonolith.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#endif

// Without valgrind's headers a statement that does nothing, as the macro's own form is one.
#ifndef CALLGRIND_TOGGLE_COLLECT
 #define CALLGRIND_TOGGLE_COLLECT do {} while (false)
#endif

namespace
{
constexpr double fileSampleRate = 44100.0;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int lowestKey = 36;
constexpr int numKeys = 48;
constexpr int numLayers = 3;
constexpr int numSamples = numKeys * numLayers;
constexpr int fileLength = 65536;                  // about 1.5 seconds
constexpr int loopStart = 16384;
constexpr int loopEnd = fileLength - 1024;
constexpr int loopCrossfade = 2048;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** A host's view of the instrument: its own main controller with a main chain, rendered
    through the block-size adapter as a plug-in host would.
*/
class BenchmarkInstrument  : public juce::AudioProcessor,
                             public orvo::MainController
{
public:
    BenchmarkInstrument()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          mainChain (std::make_unique<orvo::ModulatorSynthChain> (this, "Master Chain", 256))
    {
        getKillStateHandler().setVoiceHandler (mainChain.get());
    }

    ~BenchmarkInstrument() override
    {
        getKillStateHandler().setVoiceHandler (nullptr);
        setBeingDeleted();
        mainChain = nullptr;
    }

    orvo::ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const orvo::ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    void prepareToPlay (double rate, int maximumBlockSize) override
    {
        setRateAndBufferSizeDetails (rate, maximumBlockSize);
        getBlockSizeAdapter().prepare (rate, maximumBlockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        getBlockSizeAdapter().process (buffer, midi);
    }

    const juce::String getName() const override                     { return "Sampler Benchmark"; }
    void releaseResources() override                                 {}
    double getTailLengthSeconds() const override                     { return 0.0; }
    bool acceptsMidi() const override                                { return true; }
    bool producesMidi() const override                               { return false; }
    juce::AudioProcessorEditor* createEditor() override              { return nullptr; }
    bool hasEditor() const override                                  { return false; }
    int getNumPrograms() override                                    { return 1; }
    int getCurrentProgram() override                                 { return 0; }
    void setCurrentProgram (int) override                            {}
    const juce::String getProgramName (int) override                 { return {}; }
    void changeProgramName (int, const juce::String&) override       {}
    void getStateInformation (juce::MemoryBlock&) override           {}
    void setStateInformation (const void*, int) override             {}

private:
    std::unique_ptr<orvo::ModulatorSynthChain> mainChain;
};

/** Writes the monolith's one channel file: numSamples stereo samples one after another. */
juce::File writeMonolith (const juce::File& folder)
{
    auto file = folder.getChildFile ("Benchmark_Sampler.ch1");
    file.deleteFile();

    pemra::OrvoLosslessAudioFormat format;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), fileSampleRate, 2, 16, {}, 0));
    stream.release();

    juce::AudioBuffer<float> signal (2, fileLength);

    for (int index = 0; index < numSamples; ++index)
    {
        juce::Random random (index + 1);
        const auto key = lowestKey + index / numLayers;
        const auto frequency = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        const auto level = 0.2f + 0.1f * (float) (index % numLayers);

        for (int c = 0; c < 2; ++c)
        {
            const auto step = juce::MathConstants<double>::twoPi * frequency * (1.0 + 0.001 * c) / fileSampleRate;

            for (int i = 0; i < fileLength; ++i)
                signal.setSample (c, i, level * (float) std::sin (step * i) + 0.02f * (random.nextFloat() - 0.5f));
        }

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

    return file;
}

juce::ValueTree createMonolithMap()
{
    return orvo::benchmarks::createMonolithMap (numSamples, fileLength, fileSampleRate);
}

/** One sound per monolith sample: its key, its velocity layer, its loop. */
void addSounds (orvo::ModulatorSampler& sampler, orvo::PemraMonolithInfo::Ptr monolith)
{
    using namespace orvo;

    for (int i = 0; i < numSamples; ++i)
    {
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (monolith, 0, i));
        mic->setDelayPreloadInitialisation (true);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        const auto key = lowestKey + i / numLayers;
        const auto layer = i % numLayers;
        const auto loVel = layer * 128 / numLayers;
        const auto hiVel = (layer + 1) * 128 / numLayers - 1;

        auto tree = ModulatorSamplerSound::createSampleTree (key, key, key, loVel, hiVel, 1);
        tree.setProperty (SampleIds::SampleEnd, fileLength, nullptr);
        tree.setProperty (SampleIds::LoopEnabled, 1, nullptr);
        tree.setProperty (SampleIds::LoopStart, loopStart, nullptr);
        tree.setProperty (SampleIds::LoopEnd, loopEnd, nullptr);
        tree.setProperty (SampleIds::LoopXFade, loopCrossfade, nullptr);

        sampler.addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));

        mic->setPreloadSize (ModulatorSampler::defaultPreloadSize);
        mic->setDelayPreloadInitialisation (false);
    }
}
//==============================================================================
/*  Note-on cost through the group manager's cache.

    10,000 sounds over keys 12..127, sorted into four cached keyswitch articulations, four
    round-robin groups and velocity layers; every note-on runs the manager's event hook and
    collection as the render loop does. The sounds never stream: only the choice is measured.
    The same notes on the same sampler without a manager (every sound tested) follow.
*/
namespace GroupNoteOns
{
    constexpr int numSounds = 10000;
    constexpr int firstKey = 12;
    constexpr int numMappedKeys = 128 - firstKey;
    double secondsPerNoteOn (orvo::ModulatorSampler& sampler, int numNoteOns, int& collected)
    {
        auto* gm = sampler.getGroupManager();
        collected = 0;

        const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        for (int i = 0; i < numNoteOns; ++i)
        {
            // Every 16th note is a keyswitch (keys 0..3).
            const auto key = i % 16 == 0 ? (i / 16) % 4 : firstKey + (i * 7) % numMappedKeys;
            orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, key, 1 + (i * 13) % 127, 1);
            e.setEventId ((std::uint16_t) (i + 1));

            if (gm != nullptr)
                gm->handleEvent (e);

            sampler.gatherMatchingSounds (e);
            collected += sampler.getSoundsToStart().size();
        }

        return (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start) / numNoteOns;
    }
}

int measureGroupManagerNoteOns()
{
    using namespace orvo;
    using namespace GroupNoteOns;

    juce::TemporaryFile temporaryFolder;
    const auto folder = temporaryFolder.getFile();
    folder.createDirectory();

    const auto monolithFile = writeMonolith (folder);
    juce::Array<juce::File> channelFiles;
    channelFiles.add (monolithFile);
    PemraMonolithInfo::Ptr monolith (new PemraMonolithInfo (channelFiles));
    monolith->loadSampleMap (createMonolithMap());

    registerModuleTypes();

    auto instrument = std::make_unique<BenchmarkInstrument>();
    auto* sampler = new ModulatorSampler (instrument.get(), "Sampler", 64);
    instrument->getMainSynthChain()->getHandler()->add (sampler, nullptr);

    const auto numVelocityLayers = numSounds / (numMappedKeys * 16) + 1;

    for (int i = 0; i < numSounds; ++i)
    {
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (monolith, 0, i % numSamples));
        mic->setDelayPreloadInitialisation (true);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        const auto key = firstKey + i % numMappedKeys;
        const auto articulation = 1 + (i / numMappedKeys) % 4;
        const auto group = 1 + (i / (numMappedKeys * 4)) % 4;
        const auto layer = (i / (numMappedKeys * 16)) % numVelocityLayers;

        // Bits 0-2: keyswitch (4 articulations), bits 3-5: round robin (4 groups).
        auto tree = ModulatorSamplerSound::createSampleTree (key, key, key, layer * 128 / numVelocityLayers,
                                                             (layer + 1) * 128 / numVelocityLayers - 1, 1);
        tree.setProperty (SampleIds::RRGroup, (juce::int64) (articulation | (group << 3)), nullptr);
        sampler->addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));
    }

    int collectedPlain = 0, collectedGrouped = 0;
    const auto plain = secondsPerNoteOn (*sampler, 2000, collectedPlain);

    sampler->enableGroupManager (true);

    {
        auto* gm = sampler->getGroupManager();
        ComplexGroupManager::ScopedUpdateDelayer sud (*gm);

        juce::ValueTree keyswitch ("Layer");
        keyswitch.setProperty ("type", "Keyswitch", nullptr);
        keyswitch.setProperty ("tokens", "a,b,c,d", nullptr);
        keyswitch.setProperty ("cached", true, nullptr);
        keyswitch.setProperty ("LoKey", 0, nullptr);
        keyswitch.setProperty ("isChromatic", true, nullptr);

        juce::ValueTree rr ("Layer");
        rr.setProperty ("type", "RR", nullptr);
        rr.setProperty ("tokens", "1,2,3,4", nullptr);

        gm->getLayerData().appendChild (keyswitch, nullptr);
        gm->getLayerData().appendChild (rr, nullptr);
    }

    constexpr int numNoteOns = 200000;
    const auto grouped = secondsPerNoteOn (*sampler, numNoteOns, collectedGrouped);

    std::cout << "Group manager note-ons: " << numSounds << " sounds over " << numMappedKeys << " keys, cached keyswitch x4, round robin x4, "
              << numVelocityLayers << " velocity layers\n"
              << "Through the group cache: " << grouped * 1.0e9 << " ns per note-on (" << (double) collectedGrouped / numNoteOns
              << " sounds collected on average)\n"
              << "Without a manager (every sound tested): " << plain * 1.0e9 << " ns per note-on\n";

    instrument->getMainSynthChain()->getHandler()->remove (sampler);
    instrument = nullptr;
    monolith = nullptr;
    monolithFile.deleteFile();
    return collectedGrouped > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 1 && juce::String (argv[1]) == "group-notes")
        return measureGroupManagerNoteOns();

    const int numNotes = argc > 1 ? juce::String (argv[1]).getIntValue() : 256;
    const double seconds = argc > 2 ? juce::String (argv[2]).getDoubleValue() : 10.0;

    juce::TemporaryFile temporaryFolder;
    const auto folder = argc > 3 ? juce::File (juce::String (argv[3])) : temporaryFolder.getFile();
    folder.createDirectory();

    std::cout << "Writing a monolith of " << numSamples << " samples to " << folder.getFullPathName() << std::endl;

    const auto monolithFile = writeMonolith (folder);
    const auto bytesOnDisk = monolithFile.getSize();

    juce::Array<juce::File> channelFiles;
    channelFiles.add (monolithFile);
    orvo::PemraMonolithInfo::Ptr monolith (new orvo::PemraMonolithInfo (channelFiles));
    monolith->loadSampleMap (createMonolithMap());

    orvo::registerModuleTypes();

    auto instrument = std::make_unique<BenchmarkInstrument>();
    auto* sampler = new orvo::ModulatorSampler (instrument.get(), "Sampler", 256);
    sampler->ensureDefaultEnvelope();
    instrument->getMainSynthChain()->getHandler()->add (sampler, nullptr);

    // Every note of the chord keeps playing, also a key struck twice.
    sampler->setAttribute (orvo::ModulatorSampler::SamplerRepeatMode, (float) orvo::ModulatorSampler::RepeatMode::DoNothing,
                           orvo::dispatch::DispatchType::ignore);

    addSounds (*sampler, monolith);

    // The voices are made on the message thread after the sampler joins the chain.
    for (int i = 0; i < 500 && sampler->getNumVoices() < 256; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    instrument->prepareToPlay (sampleRate, blockSize);

    // A map stored in monoliths streams 16-bit data, as the codec stores it.
    sampler->getSampleMap()->getTree().setProperty ("SaveMode", 2, nullptr);
    sampler->updateMemoryFigure (false);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    const double blockSeconds = blockSize / sampleRate;
    const double slowdown = argc > 4 ? juce::jmax (1.0, juce::String (argv[4]).getDoubleValue()) : 1.0;

    // The notes start one after another over the first second, so that the disk need not
    // preload them all at once; the measurement begins when all play.
    const int startBlocks = (int) (sampleRate / blockSize);
    double audioCpu = 0.0, maxBlockCpu = 0.0;
    int measuredBlocks = 0, maxVoices = 0;
    long long voiceBlocks = 0;

    const auto wallStart = juce::Time::getMillisecondCounterHiRes() * 0.001;

    // All threads are measured over the same blocks as the audio thread: the start, when
    // the disk preloads every note, is left out of both.
    double processStart = 0.0, measureWallStart = 0.0;

    for (int b = 0; b < startBlocks + numBlocks; ++b)
    {
        juce::MidiBuffer midi;

        for (int n = 0; n < numNotes; ++n)
        {
            if (b == (n * startBlocks) / numNotes)
            {
                const auto key = lowestKey + (n * 7) % numKeys;
                const auto velocity = 20 + 40 * ((n / numKeys) % numLayers);
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), (n * 37) % blockSize);
            }
        }

        buffer.clear();

        if (b == startBlocks)
        {
            processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
            measureWallStart = juce::Time::getMillisecondCounterHiRes() * 0.001;
        }

        // Under callgrind (--collect-atstart=no) only the measured blocks are counted.
        const auto blockStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);

        if (b >= startBlocks)
            CALLGRIND_TOGGLE_COLLECT;

        instrument->processBlock (buffer, midi);

        if (b >= startBlocks)
            CALLGRIND_TOGGLE_COLLECT;

        const auto blockCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - blockStart;

        const auto numVoices = sampler->getNumActiveVoices();
        maxVoices = juce::jmax (maxVoices, numVoices);

        if (b >= startBlocks)
        {
            audioCpu += blockCpu;
            maxBlockCpu = juce::jmax (maxBlockCpu, blockCpu);
            voiceBlocks += numVoices;
            ++measuredBlocks;
        }

        // Paced like a device: the next block is due one block later.
        const auto due = wallStart + (b + 1) * blockSeconds * slowdown;
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        if (due > now)
            std::this_thread::sleep_for (std::chrono::duration<double> (due - now));
    }

    // The quietest note (the lowest layer struck at velocity 20, as a run of one note plays it)
    // peaks near 0.05: a last block far quieter than that streamed nothing real.
    const auto lastPeak = buffer.getMagnitude (0, blockSize);

    const auto wallEnd = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto wall = wallEnd - wallStart;
    const auto measuredWall = wallEnd - measureWallStart;
    const auto processCpu = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const auto allThreadsShare = 100.0 * processCpu / (measuredWall > 0.0 ? measuredWall / slowdown : 1.0);
    const auto audioSeconds = measuredBlocks * blockSeconds;
    const auto meanVoices = measuredBlocks > 0 ? (double) voiceBlocks / measuredBlocks : 0.0;
    const auto share = 100.0 * audioCpu / audioSeconds;

    int failedRequests = 0, lateReads = 0;

    for (int i = 0; i < sampler->getNumVoices(); ++i)
    {
        auto& loader = static_cast<orvo::ModulatorSamplerVoice*> (sampler->getVoice (i))->getStreamingVoice().getLoader();
        failedRequests += loader.getNumFailedRequests();
        lateReads += loader.getNumLateReads();
    }

    std::cout << "Notes: " << numNotes << " held; voices reached: " << maxVoices << ", " << meanVoices << " on average while measured\n"
              << "Map: " << numKeys << " keys x " << numLayers << " velocity layers, looped, a codec monolith of "
              << bytesOnDisk / 1024 << " KiB on disk, 44.1 kHz samples played at 48 kHz\n"
              << "Measured " << audioSeconds << " s of audio in 512-sample blocks, paced (" << wall << " s wall in all)\n"
              << "Audio thread: " << share << " % of one core (longest block " << 100.0 * maxBlockCpu / blockSeconds
              << " % of its time)\n"
              << "Per voice: " << (meanVoices > 0.0 ? share / meanVoices : 0.0) << " % of one core (" << voiceBlocks
              << " voice blocks measured)\n"
              << "All threads: " << allThreadsShare << " % of one core while measured, "
              << (meanVoices > 0.0 ? allThreadsShare / meanVoices : 0.0) << " % per voice\n"
              << "Failed requests: " << failedRequests << ", late reads: " << lateReads << "\n"
              << "Peak of the last block: " << lastPeak << std::endl;

    instrument->getMainSynthChain()->getHandler()->remove (sampler);
    instrument = nullptr;
    monolith = nullptr;
    monolithFile.deleteFile();

    const auto ok = failedRequests == 0 && lateReads == 0 && maxVoices == numNotes && audioCpu < audioSeconds && lastPeak > 0.01f;
    return ok ? 0 : 1;
}
