#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

namespace orvo
{

/** The one checked way to open audio files of outside origin: pool entries, the samples of an
    audio-file slot and the streamed samples of a sampler.

    The framework's readers trust the header: a damaged one may claim far more samples than the
    file holds (a buffer of that size is allocated before anything is read), and an AIFF or WAV
    of fewer than 8 bits a sample makes frames of no bytes, which the readers divide by. A reader
    is handed out only when its claims could come from the file's bytes.
*/
struct AudioFileReading
{
    /** A buffer holds at most an int's worth of samples per channel. */
    static constexpr juce::int64 maxSamples = std::numeric_limits<int>::max();

    static constexpr unsigned int maxChannels = 256;

    /** The most samples (frames times channels) a compressed file may decode to per byte it
        holds; even digital silence stays well below it.
    */
    static constexpr juce::int64 maxCompressedSamplesPerByte = 1024;

    /** True when the reader can read at all: 1 to maxChannels channels, a length from 0 to
        maxSamples and, for WAV and AIFF, at least 8 bits a sample. Readers that stream from a
        file, or read only its metadata, need no more than this.
    */
    static bool isReadable (const juce::AudioFormatReader& reader);

    /** True when the reader isReadable() and the samples it announces could come from a file of
        that many bytes: uncompressed formats (WAV, AIFF) need their bytes per sample in full.
        A reader whose samples are read into one buffer must pass this.
    */
    static bool claimsFit (const juce::AudioFormatReader& reader, juce::int64 numBytes);

    /** A reader for the stream, or null when the stream's metadata chunks are implausible
        (AudioFileChunks), no format reads it or its claims don't fit its length.
    */
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats,
                                                                  std::unique_ptr<juce::InputStream> stream);

    /** As createReader(), for a file. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats, const juce::File& file);
};

} // namespace orvo
