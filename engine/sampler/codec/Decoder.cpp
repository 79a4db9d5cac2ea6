/*
 * Turns the compressed block stream back into samples, one cycle at a time. decode() loops over
 * the blocks, switching channels after each one in stereo; decodeBlock() passes every cycle to
 * decodeCycle() or decodeDiff(), which unpack it and hand the result to writeToOutput(). The
 * template buffer outlives its cycle, because later delta cycles are added to it. setup() has to
 * come first, and seekToBlock() before any read that does not start at the block where the stream
 * stands.
 */
#include "engine/sampler/codec/Decoder.h"

#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/Diff.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <cstring>
#include <typeinfo>

namespace pemra
{

namespace
{
    constexpr int readBufferBytes = blockSize * 2;
    constexpr int minDiffCycleLength = 4;
    constexpr int firstNormalisedVersion = 3;
}

Decoder::Decoder() = default;
Decoder::~Decoder() = default;

void Decoder::setup()
{
    templateBuffer = Int16Channel (blockSize);
    workBuffer = Int16Channel (blockSize);
    readBuffer.calloc ((size_t) readBufferBytes);
    readBufferSize = readBufferBytes;

    samplesDecodedInBlock = 0;
    samplesWritten[0] = samplesWritten[1] = 0;
    samplesToSkip[0] = samplesToSkip[1] = 0;
    blockStart = 0;
    blockPosition = 0;
    corrupt = false;
}

void Decoder::clear()
{
    templateBuffer = Int16Channel();
    workBuffer = Int16Channel();

    samplesDecodedInBlock = 0;
    samplesWritten[0] = samplesWritten[1] = 0;
    samplesToSkip[0] = samplesToSkip[1] = 0;
    blockStart = 0;
    blockPosition = 0;
}

bool Decoder::seekToBlock (juce::InputStream& input, juce::int64 samplePosition, juce::int64 bytePosition)
{
    // Sample 10000 gives block start 8192, and decode() later drops the 1808 samples in between.
    // bytePosition has to be the place of that same block, as nothing here compares the two.
    blockStart = (samplePosition / blockSize) * blockSize;
    return input.setPosition (bytePosition);
}

double Decoder::getAverageSpeed() const noexcept
{
    if (speedFigures.size() <= 1)
        return defaultSpeed;

    double sum = 0.0;

    for (auto s : speedFigures)
        sum += s;

    return sum / speedFigures.size();
}

//==============================================================================
int Decoder::getChannelCapacity (const PemraSampleBuffer& destination, int channel) const noexcept
{
    if (destination.isFloatingPoint())
        return destination.getFloatBuffer().getNumSamples();

    return destination.getChannel (channel == 1).getNumSamples();
}

void Decoder::decode (PemraSampleBuffer& destination, bool stereo, juce::InputStream& input,
                      juce::int64 startSample, int numSamples)
{
    // Without buffers (setup not called, or after clear) nothing can be decoded.
    if (templateBuffer.getNumSamples() < blockSize || readBufferSize < readBufferBytes)
        return;

    corrupt = false;

    if (numSamples < 0)
        numSamples = destination.isFloatingPoint() ? destination.getFloatBuffer().getNumSamples()
                                                   : destination.getChannel (false).getNumSamples();

    if (streamVersion >= firstNormalisedVersion)
    {
        // Both calls come before the loop, since decodeBlock() stores the amounts it reads in
        // these normalisers and clearing them later would lose those values.
        destination.prepareNormalisers (startSample);
        destination.clearNormalisation ({ 0, numSamples });
    }

    const auto end = startSample + numSamples;

    blockPosition = 0;
    // Each channel has its own blocks and so its own count to drop. A start before blockStart
    // gives 0 instead of a negative skip.
    samplesToSkip[0] = samplesToSkip[1] = juce::jmax ((juce::int64) 0, startSample - blockStart);
    samplesWritten[0] = samplesWritten[1] = 0;

    int channel = 0;

    // blockPosition stays put after a left block, so the right block that belongs to it is still
    // read before the end is tested again.
    while (! input.isExhausted() && blockPosition + blockStart < end)
    {
        if (! decodeBlock (destination, stereo, input, channel))
            break;

        if (stereo)
            channel = 1 - channel;
    }

    // The stream now stands at this block, so a read that starts exactly here needs no seek.
    // Samples left over from the last block are not kept: a read that resumes inside that block
    // needs seekToBlock() again.
    blockStart += blockPosition;

    if (streamVersion >= firstNormalisedVersion)
        destination.rebuildNormalisationMap ({ 0, numSamples });
}

bool Decoder::decodeBlock (PemraSampleBuffer& destination, bool stereo, juce::InputStream& input, int channel)
{
    if (streamVersion >= firstNormalisedVersion)
    {
        const auto amounts = (juce::uint32) input.readInt();
        auto& normaliser = destination.getNormaliser (channel == 1);

        // The decoder trusts the stream only as far as the amounts' range.
        juce::uint32 checked = 0;

        // Each byte is capped on its own, so 0x0C030201 becomes 0x08030201.
        for (int i = 0; i < 4; ++i)
            checked |= (juce::uint32) juce::jmin ((int) BlockNormaliser::maxAmount, (int) ((amounts >> (8 * i)) & 0xff)) << (8 * i);

        // The position counts from the first block of this decode() call, not from the first
        // sample wanted.
        normaliser.setAmounts ((int) blockPosition, checked);
    }

    input.readInt(); // the block's check word carries nothing

    samplesDecodedInBlock = 0;
    // Taken before the cycles run, because writeToOutput() advances samplesWritten. A block that
    // fills the channel exactly therefore still returns true, and only a further block for that
    // channel returns false.
    const int room = juce::jmin (blockSize, getChannelCapacity (destination, channel) - samplesWritten[channel]);

    while (! input.isExhausted())
    {
        CycleHeader header;

        if (! header.read (input))
        {
            corrupt = true;
            break;
        }

        const bool ok = header.isDiff() ? decodeDiff (header, destination, input, channel)
                                        : decodeCycle (header, destination, input, channel);

        if (! ok)
        {
            corrupt = true;
            break;
        }

        // No end mark is stored: a block is over when its cycles add up to 4096 samples, or
        // earlier when the stream runs out.
        if (samplesDecodedInBlock >= blockSize)
            break;
    }

    // The left and right blocks of a pair cover the same stretch of time, so the pair counts once,
    // after the right one.
    if (! stereo || channel == 1)
        blockPosition += samplesDecodedInBlock;

    return room > 0 && ! corrupt;
}

bool Decoder::readRun (juce::InputStream& input, int numBytes)
{
    // Set first, so that a run of zero bytes still leaves the unpackers a pointer into a real
    // buffer.
    runData = readBuffer.get();

    if (numBytes <= 0)
        return true;

    // The limit comes before the in-place path, so a run that is too long is refused for every
    // kind of stream.
    if (numBytes > readBufferSize)
        return false;

    // The readers of mapped files decode from memory: the run is used where it lies instead
    // of being copied. A run that the memory doesn't hold is read as before, so that the
    // stream ends up where a short read leaves it. A stream derived from it may watch its
    // reads or positions, so only the plain class is read in place.
    if (typeid (input) == typeid (juce::MemoryInputStream))
    {
        auto* memory = static_cast<juce::MemoryInputStream*> (&input);
        const auto position = memory->getPosition();

        if (position >= 0 && (juce::int64) memory->getDataSize() - position >= numBytes)
        {
            // Points into memory owned by the stream, so it is good only while the stream lives
            // and until the next readRun().
            runData = static_cast<const juce::uint8*> (memory->getData()) + position;
            // Steps over the run as read() would have done; otherwise the next header would be
            // taken from the packed data.
            memory->setPosition (position + numBytes);
            return true;
        }
    }

    return input.read (readBuffer.get(), numBytes) == numBytes;
}

bool Decoder::decodeCycle (const CycleHeader& header, PemraSampleBuffer& destination, juce::InputStream& input, int channel)
{
    const int n = header.getNumSamples();
    const auto* packer = widthTable.getPacker (header.getWidth (true));

    // Limiting the sum also keeps n within the 4096 values of the template and work buffers. After
    // 4000 samples a cycle of 96 fits and one of 97 is refused.
    if (packer == nullptr || n <= 0 || samplesDecodedInBlock + n > blockSize)
        return false;

    if (! readRun (input, packer->getByteAmount (n)))
        return false;

    const bool hasData = packer->getBitWidth() > 0;

    if (header.isTemplate())
    {
        if (hasData)
        {
            packer->decompress (templateBuffer.getWritePointer(), runData, n);
            writeToOutput (true, false, destination, channel, n);
        }
        else
        {
            // Zeros go directly to the output, and the template buffer keeps the values it had.
            writeToOutput (false, false, destination, channel, n);
        }
    }
    else
    {
        if (hasData)
        {
            auto* work = workBuffer.getWritePointer();
            packer->decompress (work, runData, n);
            // The sum is built in the work buffer so that the template stays unchanged for the
            // next delta cycle.
            Int16Ops::add (work, templateBuffer.getReadPointer(), n);
            writeToOutput (true, true, destination, channel, n);
        }
        else
        {
            // A delta of width 0 stores no differences: the first n template values are simply
            // written again.
            writeToOutput (true, false, destination, channel, n);
        }
    }

    samplesDecodedInBlock = (juce::uint16) (samplesDecodedInBlock + n);
    return true;
}

bool Decoder::decodeDiff (const CycleHeader& header, PemraSampleBuffer& destination, juce::InputStream& input, int channel)
{
    const int n = header.getNumSamples();

    if (n < minDiffCycleLength || samplesDecodedInBlock + n > blockSize)
        return false;

    const int numAnchors = Diff::getNumAnchors (n);
    const int numErrors = Diff::getNumErrors (n);
    const auto* anchorPacker = widthTable.getPacker (header.getWidth (true));
    const auto errorWidth = header.getWidth (false);

    if (anchorPacker == nullptr || ! readRun (input, anchorPacker->getByteAmount (numAnchors)))
        return false;

    auto* work = workBuffer.getWritePointer();
    auto* templateData = templateBuffer.getWritePointer();

    anchorPacker->decompress (work, runData, numAnchors);
    // The result goes into the template buffer, so delta cycles that follow a differential one
    // build on it.
    Diff::upsampleAnchors (templateData, work, n);

    // With an error width of 0 no error run follows the anchors, and the upsampled curve is
    // already the final signal.
    if (errorWidth > 0)
    {
        const auto* errorPacker = widthTable.getPacker (errorWidth);

        if (errorPacker == nullptr || ! readRun (input, errorPacker->getByteAmount (numErrors)))
            return false;

        // The anchors in the work buffer have been used by now, so the errors may overwrite them.
        errorPacker->decompress (work, runData, numErrors);
        Diff::applyErrorSignal (templateData, work, n);
    }

    writeToOutput (true, false, destination, channel, n);
    samplesDecodedInBlock = (juce::uint16) (samplesDecodedInBlock + n);
    return true;
}

//==============================================================================
void Decoder::writeToOutput (bool hasData, bool fromWorkBuffer, PemraSampleBuffer& destination, int channel, int numSamples)
{
    const auto* source = (fromWorkBuffer ? workBuffer : templateBuffer).getReadPointer();
    auto& skip = samplesToSkip[channel];

    // Skipped cycles are still decoded, because later ones may need their template. With 1808
    // samples to skip and cycles of 1000, the first leaves 808 to skip, and the second drops those
    // and writes its last 192.
    if (skip >= numSamples)
    {
        skip -= numSamples;
        return;
    }

    const int numSkipped = (int) skip;
    skip = 0;
    source += numSkipped;

    const int position = samplesWritten[channel];
    // The last block usually runs past the end of the destination, and the surplus is dropped
    // here.
    const int num = juce::jmin (numSamples - numSkipped, getChannelCapacity (destination, channel) - position);

    if (num <= 0)
        return;

    if (destination.isFloatingPoint())
    {
        auto& floats = destination.getFloatBuffer();

        // A stereo stream into a one-channel float buffer drops the right channel.
        if (channel < floats.getNumChannels())
        {
            auto* d = floats.getWritePointer (channel, position);

            if (! hasData)
                juce::FloatVectorOperations::clear (d, num);
            else if (streamVersion >= firstNormalisedVersion)
                destination.getNormaliser (channel == 1).convertToFloat (d, source, position, num);
            else
                Int16Ops::toFloat (d, source, num);
        }
    }
    else
    {
        auto* d = destination.getChannel (channel == 1).getWritePointer (position);

        if (hasData)
            std::memcpy (d, source, sizeof (juce::int16) * (size_t) num);
        else
            Int16Ops::clear (d, num);
    }

    // Counted even when a one-channel float buffer dropped the right channel, so that
    // decodeBlock() sees the room shrink equally for both channels.
    samplesWritten[channel] += num;
}

} // namespace pemra
