#pragma once

#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <functional>

namespace orvo::testing
{

/** An instrument whose main chain holds one sampler with its default gain envelope, and the
    sample files its sounds play, written by the test into a temporary folder.
*/
struct SamplerRig
{
    static constexpr double sampleRate = 44100.0;

    /** Makes the sampler (a test may give a subclass). */
    using SamplerFactory = std::function<ModulatorSampler* (MainController*, int numVoices)>;

    explicit SamplerRig (int numVoices = 8, int numMicPositions = 1, const SamplerFactory& createSampler = {})
    {
        registerModuleTypes();
        soundPool.getFormatManager().registerBasicFormats();
        folder.createDirectory();

        sampler = createSampler ? createSampler (&instrument, numVoices)
                                : new ModulatorSampler (&instrument, "Sampler", numVoices);
        sampler->ensureDefaultEnvelope();

        if (numMicPositions > 1)
            sampler->setMicPositionCount (numMicPositions);

        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        waitFor ([this, numVoices] { return sampler->getNumVoices() == numVoices && voicesMatch(); });
    }

    ~SamplerRig()
    {
        // Removed before the instrument goes: the chain's own teardown deletes its generators
        // under the audio lock, which the sampler's chains then take after the iterator lock.
        instrument.getMainSynthChain()->getHandler()->remove (sampler);
        folder.deleteRecursively();
    }

    bool voicesMatch() const
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
        {
            auto* v = sampler->getVoice (i);
            const auto isMultiMic = dynamic_cast<MultiMicModulatorSamplerVoice*> (v) != nullptr;

            if (dynamic_cast<ModulatorSamplerVoice*> (v) == nullptr || isMultiMic != (sampler->getNumMicPositions() > 1))
                return false;
        }

        return true;
    }

    /** Waits (up to 20 s) for deferred work on the loading thread. */
    static bool waitFor (const std::function<bool()>& condition)
    {
        // Ends as soon as the condition holds; the bound is for a machine under full load,
        // where a map load with its preload runs took longer than 5 s.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    /** A stereo 32-bit float WAV of the signal: left and right the same unless given. */
    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& signal)
    {
        auto file = folder.getChildFile (name + ".wav");
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) signal.getNumChannels(), 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        return file;
    }

    /** A sine of the period in samples, at 0.5, for the length. */
    static juce::AudioBuffer<float> makeSine (int numSamples, double period, int numChannels = 2)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / period));

        return b;
    }

    /** A sound of one position per file, mapped to the keys and velocities. */
    ModulatorSamplerSound* addSound (const juce::Array<juce::File>& files, int root, int lowKey = 0, int highKey = 127,
                                     int lowVelocity = 0, int highVelocity = 127, int preloadSize = 8192, int group = 1)
    {
        ModulatorSamplerSound::MicSounds mics;

        for (const auto& f : files)
        {
            StreamingSamplerSound::Ptr s (new StreamingSamplerSound (f.getFullPathName(), soundPool));
            s->checkFileReference();
            s->setPreloadSize (preloadSize);
            mics.add (s);
        }

        auto* sound = new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (root, lowKey, highKey, lowVelocity, highVelocity, group),
                                                 nullptr, mics);
        sampler->addSamplerSound (sound);
        return sound;
    }

    /** Offline rendering: the voices read the disk on the audio thread, so no block waits. */
    void setNonRealtime (bool shouldBeNonRealtime)
    {
        forEachVoice ([&] (ModulatorSamplerVoice& v) { v.setNonRealtime (shouldBeNonRealtime); });
    }

    void forEachVoice (const std::function<void (ModulatorSamplerVoice&)>& f)
    {
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            f (*static_cast<ModulatorSamplerVoice*> (sampler->getVoice (i)));
    }

    /** Renders silent blocks until the changes that wait for the voices to be silenced have
        run on the loading thread; false after 5 s.
    */
    bool renderUntilWaitingChangesRan (int blockSize = 512)
    {
        instrument.prepareToPlay (sampleRate, blockSize);

        return waitFor ([&]
        {
            instrument.renderInBlocks ({}, blockSize, blockSize);

            return ! instrument.getSampleManager().hasPendingFunction (sampler)
                && instrument.getKillStateHandler().getNumRunningChanges() == 0;
        });
    }

    /** Renders the MIDI from silence: the voices of an earlier render are reset first. */
    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples, int blockSize)
    {
        instrument.prepareToPlay (sampleRate, blockSize);
        sampler->resetAllVoices();
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    static juce::MidiBuffer noteOnAndOff (int note, int velocity, int offPosition)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);

        if (offPosition > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), offPosition);

        return midi;
    }

    // The sounds read through the pool's format manager: it goes after the instrument.
    StreamingSamplerSoundPool soundPool;
    TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    juce::File folder { juce::File::createTempFile ("samplervoice") };
};

} // namespace orvo::testing
