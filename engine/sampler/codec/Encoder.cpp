/*
 * Cuts float audio into blocks of 4096 samples per channel and writes each as normalisation
 * amounts, a check word and packed cycles. compress drives the work: full blocks pass through
 * encodeBlock and encodeInt16Block, where createCompressedBlock gathers the cycles in memory so
 * that their size can be compared with the uncompressed form, while a shorter rest goes through
 * encodeLastBlock. Block offsets are read from bytesWritten, so block-level writes must be counted
 * there. currentCycle is the reference for delta cycles; workBuffer is scratch space shared by the
 * lag search, the size estimate and delta coding, so its content must not be relied on across
 * calls.
 */
#include "engine/sampler/codec/Encoder.h"

#include "engine/sampler/codec/Checksum.h"
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/CycleHeader.h"
#include "engine/sampler/codec/Diff.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pemra
{

namespace
{
    constexpr int rawBlockBytes = blockSize * 2;
    constexpr juce::uint8 rawCycleHeaderByte = 0x30;
    constexpr int minDiffCycleLength = 32;

    // Lets 32, 64, 128 and so on up to 4096 through; the anchor layout in Diff needs a power of
    // two.
    bool isDiffLength (int numSamples) noexcept
    {
        return numSamples >= minDiffCycleLength && juce::isPowerOfTwo (numSamples);
    }

    // A one-channel float buffer referring to numSamples samples from start.
    juce::AudioBuffer<float> channelView (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
    {
        // The view shares the samples instead of copying them, so the buffer must outlive it. The
        // cast only satisfies the constructor: the samples are still const to the caller, and
        // nothing may write through the view.
        auto* data = const_cast<float*> (buffer.getReadPointer (channel, start));
        return juce::AudioBuffer<float> (&data, 1, numSamples);
    }

    bool packAndWrite (const BitCompressors::Base& packer, const juce::int16* values, int numValues, juce::OutputStream& output)
    {
        const int numBytes = packer.getByteAmount (numValues);

        // Having nothing to pack counts as success: the header written before then stands alone.
        if (numBytes <= 0)
            return true;

        // Zeroed, so that bits the packer leaves untouched reach the stream as zeros and not as
        // stray heap content.
        juce::HeapBlock<juce::uint8> packed ((size_t) numBytes, true);
        packer.compress (packed.get(), values, numValues);
        return output.write (packed.get(), (size_t) numBytes);
    }
}

Encoder::Encoder()
{
    // Gives currentCycle and workBuffer their 4096 samples, which the coding methods rely on.
    reset();
}

Encoder::~Encoder() = default;

// Options and the global normalisation amount survive a reset. Call it before starting another
// stream, or the block offsets continue from the previous one.
void Encoder::reset()
{
    blockPosition = 0;
    currentCycle = Int16Channel (blockSize);
    workBuffer = Int16Channel (blockSize);
    bytesWritten = 0;
    inputBytes = 0;
    numCycles = 0;
    numDeltaCycles = 0;
    sampleOffset = 0;
    blockOffsetIndex = 0;
    currentCycleWidth = 0;
}

float Encoder::getCompressionRatio() const noexcept
{
    return inputBytes > 0 ? (float) ((double) bytesWritten / (double) inputBytes) : 0.0f;
}

//==============================================================================
void Encoder::recordBlockOffset (juce::uint32* blockOffsets, int capacity) noexcept
{
    // The file writer refuses audio whose blocks would start beyond the 32-bit offsets.
    jassert (bytesWritten <= (juce::int64) std::numeric_limits<juce::uint32>::max());

    if (blockOffsets != nullptr && blockOffsetIndex < capacity)
        blockOffsets[blockOffsetIndex] = (juce::uint32) bytesWritten;

    // Counts on even when the table is null or full, so the index is the number of blocks, not of
    // stored entries.
    ++blockOffsetIndex;
}

// With 10000 samples, full blocks start at 0 and 4096, and the remaining 1808 samples become a
// last block at 8192, which makes three offsets. An exact multiple of 4096 gets no last block, and
// an empty buffer writes nothing. As the padding is added per call, a stream fed in several
// buffers stays gapless only if all but the final one are multiples of 4096 long.
bool Encoder::compress (const juce::AudioBuffer<float>& buffer, juce::OutputStream& output,
                        juce::uint32* blockOffsets, int blockOffsetCapacity)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    globalNormalisationAmount = 0;

    if (options.normalisationMode == 1)
    {
        // Mode 1 derives one amount from the peak of the whole buffer, in steps of 6 dB: a peak of
        // 0.25 is about -12.04 dB and gives 2. Silence is taken as -100 dB, which the limit turns
        // into 8.
        const float peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (0, numSamples);
        const float level = peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
        globalNormalisationAmount = (juce::uint8) juce::jmin (8, (int) (-level / 6.0f));
    }

    bool ok = true;

    for (sampleOffset = 0; numSamples - sampleOffset >= blockSize; sampleOffset += blockSize)
    {
        recordBlockOffset (blockOffsets, blockOffsetCapacity);

        // Both channels share the one offset recorded above. The call stands left of the && so
        // that the second channel is still coded after the first has failed.
        for (int c = 0; c < numChannels; ++c)
            ok = encodeBlock (channelView (buffer, c, sampleOffset, blockSize), output) && ok;
    }

    if (sampleOffset < numSamples)
    {
        recordBlockOffset (blockOffsets, blockOffsetCapacity);

        for (int c = 0; c < numChannels; ++c)
            ok = encodeLastBlock (channelView (buffer, c, sampleOffset, numSamples - sampleOffset), output) && ok;
    }

    return ok;
}

bool Encoder::encodeBlock (const juce::AudioBuffer<float>& channel, juce::OutputStream& output)
{
    auto block = Int16Channel::createFromFloat (channel, 0, options.normalisationMode, options.normalisationThreshold);

    if (! writeNormalisationAmounts (block, output))
        return false;

    return encodeInt16Block (block, output);
}

bool Encoder::encodeInt16Block (Int16Channel& block, juce::OutputStream& output)
{
    jassert (block.getNumSamples() == blockSize);

    auto cycles = createCompressedBlock (block);
    writeChecksum (output);

    // Cycles of exactly 8192 bytes are still kept. Beyond that the uncompressed form caps the
    // block at 3 + 8192 bytes; with the amounts and the check word this is the 8203 of
    // maxBlockBytes.
    if (cycles.getSize() > (size_t) rawBlockBytes)
        return writeRawCycle (block, output);

    return writeBlockBytes (cycles.getData(), cycles.getSize(), output);
}

bool Encoder::encodeLastBlock (const juce::AudioBuffer<float>& channel, juce::OutputStream& output)
{
    const int numSamples = channel.getNumSamples();
    jassert (numSamples > 0 && numSamples < blockSize);

    auto block = Int16Channel::createFromFloat (channel, 0, options.normalisationMode, options.normalisationThreshold);
    writeNormalisationAmounts (block, output);
    writeChecksum (output);

    // The size is only a first allocation, the stream grows if needed. There is no uncompressed
    // fallback here, which is why maxBlockBytes excludes the last block.
    juce::MemoryOutputStream cycles (rawBlockBytes + 64);

    if (options.fixedCycleLength > 0)
    {
        for (int p = 0; p < numSamples; )
        {
            // 1808 samples at a fixed length of 512 give cycles of 512, 512, 512 and 272; the
            // padding cycle then covers 2288.
            const int n = juce::jmin ((int) options.fixedCycleLength, numSamples - p);
            encodeCycle (Int16Channel (block, p, n), cycles);
            p += n;
        }
    }
    else
    {
        encodeCycle (block, cycles);
    }

    // The padding cycle: zeros up to the block's 4096 samples.
    CycleHeader::writeCycleHeader (cycles, true, 0, (juce::uint16) (blockSize - numSamples));

    return writeBlockBytes (cycles.getData(), cycles.getDataSize(), output);
}

juce::MemoryBlock Encoder::createCompressedBlock (Int16Channel& block)
{
    jassert (block.getNumSamples() == blockSize);

    juce::MemoryOutputStream stream (rawBlockBytes);
    const int numSamples = block.getNumSamples();

    inputBytes += rawBlockBytes;
    const auto blockWidth = block.getMinimalWidth();

    auto failed = [] { return juce::MemoryBlock(); };

    // The limit is inclusive: at the default of 6, a block of width 6 skips the lag search and one
    // of width 7 goes through it. Differential coding is not tried on this path, even when it is
    // enabled.
    if ((int) blockWidth <= options.wholeBlockWidthLimit)
    {
        if (options.fixedCycleLength <= 0)
        {
            if (! encodeCycle (block, stream))
                return failed();
        }
        else
        {
            for (int p = 0; p < numSamples; )
            {
                const int n = juce::jmin ((int) options.fixedCycleLength, numSamples - p);

                if (! encodeCycle (Int16Channel (block, p, n), stream))
                    return failed();

                p += n;
            }
        }

        return stream.getMemoryBlock();
    }

    for (int p = 0; p < numSamples; )
    {
        const int remaining = numSamples - p;

        // A tail of up to four samples is stored plainly, without a search.
        if (remaining <= 4)
        {
            if (! encodeCycle (Int16Channel (block, p, remaining), stream))
                return failed();

            break;
        }

        int cycleLength = options.fixedCycleLength;

        if (cycleLength <= 0)
        {
            // The cycle is one sample longer than the lag: a lag of 127 gives 128 samples, a
            // length that also qualifies for differential coding. Without a usable lag the rest of
            // the block becomes one cycle.
            const int lag = findCycleLength (Int16Channel (block, p, remaining));
            cycleLength = lag >= 0 ? lag + 1 : remaining;
        }

        const int n = juce::jmin (cycleLength, remaining);
        Int16Channel cycle (block, p, n);
        currentCycleWidth = cycle.getMinimalWidth();
        p += n;

        bool ok;

        if (options.useDiffCoding && isDiffLength (n))
        {
            const int plainSize = widthTable.getByteAmountForWidth (currentCycleWidth, n);
            const int diffSize = Diff::getByteAmountForDiff (widthTable, cycle.getReadPointer(), n, currentCycleWidth,
                                                             workBuffer.getWritePointer());

            // The stored files were made with this rule: equal estimates keep the plain form,
            // any difference takes the differential one.
            ok = diffSize != plainSize ? encodeDiff (cycle, stream)
                                       : encodeCycle (cycle, stream);
        }
        else
        {
            ok = encodeCycle (cycle, stream);
        }

        if (! ok)
            return failed();
    }

    return stream.getMemoryBlock();
}

//==============================================================================
bool Encoder::encodeCycle (const Int16Channel& cycle, juce::OutputStream& output)
{
    // Like encodeDiff and encodeCycleDelta, this leaves bytesWritten alone: the cycles usually go
    // to a memory stream, and writeBlockBytes counts them once the block is complete.
    const int n = cycle.getNumSamples();

    if (n <= 0)
        return true;

    ++numCycles;

    const auto* data = cycle.getReadPointer();
    const auto* packer = widthTable.getPackerForData (data, n);
    jassert (packer != nullptr);

    // The true marks a cycle that stands on its own; encodeCycleDelta passes false. The header
    // must come first, since it carries the width and count needed to unpack the data.
    if (! CycleHeader::writeCycleHeader (output, true, packer->getBitWidth(), (juce::uint16) n))
        return false;

    // A decoder keeps its template through cycles of width 0.
    if (packer->getBitWidth() > 0)
        setCurrentCycle (cycle);

    return packAndWrite (*packer, data, n, output);
}

bool Encoder::encodeDiff (const Int16Channel& cycle, juce::OutputStream& output)
{
    const int n = cycle.getNumSamples();
    jassert (n >= 4 && n <= blockSize && juce::isPowerOfTwo (n));

    // The two parts together hold each sample once: 128 samples split into 33 anchors and 95
    // errors.
    const auto* samples = cycle.getReadPointer();
    const int numAnchors = Diff::getNumAnchors (n);
    const int numErrors = Diff::getNumErrors (n);

    juce::HeapBlock<juce::int16> anchors ((size_t) numAnchors), upsampled ((size_t) n), errors ((size_t) numErrors);

    Diff::createAnchors (anchors.get(), samples, n);
    const auto* anchorPacker = widthTable.getPackerForData (anchors.get(), numAnchors);

    // Interpolates from the anchors alone, as a decoder has nothing else at this point. Errors
    // taken against any other interpolation would not restore the samples.
    Diff::upsampleAnchors (upsampled.get(), anchors.get(), n);
    Diff::createErrorSignal (errors.get(), upsampled.get(), samples, n);
    const auto* errorPacker = widthTable.getPackerForData (errors.get(), numErrors);

    if (! CycleHeader::writeDiffHeader (output, anchorPacker->getBitWidth(), errorPacker->getBitWidth(), n))
        return false;

    setCurrentCycle (cycle);

    if (! packAndWrite (*anchorPacker, anchors.get(), numAnchors, output))
        return false;

    return packAndWrite (*errorPacker, errors.get(), numErrors, output);
}

bool Encoder::encodeCycleDelta (const Int16Channel& cycle, juce::OutputStream& output)
{
    const int n = cycle.getNumSamples();

    // Very short cycles, and those longer than the reference buffer, are coded plainly instead.
    if (n < 8 || n > currentCycle.getNumSamples())
        return encodeCycle (cycle, output);

    ++numDeltaCycles;

    auto* work = workBuffer.getWritePointer();
    // Samples 1000 and 1010 against a reference of 998 and 1009 leave 2 and 1, which pack
    // narrower. The reference itself is not replaced here, so successive delta cycles all refer to
    // the same one.
    Int16Ops::sub (work, cycle.getReadPointer(), currentCycle.getReadPointer(), n);

    const auto* packer = widthTable.getPackerForData (work, n);

    if (! CycleHeader::writeCycleHeader (output, false, packer->getBitWidth(), (juce::uint16) n))
        return false;

    return packAndWrite (*packer, work, n, output);
}

void Encoder::setCurrentCycle (const Int16Channel& cycle) noexcept
{
    // Kept as a copy, so that it stays valid after the block it came from.
    const int n = juce::jmin (cycle.getNumSamples(), currentCycle.getNumSamples());

    // Replaces only the first n samples; those behind keep what earlier cycles left there. memmove
    // allows the cycle to be a view into currentCycle itself.
    if (n > 0 && cycle.getReadPointer() != currentCycle.getReadPointer())
        std::memmove (currentCycle.getWritePointer(), cycle.getReadPointer(), sizeof (juce::int16) * (size_t) n);
}

//==============================================================================
bool Encoder::writeBlockBytes (const void* data, size_t numBytes, juce::OutputStream& output)
{
    bytesWritten += (juce::int64) numBytes;
    return numBytes == 0 || output.write (data, numBytes);
}

bool Encoder::writeNormalisationAmounts (const Int16Channel& channel, juce::OutputStream& output)
{
    bytesWritten += 4;
    return channel.getNormaliser().writeAmounts (output);
}

bool Encoder::writeChecksum (juce::OutputStream& output)
{
    // The word is created without any input from the block, so it can go out ahead of the cycles.
    if (! output.writeInt ((int) Checksum::create()))
        return false;

    bytesWritten += 4;
    return true;
}

bool Encoder::writeGlobalNormalisationAmount (juce::OutputStream& output)
{
    bytesWritten += 1;
    return output.writeByte ((char) globalNormalisationAmount);
}

bool Encoder::writeRawCycle (const Int16Channel& block, juce::OutputStream& output)
{
    if (! output.writeByte ((char) rawCycleHeaderByte))
        return false;

    const bool countWritten = output.writeShort ((short) blockSize);
    // Counts header and samples here, because this path bypasses writeBlockBytes.
    bytesWritten += CycleHeader::numBytes + rawBlockBytes;

    if (! countWritten)
        return false;

    juce::uint8 bytes[rawBlockBytes];
    const auto* data = block.getReadPointer();

    for (int i = 0; i < blockSize; ++i)
    {
        // Splitting by hand fixes the order to low byte first on any host: -2 is 0xfffe and is
        // stored as fe, ff.
        const auto v = (juce::uint16) (i < block.getNumSamples() ? data[i] : 0);
        bytes[2 * i] = (juce::uint8) (v & 0xff);
        bytes[2 * i + 1] = (juce::uint8) (v >> 8);
    }

    return output.write (bytes, rawBlockBytes);
}

//==============================================================================
int Encoder::findCycleLength (const Int16Channel& data)
{
    // The width is local and dropped afterwards; createCompressedBlock measures each cycle itself.
    juce::uint8 width = 16;
    return data.findCycleLength (width, workBuffer);
}

int Encoder::checkCycleLength (int length, Int16Channel& data)
{
    // The later run starts at length - 1 and is length samples long, so it ends at 2 * length - 1:
    // a length of 128 needs 255 samples. With less data the length is returned unchecked.
    if (length < 2 || data.getNumSamples() < 2 * length - 1)
        return length;

    const Int16Channel fromLast (data, length - 1, length);
    const Int16Channel fromBeforeLast (data, length - 2, length);

    const int first = currentCycle.getBitReduction (fromLast, options.useDcRemoval);
    const int second = currentCycle.getBitReduction (fromBeforeLast, options.useDcRemoval);

    // A tie keeps the length as it is.
    return second < first ? length - 1 : length;
}

} // namespace pemra
