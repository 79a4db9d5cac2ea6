#pragma once

#include "engine/sampler/codec/PemraReaderCore.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pemra
{

/** Reads a codec file from any input stream.

    Serves JUCE's generic reading with float samples and, through its reader core, the
    streaming sampler's reads into codec sample buffers. Files of versions 0 and 1 are raw
    16-bit PCM and are read without the decoder. The reader takes ownership of its stream;
    an unreadable stream gives a reader of length 0. One thread at a time.
*/
class OrvoLosslessAudioFormatReader : public juce::AudioFormatReader
{
public:
    /** Takes ownership of the stream and reads the header from its current position. */
    explicit OrvoLosslessAudioFormatReader (juce::InputStream* input);

    /** Reads float samples; missing or damaged data reads as silence. False when the decoder
        met damaged data in this read.
    */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The float formats decode to floats, every other format to 16-bit values with
        normalisation; the streaming sampler and the monolith readers choose with it.
    */
    void setOutputDataFormat (OutputDataFormat format) noexcept;

    PemraReaderCore& getCore() noexcept             { return core; }

    /** Held by readers that share this one (sub-sections) around each read, since every read
        moves the stream and the decoder. Never taken on the audio thread.
    */
    juce::CriticalSection& getReadLock() noexcept   { return readLock; }
    bool isLegacy() const noexcept                  { return legacy; }

    /** The size of the scratch buffer of raw reads of legacy files. */
    static constexpr int legacyChunkBytes = 5760;

private:
    void readLegacySamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                            juce::int64 startSampleInFile, int numSamples);

    PemraReaderCore core;
    juce::CriticalSection readLock;
    bool legacy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoLosslessAudioFormatReader)
};

} // namespace pemra
