#pragma once

#include "engine/sampler/codec/Decoder.h"
#include "engine/sampler/codec/FileHeader.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pemra
{

// Readers are told their output format in JUCE's converter formats, which JUCE 7 marks as
// deprecated; naming it once here keeps the warning in one place.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
using OutputDataFormat = juce::AudioDataConverters::DataFormat;
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** What every codec reader needs to decode a codec file: the stream the blocks are read
    from, the block decoder, the file header and two flags.

    The stream reader owns one over its own input; the memory-mapped reader embeds one over
    a stream on the mapped bytes. A core serves one thread at a time: every read may move
    the stream and the decoder's block start. Reads that continue where the last one ended
    don't seek.
*/
struct PemraReaderCore
{
    /** Reads the header from the stream's current position (none: an empty header) and
        makes the stream the one blocks are read from.
    */
    explicit PemraReaderCore (juce::InputStream* headerSource);

    /** Reads the header from a file; the owner sets the input later. */
    explicit PemraReaderCore (const juce::File& file);

    /** Decodes into plain channel arrays (floats, or 16-bit values when floatOutput is off).

        The file's channel count decides the block layout; a missing destination for the
        second channel of a stereo file decodes it into scratch memory. Samples beyond the
        file's blocks, and samples a damaged stream doesn't reach, are silent. False when the
        decoder met damaged data in this read.
    */
    bool readSamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSample, int numSamples);

    /** Decodes into a codec sample buffer from startOffsetInBuffer on; a negative start
        clears the samples before the file's first one. False when the decoder met damaged
        data in this read.
    */
    bool readIntoSampleBuffer (PemraSampleBuffer& buffer, int numFileChannels, int startOffsetInBuffer,
                               juce::int64 startSample, int numSamples);

    /** Float formats decode to floats, every other format to normalised 16-bit values. */
    void setOutputDataFormat (OutputDataFormat format) noexcept;

    /** Moves the stream to the block holding startSample unless the decoder stands there. */
    void seek (juce::int64 startSample);

    /** The number of frames the file's blocks hold. */
    juce::int64 getLengthInSamples() const noexcept     { return header.getNumSamples(); }

    //==============================================================================
    juce::InputStream* input = nullptr;
    Decoder decoder;
    FileHeader header;
    bool floatOutput = true;
    bool addHeaderSizeToOffsets = true;

private:
    void prepareDecoder();
    bool decodeInto (PemraSampleBuffer& buffer, bool stereo, juce::int64 startSample, int numSamples);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraReaderCore)
};

} // namespace pemra
