/*
 * Collects encoded or raw audio in a pending stream and writes the finished file to the output in
 * one go. The header comes first in the file but needs the block count and offsets, which are
 * known only once the last block is encoded, so nothing reaches the output before flush(). write()
 * fills the pending stream, either through the encoder in blocks of blockSize samples or as plain
 * 16-bit PCM, and keeps an incomplete block in pendingBlock. flush() encodes that rest, then
 * writes the header and copies the data behind it. Buffering choices belong before the first
 * write, since changing them discards what was collected.
 */
#include "engine/sampler/codec/OrvoLosslessAudioFormatWriter.h"

#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/FileHeader.h"

namespace pemra
{

namespace
{
    const juce::String pemraFormatName ("PEMRA");

    constexpr int writerBitsPerSample = 16;
    constexpr int temporaryFileBufferSize = 16384;
    constexpr int uncompressedChunkFrames = 1024;

    /** The encoder settings every writer starts with. */
    Encoder::Options getWriterEncoderOptions() noexcept
    {
        Encoder::Options o;
        o.useCompression = true;
        o.fixedCycleLength = 1024;
        o.useDcRemoval = false;
        o.unusedFlag = false;
        o.normalisationMode = 0;
        o.normalisationThreshold = 4;
        o.wholeBlockWidthLimit = 4;
        o.useDiffCoding = true;
        return o;
    }

    /** A float in -1..1 as a 16-bit value: scaled to 32 bits, rounded half to even, then the
        upper 16 bits.
    */
    /** Copies the input's bytes; false unless the output took every one of them (JUCE's own
        copy counts what it read, not what was written).
    */
    bool copyWholly (juce::InputStream& input, juce::OutputStream& output, juce::int64 numBytes)
    {
        juce::HeapBlock<char> buffer (temporaryFileBufferSize);
        juce::int64 numCopied = 0;

        for (;;)
        {
            // Reads until the input ends; numBytes is no limit, only the least that has to arrive.
            // A read error also ends the loop, and the count then tells it from a complete copy.
            const auto num = input.read (buffer, temporaryFileBufferSize);

            if (num <= 0)
                break;

            if (! output.write (buffer, (size_t) num))
                return false;

            numCopied += num;
        }

        return numCopied >= numBytes;
    }

