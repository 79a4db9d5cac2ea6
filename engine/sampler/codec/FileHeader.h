#pragma once

#include <juce_core/juce_core.h>

namespace pemra
{

/** The header of a codec file (".pemra" and the monolith channel files ".ch1" to ".ch5").

    A version byte, a check word, the codec byte, the format flags (sample-rate code, channel
    count, bit depth) and the byte offset of every 4096-frame block in the block stream that
    follows. Files of version 0 and 1 are the legacy layout: the version byte alone, followed
    by raw 16-bit PCM at 44100 Hz (version 0 stereo, version 1 mono).

    Every codec reader reads one, and the writer builds one once all blocks are encoded.
    A header that can't be read (bad check word, truncated table) reads as a file without
    blocks, and blocks whose offsets lie beyond the data are left out; reading never throws.
*/
class FileHeader
{
public:
    /** Reads a header from the stream's current position; without a stream every field is 0. */
    explicit FileHeader (juce::InputStream* input);

    /** Opens the file, reads its header and closes it again. */
    explicit FileHeader (const juce::File& file);

    /** A version-3 header for writing, with a zeroed offset table of numBlocks entries. */
    FileHeader (bool codecFlag, int codecValue, double sampleRate, int numChannels,
                int bitsPerSample, bool formatFlag, juce::uint32 numBlocks);

    /** A legacy header for writing: version 0 for two channels, 1 otherwise. */
    FileHeader (int numChannels, double sampleRate);

    //==============================================================================
    /** Copies numBlocks offsets (at most the size of the table) into the offset table. */
    void setBlockOffsets (const juce::uint32* offsets, int numBlocks);

    /** Writes the header; false when an offset can't be written. A legacy header is only its
        version byte.
    */
    bool write (juce::OutputStream& out) const;

    //==============================================================================
    juce::uint8 getVersion() const noexcept         { return version; }
    int getNumChannels() const noexcept;
    int getBitsPerSample() const noexcept;
    double getSampleRate() const noexcept;
    juce::uint32 getNumBlocks() const noexcept      { return numBlocks; }
    int getCodecValue() const noexcept;
    bool getFormatFlag() const noexcept;

    /** True when the header was read completely and its check word was accepted. */
    bool isValid() const noexcept                   { return valid; }

    /** True for the raw PCM layout of versions 0 and 1. */
    bool isLegacy() const noexcept                  { return legacy; }

    /** The stream position just after the header (1 for legacy files, 11 + 4N otherwise). */
    juce::uint32 getHeaderSize() const noexcept     { return headerSize; }

    /** The number of frames the blocks hold: N × 4096 (2^32 for a full table, so 64 bits). */
    juce::int64 getNumSamples() const noexcept      { return (juce::int64) numBlocks * samplesPerBlock; }

    /** The byte offset of the block holding the sample, plus the header size when asked;
        0 for a sample beyond the last block.
    */
    juce::uint32 getBlockByteOffset (juce::uint32 sample, bool addHeaderSize) const noexcept;

    /** The byte offset of the block after the one holding the sample, plus the header size
        when asked; 0 when there is no such block.
    */
    juce::uint32 getNextBlockByteOffset (juce::uint32 sample, bool addHeaderSize) const noexcept;

    //==============================================================================
    /** The rate of a sample-rate code of the format flags (see pemra::getSampleRateIndex). */
    static double getSampleRateForCode (int code) noexcept;

    /** True for the rates that a sample-rate code stands for; any other is read back as 44100 Hz. */
    static bool canStoreSampleRate (double sampleRate) noexcept;

    static constexpr juce::uint8 currentVersion = 3;
    static constexpr juce::uint8 firstVersionWithHeader = 2;
    static constexpr int samplesPerBlock = 4096;
    static constexpr int blockShift = 12;
    static constexpr juce::uint32 sizeWithoutOffsets = 11;
    static constexpr juce::uint32 legacyHeaderSize = 1;

    /** The one rate of the legacy layout. */
    static constexpr double legacySampleRate = 44100.0;

    /** The most blocks a file can have (2^32 frames); longer tables are damaged. */
    static constexpr juce::uint32 maxNumBlocks = 1 << 20;

private:
    void read (juce::InputStream& input);
    void setInvalid() noexcept;
    juce::uint32 getOffset (juce::uint32 block, bool addHeaderSize) const noexcept;

    juce::uint8 version = 0;
    juce::uint8 codecByte = 0;
    juce::uint8 formatFlags = 0;
    juce::uint32 numBlocks = 0;
    juce::HeapBlock<juce::uint32> blockOffsets;
    bool valid = false;
    bool legacy = false;
    juce::uint32 headerSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileHeader)
};

} // namespace pemra
