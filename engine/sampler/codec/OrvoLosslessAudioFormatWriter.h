#pragma once

#include "engine/sampler/codec/Encoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pemra
{

/** Writes codec files.

    The header holds the offset of every block, which is known only once all audio is
    encoded, so the encoded blocks collect in a temporary buffer (memory, or a temporary file
    for very large material) and flush() writes header and data to the output. Created by
    pemra::OrvoLosslessAudioFormat::createWriterFor(); the archive extractor uses it to turn
    decoded archive audio into monolith files.

    write() takes float channels (one or two). Audio may arrive in chunks of any length:
    a part shorter than a block waits for the next write, and only the very end of the
    material becomes a padded last block.
*/
class OrvoLosslessAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    /** The output is deleted with the writer; the block-offset table belongs to the format
        object and holds Encoder::maxNumBlocks entries.
    */
    OrvoLosslessAudioFormatWriter (int encodeMode, juce::OutputStream* output, double sampleRate,
                                   int numChannels, juce::uint32* blockOffsetTable);

    /** Flushes what hasn't been flushed yet. */
    ~OrvoLosslessAudioFormatWriter() override;

    /** Appends audio (float channels; the second pointer null for mono). False after a
        successful flush, and when the file would get more blocks than its table can hold or
        a block would start beyond the 4 GiB that its 32-bit offsets address, or without
        compression at a rate other than 44100 Hz (the one rate of uncompressed files): such a
        write is refused whole (getLastError() says why), and what was written before stays a
        valid file.
    */
    bool write (const int** samples, int numSamples) override;

    /** Writes header and data to the output, once; false when either can't be written. */
    bool flush() override;

    //==============================================================================
    /** Copies the options into the writer and into its encoder. */
    void setEncoderOptions (const Encoder::Options& newOptions) noexcept;

    /** Switches per-1024-sample normalisation on or off; hands all of the writer's options
        to the encoder.
    */
    void setNormalisationEnabled (bool shouldBeEnabled) noexcept;

    /** Collects the encoded data in a temporary file instead of memory, or back. Starts the
        material over: anything written so far is discarded.
    */
    void setBufferToTemporaryFile (bool shouldBufferInFile);

    /** Sizes the buffering for the expected amount of audio: a temporary file from about
        4.5 GiB of float data on, else memory reserved for a third of the float size.
    */
    void reserveTemporarySpace (juce::int64 numSamples, int numChannelsToReserve);

    /** The size of the encoded data collected so far. */
    juce::int64 getEncodedSize() const noexcept                 { return encodedSize; }

    int getEncodeMode() const noexcept                          { return encodeMode; }
    bool isBufferingInFile() const noexcept                     { return bufferInFile; }

    /** Why the last refused write was refused; empty when none was. */
    const juce::String& getLastError() const noexcept           { return lastError; }

    /** Float data of this many bytes or more is collected in a temporary file. */
    static constexpr juce::int64 temporaryFileThreshold = 4831838211LL;

    /** The largest block offset the header can store. */
    static constexpr juce::int64 maxBlockOffset = 0xffffffffLL;

protected:
    /** The bytes of block stream collected so far, where the next block will start. */
    virtual juce::int64 getBlockStreamSize() const noexcept     { return encoder.getBytesWritten(); }

private:
    bool canEncode (int numSamples, int numChannelsToEncode);
    bool encode (const float* const* channels, int numChannelsToEncode, int numSamples);
    void writeUncompressed (const float* const* channels, int numChannelsToEncode, int numSamples);
    bool encodePendingBlock();
    void startOver();

    juce::int64 encodedSize = 0;
    std::unique_ptr<juce::TemporaryFile> pendingFile;
    std::unique_ptr<juce::OutputStream> pendingData;
    bool finished = true;
    bool flushFailed = false;
    bool bufferInFile = false;
    juce::uint32* blockOffsetTable = nullptr;
    Encoder encoder;
    int encodeMode = 0;
    Encoder::Options options;
    bool headerCodecFlag = false;
    bool headerFormatFlag = true;
    juce::uint8 headerCodecValue = 0;
    juce::String lastError;

    // The part of the material after its last whole block, waiting for more audio.
    juce::AudioBuffer<float> pendingBlock;
    int numPendingSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoLosslessAudioFormatWriter)
};

} // namespace pemra