    juce::int16 toRawSample (float x) noexcept
    {
        // The limit keeps the result within 16 bits. 1.0 gives 2147483647 >> 16 = 32767, and 0.5
        // gives 1073741824 >> 16 = 16384. The shift rounds down, so -1.0 gives -32768 and a tiny
        // negative value can give -1.
        const auto scaled = std::llrint ((double) juce::jlimit (-1.0f, 1.0f, x) * 2147483647.0);
        return (juce::int16) (scaled >> 16);
    }
}

OrvoLosslessAudioFormatWriter::OrvoLosslessAudioFormatWriter (int encodeModeToUse, juce::OutputStream* outputStream,
                                                              double rate, int numChannelsToUse, juce::uint32* table)
    : juce::AudioFormatWriter (outputStream, pemraFormatName, rate, (unsigned int) juce::jmax (0, numChannelsToUse),
                               (unsigned int) writerBitsPerSample),
      pendingData (std::make_unique<juce::MemoryOutputStream>()),
      blockOffsetTable (table),
      encodeMode (encodeModeToUse),
      pendingBlock (2, blockSize)
{
    usesFloatingPointData = true;

    encoder.reset();
    encoder.setOptions (getWriterEncoderOptions());
}

OrvoLosslessAudioFormatWriter::~OrvoLosslessAudioFormatWriter()
{
    // The base class deletes the output only after this body, so the stream still exists here. The
    // result is lost, so a caller that has to know about a failure must call flush() itself first.
    flush();
}

//==============================================================================
bool OrvoLosslessAudioFormatWriter::write (const int** samples, int numSamples)
{
    // A successful flush() releases the pending stream, and from then on writes are refused.
    if (pendingData == nullptr)
        return false;

    if (samples == nullptr || samples[0] == nullptr)
        return true;

    // Any write, even an empty one, makes flush() write the file (a header at least).
    finished = false;

    const auto* const* channels = reinterpret_cast<const float* const*> (samples);
    // The second entry is read for mono too, so the array needs at least two entries, with null in
    // the second for mono.
    const int numChannelsToEncode = channels[1] != nullptr ? 2 : 1;

    // The header has to describe the blocks as they are encoded.
    numChannels = (unsigned int) numChannelsToEncode;

    bool ok = true;

    if (numSamples > 0)
    {
        if (options.useCompression)
        {
            ok = encode (channels, numChannelsToEncode, numSamples);
        }
        else if (sampleRate != FileHeader::legacySampleRate)
        {
            lastError = "Uncompressed codec files store no sample rate and play at 44100 Hz";
            ok = false;
        }
        else
        {
            writeUncompressed (channels, numChannelsToEncode, numSamples);
        }
    }

    // Counts encoded bytes only; samples still waiting in pendingBlock are not in it yet.
    encodedSize = pendingData->getPosition();
    return ok;
}

// Runs before encode() copies or encodes anything, so a refused write leaves the open block and
// the encoder as they were. The open block is not in the encoder's count, so it is added through
// numPendingSamples: one pending sample and blockSize new ones round up to 2 blocks. The sum is
// made in 64 bits because two int lengths could overflow.
bool OrvoLosslessAudioFormatWriter::canEncode (int numSamples, int numChannelsToEncode)
{
    // The block pairs this write completes or starts, from the one that is still open.
    const auto numBlocks = ((juce::int64) numPendingSamples + numSamples + blockSize - 1) / blockSize;

    if (encoder.getBlockOffsetIndex() + numBlocks > Encoder::maxNumBlocks)
    {
        lastError = "The audio would need more blocks than a codec file can index";
        return false;
    }

    // Only where a block starts has to fit the offsets; the blocks before the last one take at
    // most their uncompressed size.
    const auto lastBlockStart = getBlockStreamSize() + (numBlocks - 1) * numChannelsToEncode * Encoder::maxBlockBytes;

    if (lastBlockStart > maxBlockOffset)
    {
        lastError = "The audio would make the codec file's data pass 4 GiB, the most its 32-bit block offsets can address";
        return false;
    }

    return true;
}

// Splits a write into up to three parts. With blockSize - 1 samples pending, a write of blockSize
// + 2 uses 1 sample to complete the open block, sends blockSize samples directly and keeps 1 as
// the new rest. The parts have to go in this order, since the encoder appends blocks to the stream
// as they come.
bool OrvoLosslessAudioFormatWriter::encode (const float* const* channels, int numChannelsToEncode, int numSamples)
{
    if (! canEncode (numSamples, numChannelsToEncode))
        return false;

    const auto tableCapacity = blockOffsetTable != nullptr ? Encoder::maxNumBlocks : 0;
    int position = 0;

    // Finish the block that the previous write left open.
    if (numPendingSamples > 0)
    {
        const auto numToCopy = juce::jmin (blockSize - numPendingSamples, numSamples);

        for (int c = 0; c < numChannelsToEncode; ++c)
            pendingBlock.copyFrom (c, numPendingSamples, channels[c], numToCopy);

        // If the block is still not full, the write is used up: position equals numSamples, and
        // the two steps below do nothing.
        numPendingSamples += numToCopy;
        position += numToCopy;

        if (numPendingSamples == blockSize && ! encodePendingBlock())
            return false;
    }

    // Whole blocks go to the encoder straight from the caller's memory.
    const auto numWhole = ((numSamples - position) / blockSize) * blockSize;

    if (numWhole > 0)
    {
        if (encoder.getBlockOffsetIndex() + numWhole / blockSize > Encoder::maxNumBlocks)
            return false;

        float* wholeChannels[2] = {};

        // AudioBuffer takes non-const pointers even to data it only refers to. The buffer is const
        // and the caller's samples are not copied.
        for (int c = 0; c < numChannelsToEncode; ++c)
            wholeChannels[c] = const_cast<float*> (channels[c] + position);

        const juce::AudioBuffer<float> whole (wholeChannels, numChannelsToEncode, numWhole);
        encoder.compress (whole, *pendingData, blockOffsetTable, tableCapacity);
        position += numWhole;
    }

    // A shorter rest waits for more audio or for flush().
    if (const auto rest = numSamples - position; rest > 0)
    {
        // Copying to the start of pendingBlock overwrites nothing, because a rest is left only
        // when no block was open or the open one has just been encoded.
        for (int c = 0; c < numChannelsToEncode; ++c)
            pendingBlock.copyFrom (c, 0, channels[c] + position, rest);

        numPendingSamples = rest;
    }

    return true;
}

// Encodes what pendingBlock holds, a full block from encode() or a shorter last one from flush().
// A shorter block has to be the last, so nothing but flush() may call this before the block is
// full.
bool OrvoLosslessAudioFormatWriter::encodePendingBlock()
{
    if (encoder.getBlockOffsetIndex() + 1 > Encoder::maxNumBlocks)
        return false;

    // Refers to pendingBlock's memory without copying it. The channel count is limited to the two
    // channels that buffer has.
    const juce::AudioBuffer<float> block (pendingBlock.getArrayOfWritePointers(), (int) juce::jlimit (1u, 2u, numChannels),
                                          numPendingSamples);
    encoder.compress (block, *pendingData, blockOffsetTable, blockOffsetTable != nullptr ? Encoder::maxNumBlocks : 0);
    numPendingSamples = 0;
    return true;
}

// Works through a fixed stack buffer that has room for two channels, so numChannelsToEncode must
// not exceed 2. 2500 frames go out as 1024, 1024 and 452. The samples are stored interleaved and
// little-endian, the layout in which the reader takes legacy files.
void OrvoLosslessAudioFormatWriter::writeUncompressed (const float* const* channels, int numChannelsToEncode, int numSamples)
{
    juce::int16 interleaved[2 * uncompressedChunkFrames];

    for (int start = 0; start < numSamples; start += uncompressedChunkFrames)
    {
        const auto numFrames = juce::jmin (uncompressedChunkFrames, numSamples - start);
        auto* d = interleaved;

        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < numChannelsToEncode; ++c)
                *d++ = (juce::int16) juce::ByteOrder::swapIfBigEndian ((juce::uint16) toRawSample (channels[c][start + i]));

        pendingData->write (interleaved, sizeof (juce::int16) * (size_t) (numFrames * numChannelsToEncode));
    }
}

