// Feeds arbitrary bytes to the audio-file pool's reader as a file from outside reaches it (an
// impulse response, a loop): every format the pool registers gets to look at them, and a damaged
// file must be refused without crashing or asking for more memory than the file could hold. The
// same bytes then go through the checked reader that audio-file slots load samples with.
#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/project/pools/PoolHelpers.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::fuzzing::FuzzCorpus;

    /** The formats of an audio-file pool, made once for the whole run. */
    juce::AudioFormatManager& getPoolFormats()
    {
        static juce::AudioFormatManager formats;
        static const bool registered = [] { orvo::PoolHelpers::registerAudioFormats (formats); return true; }();
        juce::ignoreUnused (registered);
        return formats;
    }

    /** A short stereo file in the format, as another program would write it. */
    juce::MemoryBlock writeSeed (juce::AudioFormat& format, int bitsPerSample)
    {
        juce::AudioSampleBuffer audio (2, 300);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            audio.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
            audio.setSample (1, i, std::exp (-0.01f * (float) i));
        }

        juce::MemoryBlock bytes;

        {
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                     44100.0, 2, bitsPerSample, {}, 0));

            if (writer == nullptr)
                return {};

            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        return bytes;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        writeSeed (wav, 16),
        writeSeed (wav, 32),
        writeSeed (aiff, 24),
        writeSeed (flac, 16),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    juce::AudioSampleBuffer audio;
    juce::var metadata;

    if (orvo::PoolHelpers::loadData (bytes, false, audio, metadata, getPoolFormats()))
    {
        // What the reader accepted is whole: every channel has every sample.
        if (audio.getNumChannels() == 0 || audio.getNumSamples() < 0)
            __builtin_trap();
    }

    if (auto reader = orvo::AudioFileReading::createReader (getPoolFormats(), std::make_unique<juce::MemoryInputStream> (bytes, false)))
    {
        if (reader->lengthInSamples * (juce::int64) reader->numChannels > (juce::int64) size * orvo::AudioFileReading::maxCompressedSamplesPerByte)
            __builtin_trap();

        juce::AudioSampleBuffer whole ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&whole, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return 0;
}
