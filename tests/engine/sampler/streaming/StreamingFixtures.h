#pragma once

#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>

namespace orvo::testing
{

/** A sample file written by the test, in one of the formats the streaming code reads. */
struct SampleFileSpec
{
    const char* extension;      ///< "wav", "aif", "flac" or "pemra"
    int numChannels;
    int bitsPerSample;
};

inline void PrintTo (const SampleFileSpec& s, std::ostream* os)
{
    *os << s.extension << " " << s.numChannels << "ch " << s.bitsPerSample << "bit";
}

/** A signal whose neighbouring samples differ, so that a wrong offset shows: two detuned
    partials with a slow swell, different per channel.
*/
inline juce::AudioBuffer<float> createTestSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, 0.45f * std::sin (0.031f * (float) i * (float) (c + 1))
                                 + 0.3f * std::sin (0.0077f * (float) i + (float) c)
                                 * (0.5f + 0.5f * std::sin (0.0003f * (float) i)));

    return b;
}

/** Registers the formats the tests write. */
inline void registerTestFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat (new pemra::OrvoLosslessAudioFormat(), false);
}

/** Writes the signal as a file of the spec into the folder. */
inline juce::File writeSampleFile (const juce::File& folder, const SampleFileSpec& spec, const juce::AudioBuffer<float>& signal,
                                   const juce::String& name = "sample")
{
    auto file = folder.getChildFile (name + "." + spec.extension);
    file.deleteFile();

    std::unique_ptr<juce::AudioFormat> format;
    const juce::String ext (spec.extension);

    if (ext == "wav")           format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == "aif")      format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == "flac")     format = std::make_unique<juce::FlacAudioFormat>();
    else                        format = std::make_unique<pemra::OrvoLosslessAudioFormat>();

    auto stream = file.createOutputStream();
    EXPECT_NE (stream, nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, (unsigned int) spec.numChannels,
                                                                              spec.bitsPerSample, {}, 0));
    EXPECT_NE (writer, nullptr) << file.getFullPathName();

    if (writer != nullptr)
    {
        stream.release();
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));

        // Only the codec writer buffers; JUCE's writers answer false to a flush.
        if (ext == "pemra")
        {
            EXPECT_TRUE (writer->flush());
        }
    }

    return file;
}

/** The file as its own reader delivers it: the data the streamed playback must equal. */
inline juce::AudioBuffer<float> readWholeFile (juce::AudioFormatManager& manager, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    juce::AudioBuffer<float> b;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "no reader for " << file.getFullPathName();
        return b;
    }

    b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** What a looped sound plays: the samples up to the loop end, then the loop again and again,
    with the last `crossfade` samples of each pass blended with those before the loop start.
    The ramps are those of the engine: gain (end - start) * i / length from the start gain.
*/
inline juce::AudioBuffer<float> renderLoopReference (const juce::AudioBuffer<float>& source, int loopStart, int loopEnd,
                                                     int crossfade, int numSamples)
{
    auto withFade = source;
    const auto fadeInStart = loopStart - crossfade;
    const auto areaStart = loopEnd - crossfade;

    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        for (int i = 0; i < crossfade; ++i)
        {
            const auto gainIn = 0.0f + (1.0f - 0.0f) * (float) i / (float) crossfade;
            const auto gainOut = 1.0f + (0.0f - 1.0f) * (float) i / (float) crossfade;
            const auto in = source.getSample (c, fadeInStart + i) * gainIn;
            const auto out = source.getSample (c, areaStart + i) * gainOut;
            withFade.setSample (c, areaStart + i, in + out);
        }
    }

    juce::AudioBuffer<float> result (2, numSamples);
    const auto loopLength = loopEnd - loopStart;

    for (int c = 0; c < 2; ++c)
    {
        const auto sourceChannel = juce::jmin (c, source.getNumChannels() - 1);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = i < loopEnd ? i : loopStart + (i - loopEnd) % loopLength;
            result.setSample (c, i, withFade.getSample (sourceChannel, index));
        }
    }

    return result;
}

/** Waits until the loader's request has been read (the test's stand-in for a disk that
    keeps up with real time).
*/
inline void waitForLoader (const SampleLoader& loader)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    // A run in hand has left the queue but may still be reading or skipping.
    while ((loader.isQueued() || loader.isRunning()) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (0);
}

/** One voice with its scratch buffers, rendering a sound at the root key in 512-sample
    blocks at 44.1 kHz.
*/
struct VoiceRig
{
    static constexpr int blockSize = 512;

    explicit VoiceRig (SampleThreadPool& pool)
        : voice (&pool)
    {
        voice.prepareToPlay (44100.0, blockSize);
        voice.setTemporaryVoiceBuffers (&temp, nullptr);
    }

    void start (StreamingSamplerSound& sound, int note = 60)
    {
        voice.setPitchFactor (note, sound.getRootNote(), &sound, 1.0);
        voice.startNote (note, 1.0f, &sound, 8192);
    }

    /** Renders blocks into the output until it is full, waiting for the disk after each. */
    void render (juce::AudioBuffer<float>& output, bool waitForDisk = true)
    {
        for (int pos = 0; pos < output.getNumSamples(); pos += blockSize)
        {
            if (voice.getLoadedSound() == nullptr)
                break;

            voice.renderNextBlock (output, pos, juce::jmin (blockSize, output.getNumSamples() - pos));

            if (waitForDisk)
                waitForLoader (voice.getLoader());
        }
    }

    pemra::PemraSampleBuffer temp { true, 2, blockSize * 8 + 16 };
    StreamingSamplerVoice voice;
};

} // namespace orvo::testing
