/*
 * Reads, builds and writes the header in front of the encoded blocks, and answers where each block
 * starts. The constructors taking a stream or file go through read, which ends as a legacy header,
 * a full header with an offset table, or the empty state left by setInvalid. For writing, the
 * block constructor sizes the table, setBlockOffsets fills it, and write then emits the fields in
 * the order read expects. Offsets are stored relative to the end of the header, so lookups add
 * headerSize only on request.
 */
#include "engine/sampler/codec/FileHeader.h"

#include "engine/sampler/codec/Checksum.h"
#include "engine/sampler/codec/CodecHelpers.h"

namespace pemra
{

namespace
{
    constexpr double sampleRatesByCode[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    constexpr int legacyBitsPerSample = 16;
}

FileHeader::FileHeader (juce::InputStream* input)
{
    if (input != nullptr)
        read (*input);
}

FileHeader::FileHeader (const juce::File& file)
{
    juce::FileInputStream input (file);

    if (input.openedOk())
        read (input);
}

// Packs the stream settings into two bytes that the getters unpack again. With rate code 1 (48000
// Hz), 2 channels, 24 bits and formatFlag false, formatFlags is 64 + 8 + 2 = 74; shifting 74 right
// by 6 gives code 1, and (74 >> 2) & 0x0F gives 2 channels. Channel count and codec value keep
// only their low four bits.
FileHeader::FileHeader (bool codecFlag, int codecValue, double sampleRate, int numChannels,
                        int bitsPerSample, bool formatFlag, juce::uint32 numBlocksToUse)
    : version (currentVersion),
      codecByte ((juce::uint8) ((codecValue & 0x0F) | (codecFlag ? 0x80 : 0))),
      formatFlags ((juce::uint8) ((getSampleRateIndex (sampleRate) << 6)
                                  | ((numChannels & 0x0F) << 2)
                                  | (bitsPerSample == 24 ? 2 : 0)
                                  | (formatFlag ? 1 : 0))),
      numBlocks (numBlocksToUse),
      valid (true),
      legacy (false),
      headerSize (sizeWithoutOffsets + 4 * numBlocksToUse)
{
    blockOffsets.calloc (juce::jmax ((juce::uint32) 1, numBlocks));
}

// The rate is ignored because the legacy layout has one fixed rate. numBlocks stays 0, so the
// block lookups return 0 for such a header.
FileHeader::FileHeader (int numChannels, double)
    : version (numChannels == 2 ? 0 : 1),
      valid (true),
      legacy (true),
      headerSize (legacyHeaderSize)
{
}

//==============================================================================
void FileHeader::read (juce::InputStream& input)
{
    version = (juce::uint8) input.readByte();
    legacy = version < firstVersionWithHeader;

    if (legacy)
    {
        valid = true;
        headerSize = (juce::uint32) juce::jmax ((juce::int64) 0, input.getPosition());
        return;
    }

    if (! Checksum::isValid ((juce::uint32) input.readInt()))
    {
        setInvalid();
        return;
    }

    codecByte = (juce::uint8) input.readByte();
    formatFlags = (juce::uint8) input.readByte();
    const auto blocksInHeader = (juce::uint32) input.readInt();

    // A damaged header must not make us allocate or read more than the stream can hold.
    const auto totalLength = input.getTotalLength();
    const auto tableStart = input.getPosition();
    const auto tableBytes = (juce::int64) blocksInHeader * 4;

    // The fixed fields take 1 + 4 + 1 + 1 + 4 = 11 bytes, so a smaller position means the stream
    // ended inside them. The block limit also keeps tableBytes at 4 MiB or less, which makes the
    // int casts below lossless. A negative total length means unknown and skips the size test.
    if (tableStart < (juce::int64) sizeWithoutOffsets
         || blocksInHeader > maxNumBlocks
         || (totalLength >= 0 && tableStart + tableBytes > totalLength))
    {
        setInvalid();
        return;
    }

    blockOffsets.calloc (juce::jmax ((juce::uint32) 1, blocksInHeader));

    if (input.read (blockOffsets.get(), (int) tableBytes) != (int) tableBytes)
    {
        setInvalid();
        return;
    }

    // The table was read as raw little-endian bytes, whereas readInt converts by itself.
    for (juce::uint32 i = 0; i < blocksInHeader; ++i)
        blockOffsets[i] = juce::ByteOrder::swapIfBigEndian (blockOffsets[i]);

    // Spans the whole stored table, even if numBlocks is lowered below, because the block data
    // starts after all stored entries.
    headerSize = (juce::uint32) input.getPosition();

    // Blocks whose offsets point past the end of the data are not there (a truncated or
    // damaged file): the file ends before the first of them.
    auto numBlocksPresent = blocksInHeader;

    if (totalLength >= 0)
    {
        const auto dataSize = totalLength - (juce::int64) headerSize;

        for (juce::uint32 i = 0; i < blocksInHeader; ++i)
        {
            // With 1000 bytes in total and 3 stored blocks, the header takes 23 bytes and dataSize
            // is 977. Offsets 0, 500 and 977 then leave 2 blocks, since an offset equal to
            // dataSize has no byte behind it.
            if ((juce::int64) blockOffsets[i] >= dataSize)
            {
                numBlocksPresent = i;
                break;
            }
        }
    }

    numBlocks = numBlocksPresent;
    valid = true;
}

// Leaves version and legacy as read, but with no blocks, so the lookups return before touching the
// freed table.
void FileHeader::setInvalid() noexcept
{
    valid = false;
    codecByte = 0;
    formatFlags = 0;
    numBlocks = 0;
    headerSize = 0;
    blockOffsets.free();
}

//==============================================================================
void FileHeader::setBlockOffsets (const juce::uint32* offsets, int numBlocksToCopy)
{
    // A negative count becomes 0, and a count above the table size is cut so the copy stays inside
    // the allocation.
    const auto numToCopy = juce::jmin ((juce::uint32) juce::jmax (0, numBlocksToCopy), numBlocks);

    if (numToCopy > 0 && offsets != nullptr)
        std::copy (offsets, offsets + numToCopy, blockOffsets.get());
}

bool FileHeader::write (juce::OutputStream& out) const
{
    if (! out.writeByte ((char) version))
        return false;

    if (legacy)
        return true;

    if (! (out.writeInt ((int) Checksum::create())
            && out.writeByte ((char) codecByte)
            && out.writeByte ((char) formatFlags)
            && out.writeInt ((int) numBlocks)))
        return false;

    for (juce::uint32 i = 0; i < numBlocks; ++i)
        if (! out.writeInt ((int) blockOffsets[i]))
            return false;

    return true;
}

//==============================================================================
int FileHeader::getNumChannels() const noexcept
{
    if (legacy)
        return version == 0 ? 2 : 1;

    return (formatFlags >> 2) & 0x0F;
}

int FileHeader::getBitsPerSample() const noexcept
{
    if (legacy)
        return legacyBitsPerSample;

    return (formatFlags & 2) != 0 ? 24 : 16;
}

double FileHeader::getSampleRate() const noexcept
{
    if (legacy)
        return legacySampleRate;

    return getSampleRateForCode ((formatFlags >> 6) & 3);
}

int FileHeader::getCodecValue() const noexcept
{
    return legacy ? 0 : (codecByte & 0x0F);
}

bool FileHeader::getFormatFlag() const noexcept
{
    return ! legacy && (formatFlags & 1) != 0;
}

// Does no range check of its own; both callers compare the block with numBlocks first.
juce::uint32 FileHeader::getOffset (juce::uint32 block, bool addHeaderSize) const noexcept
{
    return blockOffsets[block] + (addHeaderSize ? headerSize : 0);
}

juce::uint32 FileHeader::getBlockByteOffset (juce::uint32 sample, bool addHeaderSize) const noexcept
{
    // Shifting by 12 divides by the 4096 frames of a block, so sample 5000 lies in block 1.
    const auto block = sample >> blockShift;
    return block < numBlocks ? getOffset (block, addHeaderSize) : 0;
}

juce::uint32 FileHeader::getNextBlockByteOffset (juce::uint32 sample, bool addHeaderSize) const noexcept
{
    const auto block = sample >> blockShift;
    return block + 1 < numBlocks ? getOffset (block + 1, addHeaderSize) : 0;
}

//==============================================================================
double FileHeader::getSampleRateForCode (int code) noexcept
{
    return sampleRatesByCode[code & 3];
}

bool FileHeader::canStoreSampleRate (double sampleRate) noexcept
{
    // Holds only if the rate survives the trip to a code and back: 50000 Hz falls back to the code
    // for 44100 Hz and gives false.
    return sampleRate == getSampleRateForCode (getSampleRateIndex (sampleRate));
}

} // namespace pemra
