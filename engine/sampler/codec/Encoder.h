#pragma once

#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/Int16Channel.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pemra
{

/** Turns float sample data (one or two channels) into the codec's compressed block
    stream: blocks of 4096 samples per channel (alternating left and right in stereo),
    each with its normalisation amounts, a check word and cycles packed at the narrowest
    width, plain or differential.

    The codec file writer owns one, hands it every buffer with the output stream and its
    table of block offsets, and writes the file header itself. Used by one thread at a
    time.
*/
class Encoder
{
public:
    /** The capacity of the file writer's block-offset table (2^32 frames). */
    static constexpr int maxNumBlocks = 1048576;

    /** The most bytes one channel's block of 4096 samples takes, unless it is the last one:
        the amounts, the check word and the uncompressed form.
    */
    static constexpr int maxBlockBytes = 4 + 4 + 3 + 2 * 4096;

    /** The encoder's settings; the file writer copies them as a whole. */
    struct Options
    {
        bool useCompression = true;             // read by the file writer only
        juce::int16 fixedCycleLength = -1;      // positive: cycles of this length, no search
        bool useDcRemoval = true;               // for checkCycleLength's bit reduction
        bool unusedFlag = false;
        juce::uint8 normalisationMode = 0;      // 0 none, 2 per 1024 samples
        juce::uint8 normalisationThreshold = 4; // smallest amount applied in mode 2
        juce::int32 wholeBlockWidthLimit = 6;   // narrower blocks are cut into template cycles
        bool useDiffCoding = false;             // differential cycles allowed
    };

    static_assert (sizeof (Options) == 16, "the file writer copies the options as one 16-byte record");

    Encoder();
    ~Encoder();

    void setOptions (const Options& newOptions) noexcept    { options = newOptions; }
    const Options& getOptions() const noexcept              { return options; }

    /** Appends the buffer as blocks, recording the byte position of every block (pair)
        in blockOffsets at the running block-offset index; a trailing part shorter than a
        block becomes a padded last block. Offsets beyond the capacity are not recorded.
        Returns false when a write failed.
    */
    bool compress (const juce::AudioBuffer<float>& buffer, juce::OutputStream& output,
                   juce::uint32* blockOffsets, int blockOffsetCapacity = maxNumBlocks);

    /** Codes one channel of 4096 samples (a one-channel buffer); returns whether the
        last write succeeded.
    */
    bool encodeBlock (const juce::AudioBuffer<float>& channel, juce::OutputStream& output);

    /** Codes one channel of fewer than 4096 samples, padded with a zero cycle. */
    bool encodeLastBlock (const juce::AudioBuffer<float>& channel, juce::OutputStream& output);

    /** Codes a 16-bit block: check word, then the cycles or the uncompressed form. */
    bool encodeInt16Block (Int16Channel& block, juce::OutputStream& output);

    /** The cycles of a 4096-sample block (empty after a failed cycle write). */
    juce::MemoryBlock createCompressedBlock (Int16Channel& block);

    bool encodeCycle (const Int16Channel& cycle, juce::OutputStream& output);
    bool encodeDiff (const Int16Channel& cycle, juce::OutputStream& output);

    /** Codes the cycle as its difference to the current cycle, the last one coded with
        data (a delta cycle, which a decoder adds to its template).
    */
    bool encodeCycleDelta (const Int16Channel& cycle, juce::OutputStream& output);

    /** Bytes written divided by input bytes (0 before any block). */
    float getCompressionRatio() const noexcept;

    /** Starts over: block position, buffers, counters and block-offset index. */
    void reset();

    //==============================================================================
    bool writeNormalisationAmounts (const Int16Channel& channel, juce::OutputStream& output);
    bool writeChecksum (juce::OutputStream& output);
    bool writeGlobalNormalisationAmount (juce::OutputStream& output);
    bool writeRawCycle (const Int16Channel& block, juce::OutputStream& output);

    /** The lag search over the data: the lag (100 to 1023) whose differences are
        narrowest, or -1 when none is narrower than 16 bits.
    */
    int findCycleLength (const Int16Channel& data);

    /** Returns length - 1 when the run from sample length - 2 reduces the current
        cycle's width more than the run from sample length - 1, else length.
    */
    int checkCycleLength (int length, Int16Channel& data);

    //==============================================================================
    /** The number of block offsets recorded so far (the file header's block count). */
    int getBlockOffsetIndex() const noexcept                { return blockOffsetIndex; }
    juce::int64 getBytesWritten() const noexcept            { return bytesWritten; }
    int getNumCycles() const noexcept                       { return numCycles; }
    int getNumDeltaCycles() const noexcept                  { return numDeltaCycles; }
    juce::uint8 getGlobalNormalisationAmount() const noexcept { return globalNormalisationAmount; }

private:
    bool writeBlockBytes (const void* data, size_t numBytes, juce::OutputStream& output);
    void setCurrentCycle (const Int16Channel& cycle) noexcept;
    void recordBlockOffset (juce::uint32* blockOffsets, int capacity) noexcept;

    BitCompressors::WidthTable widthTable;
    Int16Channel currentCycle;
    Int16Channel workBuffer;
    int blockPosition = 0;
    juce::int64 bytesWritten = 0;
    juce::int64 inputBytes = 0;
    int numCycles = 0;
    int numDeltaCycles = 0;
    int sampleOffset = 0;
    int blockOffsetIndex = 0;
    juce::uint8 currentCycleWidth = 0;
    Options options;
    juce::uint8 globalNormalisationAmount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Encoder)
};

} // namespace pemra
