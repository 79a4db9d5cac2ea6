#pragma once

#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/sampler/streaming/SampleThreadPool.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

namespace orvo::testing
{

/** A streaming voice, prepared for one host block size, with the temporary buffers its synth
    would lend it: the guard tests play it directly on their audio thread.
*/
struct BufferedStreamingVoice
{
    /** Without stretching the voice gets no stretch buffer, as a synth that does not stretch
        lends none.
    */
    BufferedStreamingVoice (SampleThreadPool& pool, int blockSize, bool stretching)
        : voice (&pool),
          temp (true, 2, blockSize * (int) StreamingSamplerVoice::maxStreamingPitch + 16),
          stretchBuffer (2, 2 * blockSize + 16)
    {
        voice.prepareToPlay (44100.0, blockSize);
        voice.setTemporaryVoiceBuffers (&temp, stretching ? &stretchBuffer : nullptr);

        if (stretching)
            voice.setStretchingEnabled (true);
    }

    /** Waits (up to 5 s) until the voice's read on the loading thread is over. */
    void waitForReads()
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while ((voice.getLoader().isQueued() || voice.getLoader().isRunning()) && juce::Time::getMillisecondCounter() < end)
            juce::Thread::yield();
    }

    /** A streaming sound of the pool that plays the file, its preload read. */
    static StreamingSamplerSound::Ptr loadSound (const juce::File& file, StreamingSamplerSoundPool& soundPool, int preloadSize = 8192)
    {
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        sound->checkFileReference();
        sound->setPreloadSize (preloadSize);
        return sound;
    }

    StreamingSamplerVoice voice;
    pemra::PemraSampleBuffer temp;
    juce::AudioBuffer<float> stretchBuffer;
};

} // namespace orvo::testing
