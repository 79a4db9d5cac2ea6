#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/project/pools/SharedFileReference.h"

namespace juce { class AudioFormatManager; }

namespace orvo
{

/** The content-specific work of the pools: reading a file's bytes into an entry, writing an
    entry's bytes into a pool file and measuring an entry. One overload per content type
    (audio buffers, images, sample-map trees, MIDI files, texts).

    Bytes from a file hold the file as it is; embedded bytes hold what a pool file stores,
    which for sample maps is a zstd frame made with the sample-map dictionary.
*/
struct PoolHelpers
{
    /** An ARGB placeholder of the given size with the text "Missing". */
    static juce::Image createMissingImage (int width, int height);

    /** What the audio-file pool reads: the basic formats (WAV stays the default), then the
        sample codec's lossless format.
    */
    static void registerAudioFormats (juce::AudioFormatManager& formats);

    //==============================================================================
    /** The most entries (comments, markers, cue points, sample loops) a metadata chunk of an
        audio file may claim.
    */
    static constexpr int maxMetadataEntries = 1024;

    /** Refuses WAV, RF64 and AIFF bytes that the framework's readers would take badly: a chunk
        longer than the bytes after it, or a metadata chunk that claims more entries than it
        holds or than maxMetadataEntries. Other bytes pass. Audio-file loads check it first.
    */
    static juce::Result checkAudioFileChunks (const juce::MemoryBlock& bytes);

    /** Reads an audio file through the formats of the pool that loads it. */
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, juce::AudioBuffer<float>& data, juce::var& additionalData,
                          juce::AudioFormatManager& formats);
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, juce::Image& data, juce::var& additionalData);
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, juce::ValueTree& data, juce::var& additionalData);
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, juce::MidiFile& data, juce::var& additionalData);
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, SharedFileReference<juce::MidiFile>& data, juce::var& additionalData);

    /** The file's text, decoded as a text file is (UTF-8, or UTF-16 after its byte-order
        mark).
    */
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, juce::String& data, juce::var& additionalData);
    static bool loadData (const juce::MemoryBlock& bytes, bool embedded, SharedFileReference<juce::String>& data, juce::var& additionalData);

    /** Writes what a pool file stores for the entry: its source bytes where they are the
        stored form, otherwise the content encoded (WAV, PNG, MIDI, compressed tree).
    */
    static bool writeData (juce::OutputStream& out, const juce::AudioBuffer<float>& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const juce::Image& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const juce::ValueTree& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const juce::MidiFile& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const SharedFileReference<juce::MidiFile>& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const juce::String& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);
    static bool writeData (juce::OutputStream& out, const SharedFileReference<juce::String>& data, const juce::var& additionalData, const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded);

    /** Bytes of an entry: audio channels x samples x 4, images width x height x 4, trees
        and MIDI files their binary size, texts their UTF-8 size.
    */
    static size_t getDataSize (const juce::AudioBuffer<float>& data);
    static size_t getDataSize (const juce::Image& data);
    static size_t getDataSize (const juce::ValueTree& data);
    static size_t getDataSize (const juce::MidiFile& data);
    static size_t getDataSize (const SharedFileReference<juce::MidiFile>& data);
    static size_t getDataSize (const juce::String& data);
    static size_t getDataSize (const SharedFileReference<juce::String>& data);

    static juce::Identifier getPoolId (const juce::AudioBuffer<float>*);
    static juce::Identifier getPoolId (const juce::Image*);
    static juce::Identifier getPoolId (const juce::ValueTree*);
    static juce::Identifier getPoolId (const juce::MidiFile*);
    static juce::Identifier getPoolId (const SharedFileReference<juce::MidiFile>*);
    static juce::Identifier getPoolId (const SharedFileReference<juce::String>*);

    /** The key of the sample rate in an audio entry's additional data. */
    static const juce::Identifier sampleRateId;

    /** The largest audio file a pool loads into memory, in samples per channel. */
    static constexpr juce::int64 maxAudioSamples = std::numeric_limits<int>::max();

    /** The most channels an audio file may have; a damaged header can claim billions. */
    static constexpr unsigned int maxAudioChannels = 256;
};

} // namespace orvo