//==============================================================================
bool OrvoLosslessAudioFormatWriter::flush()
{
    // Makes repeated calls harmless, such as the destructor's after an explicit flush().
    if (finished)
        return true;

    // A failed flush may already have written the header: don't write a second one.
    if (pendingData == nullptr || flushFailed)
        return false;

    // Set in advance so that each early return below leaves it set; only the end of a complete
    // flush clears it.
    flushFailed = true;

    if (options.useCompression)
    {
        // Must come before the block count is read, or the header would leave out the last block.
        if (numPendingSamples > 0 && ! encodePendingBlock())
            return false;

        const auto numBlocks = (juce::uint32) encoder.getBlockOffsetIndex();
        FileHeader header (headerCodecFlag, headerCodecValue, sampleRate, (int) numChannels,
                           (int) bitsPerSample, headerFormatFlag, numBlocks);
        header.setBlockOffsets (blockOffsetTable, (int) numBlocks);

        if (! header.write (*output))
            return false;
    }
    else
    {
        const FileHeader header ((int) numChannels, sampleRate);

        if (! header.write (*output))
            return false;
    }

    // The temporary file is opened a second time for reading below, so bytes still in the output
    // stream's buffer have to reach it first.
    pendingData->flush();
    const auto dataSize = pendingData->getPosition();

    {
        // The scope closes this stream before pendingFile is released, so the temporary file is no
        // longer open when it is deleted. The memory variant reads pendingData's bytes in place,
        // which is why pendingData is released only afterwards.
        std::unique_ptr<juce::InputStream> data;

        if (bufferInFile)
            data = std::make_unique<juce::FileInputStream> (pendingFile->getFile());
        else if (auto* memory = dynamic_cast<juce::MemoryOutputStream*> (pendingData.get()))
            data = std::make_unique<juce::MemoryInputStream> (memory->getData(), memory->getDataSize(), false);

        if (data == nullptr || ! copyWholly (*data, *output, dataSize))
            return false;
    }

    // The bytes above may still sit in the stream's buffer, and a disk that fills up cuts the
    // write that empties it short without an error: only the file's length shows that.
    output->flush();

    // Other kinds of stream have no file length to compare, so for them the results of the writes
    // have to do.
    if (auto* fileOutput = dynamic_cast<juce::FileOutputStream*> (output))
        if (fileOutput->getStatus().failed() || fileOutput->getFile().getSize() < fileOutput->getPosition())
            return false;

    flushFailed = false;
    finished = true;
    // The stream goes before the TemporaryFile, whose destructor deletes the file that the stream
    // holds open.
    pendingData.reset();
    pendingFile.reset();
    return true;
}

