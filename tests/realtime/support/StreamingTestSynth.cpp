/*
 * Builds a small synth that streams one generated, looped WAV file from disk, so that tests can
 * exercise sample streaming without any sample content of their own. The constructor creates the
 * voices on the sample manager's thread pool and gives them a single shared sound. Each voice
 * wraps a streaming voice: the wrapper handles modulation and effects, the inner one delivers the
 * samples. prepareToPlay() has to run before rendering, as it sizes the temporary buffer, and
 * waitForTheDisk() lets a test hold on until background reads have finished.
 */
#include "tests/realtime/support/StreamingTestSynth.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/effects/EffectProcessorChain.h"

namespace orvo::testing
{

namespace
{
    // 32768 samples, about 0.74 seconds at 44.1 kHz.
    constexpr int sampleLength = 8 * 4096;

    /** The looped WAV file every instance plays: written once per run, deleted at its end. */
    struct GuardSampleFile
    {
        GuardSampleFile()
        {
            juce::AudioBuffer<float> signal (2, sampleLength);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sampleLength; ++i)
                    signal.setSample (c, i, 0.3f * std::sin (0.05f * (float) i * (float) (c + 1)) + 0.1f * std::sin (0.0031f * (float) i));

            juce::WavAudioFormat wav;
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
            // The writer owns the stream now and deletes it, so the unique_ptr has to let go. The
            // file is complete when the writer goes at the end of this constructor.
            stream.release();
            writer->writeFromAudioSampleBuffer (signal, 0, sampleLength);
        }

        ~GuardSampleFile()      { file.deleteFile(); }

        juce::File file { juce::File::createTempFile ("wav") };
    };

    juce::File getSampleFile()
    {
        // Created by the first synth that asks and destroyed at program exit, which deletes the
        // file.
        static const GuardSampleFile sampleFile;
        return sampleFile.file;
    }

    class StreamingTestVoice  : public ModulatorSynthVoice
    {
    public:
        StreamingTestVoice (StreamingTestSynth* ownerSynth, SampleThreadPool* pool)
            : ModulatorSynthVoice (ownerSynth), streamingVoice (pool)
        {
            // Every voice is given the same buffer of the owner, so it can't hold anything a voice
            // needs from one block to the next.
            streamingVoice.setTemporaryVoiceBuffers (&ownerSynth->getTemporaryBuffer(), nullptr);
        }

        void prepareToPlay (double sampleRate, int blockSize) override
        {
            streamingVoice.prepareToPlay (sampleRate, blockSize);
            ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
        }

        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel) override
        {
            ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

            // Every key plays at the root, so renders repeat exactly at any block size.
            auto* sound = static_cast<StreamingSamplerSound*> (s);
            streamingVoice.setPitchFactor (sound->getRootNote(), sound->getRootNote(), sound, 1.0);
            streamingVoice.startNote (midiNoteNumber, velocity, s, pitchWheel);
        }

        void computeBlock (int startSample, int numSamples) override
        {
            // The order matters: the samples land in voiceBuffer first, then gain modulation and
            // the voice effects change them in place.
            streamingVoice.renderNextBlock (voiceBuffer, startSample, numSamples);
            applyGainModulationToVoice (startSample, numSamples, false);
            getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
        }

        void checkRelease() override
        {
            // Without a loaded sound the streaming voice has nothing left to play, so the whole
            // voice is reset instead of waiting for the envelopes.
            if (streamingVoice.getLoadedSound() == nullptr)
                resetVoice();
            else
                ModulatorSynthVoice::checkRelease();
        }

        void resetVoice() override
        {
            streamingVoice.resetVoice();
            ModulatorSynthVoice::resetVoice();
        }

        const SampleLoader& getLoader()                 { return streamingVoice.getLoader(); }

    private:
        StreamingSamplerVoice streamingVoice;
    };
}

StreamingTestSynth::StreamingTestSynth (MainController* mc, const juce::String& id, int numberOfVoices)
    : ModulatorSynth (mc, id, numberOfVoices)
{
    auto* pool = mc->getSampleManager().getGlobalSampleThreadPool();

    for (int i = 0; i < numberOfVoices; ++i)
        addVoice (new StreamingTestVoice (this, pool));

    // The formats must be known before the sound opens its WAV file.
    soundPool.getFormatManager().registerBasicFormats();

    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (getSampleFile().getFullPathName(), soundPool));
    sound->checkFileReference();
    // Preload initialisation is held back while the size and loop are set, and allowed again once
    // they are complete.
    sound->setDelayPreloadInitialisation (true);
    // More than a host block of 4096 after the latest start, so that the first read is done
    // before the voice leaves the preload whatever the host's block size.
    sound->setPreloadSize (8192);
    sound->setLoopEnabled (true);
    // The loop runs from 20000 to 31768, so 11768 samples repeat and the 500-sample crossfade fits
    // easily.
    sound->setLoopEnd (sampleLength - 1000);
    sound->setLoopStart (20000);
    sound->setLoopCrossfade (500);
    sound->setDelayPreloadInitialisation (false);
    addSound (sound.get());

    completeChainSetup();
}

StreamingTestSynth::~StreamingTestSynth()
{
    // The sound reads through the format manager, which goes before the base's sounds.
    clearSounds();
}

void StreamingTestSynth::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // Room for the source samples one block can use at the highest streaming pitch. If that limit
    // were 8, a block of 512 would need 512 * 8 + 16 = 4112 samples.
    tempBuffer.setSize (2, samplesPerBlock * (int) StreamingSamplerVoice::maxStreamingPitch + 16);
    tempBuffer.clear();
    ModulatorSynth::prepareToPlay (newSampleRate, samplesPerBlock);
}

// Waits up to 5 seconds for each voice in turn and returns without a report if time runs out. Call
// it outside a watch, because its yields would count as lock waits.
void StreamingTestSynth::waitForTheDisk() const
{
    for (int i = 0; i < getNumVoices(); ++i)
    {
        // The cast holds because the constructor adds only StreamingTestVoice objects.
        auto& loader = static_cast<StreamingTestVoice*> (getVoice (i))->getLoader();
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while ((loader.isQueued() || loader.isRunning()) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::yield();
    }
}

} // namespace orvo::testing
