/*
 * Builds a sampler with 2048 mapped sounds that stream one generated WAV file, then offers steps
 * that change how it picks its sounds or wait for its disk reads. addGuardedSampler has to come
 * first: the other functions walk the samplers found under the main chain and do nothing when
 * there is none. The file and its pool are shared by all instruments of a run.
 */
#include "tests/realtime/support/GuardedSampler.h"

#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"

namespace orvo::testing
{

namespace
{
    constexpr int samplerFileLength = 8 * 4096;
    constexpr int numVelocityLayers = 16;

    /** The looped WAV file every guarded sampler plays and the pool that reads it: made once
        per run, the file deleted at its end.
    */
    struct GuardedSamplerFile
    {
        // The writer is a local, so it is destroyed when the constructor ends. That completes the
        // WAV header before a sound can open the file.
        GuardedSamplerFile()
        {
            pool.getFormatManager().registerBasicFormats();

            juce::AudioBuffer<float> signal (2, samplerFileLength);

            // The right channel's main sine runs at twice the left one's rate, so the channels
            // differ. The peak stays within 0.2 + 0.05 = 0.25.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < samplerFileLength; ++i)
                    signal.setSample (c, i, 0.2f * std::sin (0.031f * (float) i * (float) (c + 1)) + 0.05f * std::sin (0.0017f * (float) i));

            juce::WavAudioFormat wav;
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
            // The writer owns the stream once it is created; without the release it would be
            // deleted twice.
            stream.release();
            writer->writeFromAudioSampleBuffer (signal, 0, samplerFileLength);
        }

        ~GuardedSamplerFile()      { file.deleteFile(); }

        StreamingSamplerSoundPool pool;
        // createTempFile only picks an unused name; the output stream creates the file.
        juce::File file { juce::File::createTempFile ("wav") };
    };

    GuardedSamplerFile& getGuardedSamplerFile()
    {
        // Built on the first call, so a run that adds no sampler writes no file.
        static GuardedSamplerFile f;
        return f;
    }
}

void addGuardedSampler (FrontendProcessor& instrument)
{
    auto& source = getGuardedSamplerFile();

    auto* sampler = new ModulatorSampler (&instrument, "Sampler", FrontendProcessor::numMainChainVoices);
    sampler->ensureDefaultEnvelope();
    instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

    for (int key = 0; key < 128; ++key)
    {
        // One streamed sample per key, as a multi-sampled instrument has: every key plays at
        // its root, and the looped sample rings through the whole chord.
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (source.file.getFullPathName(), source.pool));
        mic->checkFileReference();
        // Stays on until the key's 16 layers exist and the preload size is set.
        mic->setDelayPreloadInitialisation (true);

        // All 16 layers of a key share this one streaming sound, so 2048 mapped sounds need only
        // 128 of them.
        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        for (int layer = 0; layer < numVelocityLayers; ++layer)
        {
            // Splits 0 to 127 without gaps or overlaps: layer 0 covers 0 to 7, layer 15 covers 120
            // to 127.
            const auto loVel = layer * 128 / numVelocityLayers;
            const auto hiVel = (layer + 1) * 128 / numVelocityLayers - 1;

            auto tree = ModulatorSamplerSound::createSampleTree (key, key, key, loVel, hiVel, 1);
            tree.setProperty (SampleIds::LoopEnabled, 1, nullptr);
            tree.setProperty (SampleIds::LoopStart, 20000, nullptr);
            // 32768 - 1000 = 31768, so the loop spans 11768 samples and ends inside the file.
            tree.setProperty (SampleIds::LoopEnd, samplerFileLength - 1000, nullptr);
            tree.setProperty (SampleIds::LoopXFade, 500, nullptr);

            sampler->addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));
        }

        // More than a host block of 4096 after the latest start.
        mic->setPreloadSize (8192);
        mic->setDelayPreloadInitialisation (false);
    }
}

void sortGuardedSamplersByGroup (FrontendProcessor& instrument)
{
    ProcessorIterator<ModulatorSampler> samplers (instrument.getMainSynthChain());

    while (auto* s = samplers.next())
        s->setSortByRRGroup (true);
}

void addGroupManagerToGuardedSamplers (FrontendProcessor& instrument)
{
    ProcessorIterator<ModulatorSampler> samplers (instrument.getMainSynthChain());

    while (auto* s = samplers.next())
    {
        // Bit 0: round robin (one group, so every note plays); bits 1-2: crossfade, whose first
        // group sounds at the controller's rest.
        for (int i = 0; i < s->getNumSounds(); ++i)
            s->getSamplerSound (i)->setGroupValue ((juce::int64) (1 | (1 << 1)), false);

        // Comes before getGroupManager(), whose result is dereferenced at once.
        s->enableGroupManager (true);
        auto layers = s->getGroupManager()->getLayerData();

        juce::ValueTree rrLayer ("Layer");
        rrLayer.setProperty ("type", "RR", nullptr);
        rrLayer.setProperty ("tokens", "only", nullptr);

        // Two tokens take two bits: the group value 3 (binary 011) holds 1 in bits 1-2, which is
        // "soft", and 1 in bit 0, which is "only".
        juce::ValueTree fadeLayer ("Layer");
        fadeLayer.setProperty ("type", "XFade", nullptr);
        fadeLayer.setProperty ("tokens", "soft,hard", nullptr);
        fadeLayer.setProperty ("slotIndex", 1, nullptr);

        // Lives to the end of the loop body, so it spans both appends.
        ComplexGroupManager::ScopedUpdateDelayer sud (*s->getGroupManager());
        layers.appendChild (rrLayer, nullptr);
        layers.appendChild (fadeLayer, nullptr);
    }
}

void waitForGuardedSamplers (FrontendProcessor& instrument)
{
    ProcessorIterator<ModulatorSampler> samplers (instrument.getMainSynthChain());

    while (auto* s = samplers.next())
    {
        for (int i = 0; i < s->getNumVoices(); ++i)
        {
            auto& loader = static_cast<ModulatorSamplerVoice*> (s->getVoice (i))->getStreamingVoice().getLoader();
            // Each voice gets a fresh deadline. When it passes, the loop moves on to the next
            // voice without reporting anything.
            const auto end = juce::Time::getMillisecondCounter() + 5000;

            // Both states count: a queued job has not started reading yet, but still will.
            while ((loader.isQueued() || loader.isRunning()) && juce::Time::getMillisecondCounter() < end)
                juce::Thread::yield();
        }
    }
}

} // namespace orvo::testing