//==============================================================================
void OrvoLosslessAudioFormatWriter::setEncoderOptions (const Encoder::Options& newOptions) noexcept
{
    // write() and flush() both choose their format by options.useCompression, so it has to stay
    // the same from the first write to the flush, or the header would not match the data.
    options = newOptions;
    encoder.setOptions (newOptions);
}

void OrvoLosslessAudioFormatWriter::setNormalisationEnabled (bool shouldBeEnabled) noexcept
{
    // Hands the encoder the complete options, so values set through setEncoderOptions() stay in
    // force.
    options.normalisationMode = (juce::uint8) (shouldBeEnabled ? 2 : 0);
    encoder.setOptions (options);
}

// Drops all audio collected so far, including the open block, and starts again with an empty
// stream of the chosen kind. Call it before the first write.
void OrvoLosslessAudioFormatWriter::setBufferToTemporaryFile (bool shouldBufferInFile)
{
    bufferInFile = shouldBufferInFile;
    pendingData.reset();
    pendingFile.reset();

    if (bufferInFile)
    {
        const auto* fileOutput = dynamic_cast<juce::FileOutputStream*> (output);
        const auto target = fileOutput != nullptr ? fileOutput->getFile() : juce::File::getCurrentWorkingDirectory();

        // TemporaryFile picks an unused name beside the target, so with a file output the buffered
        // data lands in the same folder.
        pendingFile = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::putNumbersInBrackets);
        pendingData = std::make_unique<juce::FileOutputStream> (pendingFile->getFile(), temporaryFileBufferSize);
    }
    else
    {
        pendingData = std::make_unique<juce::MemoryOutputStream>();
    }

    startOver();
}

void OrvoLosslessAudioFormatWriter::startOver()
{
    // The block offsets count from the start of the collected data, so discarding the data
    // restarts them too.
    encoder.reset();
    numPendingSamples = 0;
    encodedSize = 0;
    flushFailed = false;
    lastError = {};
}

// Meant for the time before the first write, because passing the threshold switches to a temporary
// file and discards collected audio. The estimate is the size as 32-bit floats: 1,000,000 stereo
// samples make 8,000,000 bytes. Below the threshold, a third of that, 2,666,666 bytes, is reserved
// in memory, two thirds of the 16-bit size. The reservation is no limit, as the memory stream
// still grows when the data needs more.
void OrvoLosslessAudioFormatWriter::reserveTemporarySpace (juce::int64 numSamples, int numChannelsToReserve)
{
    const auto estimate = numSamples * (juce::int64) numChannelsToReserve * (juce::int64) sizeof (float);

    if (estimate >= temporaryFileThreshold)
        setBufferToTemporaryFile (true);
    else if (auto* memory = dynamic_cast<juce::MemoryOutputStream*> (pendingData.get()); memory != nullptr && estimate > 0)
        memory->preallocate ((size_t) (estimate / 3));
}

} // namespace pemra
