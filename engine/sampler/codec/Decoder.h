#pragma once

#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/CycleHeader.h"
#include "engine/sampler/codec/Int16Channel.h"
#include "engine/sampler/codec/PemraSampleBuffer.h"

namespace pemra
{

/** Reads the codec's compressed block stream from a stream positioned at a block start
    and writes the samples into a pemra::PemraSampleBuffer, as floats or as 16-bit values
    whose normalisation the buffer records.

    The codec readers own one each: they position the stream at the block that holds the
    first wanted sample (seekToBlock) and the decoder skips the samples before it. It runs
    on the sample-loading thread for every streamed note, so decoding does not allocate.
    A damaged stream ends the decoding at the first cycle that breaks the format's limits;
    the decoder never reads or writes outside its buffers.
*/
class Decoder
{
public:
    Decoder();
    ~Decoder();

    /** Allocates the buffers and zeroes the counters; call once after construction. */
    void setup();

    /** Releases the buffers and zeroes the counters. */
    void clear();

    /** Sets the stream to bytePosition and the block start to samplePosition rounded
        down to a block; returns the stream's result.
    */
    bool seekToBlock (juce::InputStream& input, juce::int64 samplePosition, juce::int64 bytePosition);

    /** Fills the destination from its position 0 with numSamples samples (negative: its
        whole size) from startSample on. Does not allocate.
    */
    void decode (PemraSampleBuffer& destination, bool stereo, juce::InputStream& input,
                 juce::int64 startSample, int numSamples = -1);

    /** Decodes one block into a channel (0 left, 1 right); returns whether the channel
        still had room when the block began. False as well when the stream is damaged.
    */
    bool decodeBlock (PemraSampleBuffer& destination, bool stereo, juce::InputStream& input, int channel);

    /** Decode one cycle; false when the cycle breaks the format's limits or the stream
        ends inside it.
    */
    bool decodeCycle (const CycleHeader& header, PemraSampleBuffer& destination, juce::InputStream& input, int channel);
    bool decodeDiff (const CycleHeader& header, PemraSampleBuffer& destination, juce::InputStream& input, int channel);

    /** Writes numSamples samples of the work buffer or the template (or zeros when
        there is no data) to the channel, skipping what is still to be skipped.
    */
    void writeToOutput (bool hasData, bool fromWorkBuffer, PemraSampleBuffer& destination, int channel, int numSamples);

    /** The mean of the stored speed figures, or the default when there is at most one. */
    double getAverageSpeed() const noexcept;

    //==============================================================================
    /** The source position of the block at which the stream stands. */
    juce::int64 getBlockStart() const noexcept              { return blockStart; }

    /** The codec file's version byte: 3 and above have normalisation words. */
    void setStreamVersion (int newVersion) noexcept         { streamVersion = newVersion; }
    int getStreamVersion() const noexcept                   { return streamVersion; }

    /** True when the last decode call stopped at damaged data. */
    bool hasFoundCorruptData() const noexcept               { return corrupt; }

private:
    bool readRun (juce::InputStream& input, int numBytes);
    int getChannelCapacity (const PemraSampleBuffer& destination, int channel) const noexcept;

    BitCompressors::WidthTable widthTable;
    Int16Channel templateBuffer;
    Int16Channel workBuffer;
    juce::HeapBlock<juce::uint8> readBuffer;
    const juce::uint8* runData = nullptr;   // the last run read: in readBuffer or in the stream's memory
    int readBufferSize = 0;
    juce::uint16 samplesDecodedInBlock = 0;
    int samplesWritten[2] = { 0, 0 };
    juce::int64 samplesToSkip[2] = { 0, 0 };
    juce::int64 blockStart = 0;
    juce::int64 blockPosition = 0;
    int streamVersion = 3;
    bool corrupt = false;
    juce::Array<double> speedFigures;
    double defaultSpeed = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Decoder)
};

} // namespace pemra
