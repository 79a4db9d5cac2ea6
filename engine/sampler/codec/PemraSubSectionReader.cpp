/*
 * Presents a stretch of a longer audio source as a reader of its own: positions count from the
 * start of the stretch, startSample is added before the source is asked, and what lies outside the
 * stretch is read as silence. The source is either memory-mapped, and called directly, or
 * stream-based, and read with its read lock held. Reads into a PemraSampleBuffer go through the
 * source's decoder, except for legacy streams, whose 16-bit frames are copied raw.
 */
#include "engine/sampler/codec/PemraSubSectionReader.h"

#include "engine/sampler/codec/CodecHelpers.h"

namespace pemra
{

// The base class gets no stream of its own, since juce::AudioFormatReader deletes the one it holds
// and the data here is read through the source.
PemraSubSectionReader::PemraSubSectionReader (juce::AudioFormatReader* source, juce::int64 startSampleToUse, juce::int64 lengthToUse)
    : juce::AudioFormatReader (nullptr, source != nullptr ? source->getFormatName() : juce::String()),
      startSample (juce::jmax ((juce::int64) 0, startSampleToUse))
{
    mappedSource = dynamic_cast<PemraMemoryMappedAudioFormatReader*> (source);
    streamSource = dynamic_cast<OrvoLosslessAudioFormatReader*> (source);
    jassert (mappedSource != nullptr || streamSource != nullptr);

    if (source == nullptr)
        return;

    // The length is cut to what the source holds: 1000 samples with a start of 800 and a requested
    // 500 give 200, and a start past the end gives 0.
    length = juce::jmin (juce::jmax ((juce::int64) 0, lengthToUse),
                         juce::jmax ((juce::int64) 0, source->lengthInSamples - startSample));

    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    lengthInSamples = length;

    if (mappedSource != nullptr)
        legacy = mappedSource->isLegacy();
    else if (streamSource != nullptr)
        legacy = streamSource->isLegacy();
}

PemraSubSectionReader::~PemraSubSectionReader() = default;

//==============================================================================
bool PemraSubSectionReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         juce::int64 start, int numSamples)
{
    if (numSamples <= 0)
        return true;

    const bool floatValues = mappedSource != nullptr ? mappedSource->isFloatOutput()
                                                      : (streamSource != nullptr && streamSource->usesFloatingPointData);

    // Samples before the range belong to another sample of the file: silence instead.
    skipReadBeforeStart (destChannels, numDestChannels, startOffsetInDestBuffer, start, numSamples, floatValues);

    const auto remaining = juce::jmax ((juce::int64) 0, length - start);

    // The whole destination is cleared first and the read then overwrites its front. With a length
    // of 1000, a start of 900 and 256 samples, 100 are read and the last 156 stay silent.
    if (destChannels != nullptr && remaining < numSamples)
    {
        clearReadDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples, floatValues);
        numSamples = (int) remaining;
    }

    if (numSamples <= 0)
        return true;

    if (mappedSource != nullptr)
        return mappedSource->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, start + startSample, numSamples);

    if (streamSource != nullptr)
    {
        const juce::ScopedLock sl (streamSource->getReadLock());
        return streamSource->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, start + startSample, numSamples);
    }

    return false;
}

void PemraSubSectionReader::readMaxLevels (juce::int64 start, juce::int64 numSamples,
                                           juce::Range<float>* results, int numChannelsToRead)
{
    start = juce::jmax ((juce::int64) 0, start);
    // A request for 500 samples from 900 in a stretch of 1000 measures 100, so levels of the data
    // behind the stretch don't leak in.
    numSamples = juce::jmax ((juce::int64) 0, juce::jmin (length - start, numSamples));

    if (mappedSource != nullptr)
    {
        mappedSource->readMaxLevels (start + startSample, numSamples, results, numChannelsToRead);
    }
    else if (streamSource != nullptr)
    {
        const juce::ScopedLock sl (streamSource->getReadLock());
        streamSource->readMaxLevels (start + startSample, numSamples, results, numChannelsToRead);
    }
    else
    {
        for (int i = 0; i < numChannelsToRead; ++i)
            results[i] = {};
    }
}

//==============================================================================
bool PemraSubSectionReader::readIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer, int numSamples,
                                                  juce::int64 readerStart)
{
    if (numSamples <= 0 || startOffsetInBuffer < 0)
        return true;

    // Before the range lies the previous sample of the file (a reversed sound reads its last
    // block from a negative position): silence instead.
    if (readerStart < 0)
    {
        // From -100 with 256 samples, the first 100 are cleared and the remaining 156 are read
        // from 0. The minimum is taken in 64 bits, so a far negative start can't overflow the cast
        // to int.
        const auto silence = (int) juce::jmin ((juce::int64) numSamples, -readerStart);
        const auto toClear = juce::jmin (silence, buffer.getNumSamples() - startOffsetInBuffer);

        if (toClear > 0)
            buffer.clearRange (startOffsetInBuffer, toClear);

        startOffsetInBuffer += silence;
        numSamples -= silence;
        readerStart = 0;
    }

    // Past the range lies the next sample of the file: read only what the range holds.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - readerStart);
    bool ok = false;

    if (mappedSource != nullptr)
    {
        ok = mappedSource->readIntoSampleBuffer (buffer, startOffsetInBuffer, readerStart + startSample, available);
    }
    else if (streamSource != nullptr)
    {
        const juce::ScopedLock sl (streamSource->getReadLock());

        // The raw copy needs the lock taken above, as it moves the stream's position. It counts as
        // a success even when the stream ends early, because the missing bytes become zeros.
        if (legacy)
        {
            copyRawFromStream (buffer, startOffsetInBuffer, readerStart + startSample, available);
            ok = true;
        }
        else
        {
            ok = streamSource->getCore().readIntoSampleBuffer (buffer, (int) numChannels, startOffsetInBuffer,
                                                               readerStart + startSample, available);
        }
    }

    // The decoder fills whole blocks, so the next sample's start may have landed there.
    const auto roomAfterRange = buffer.getNumSamples() - (startOffsetInBuffer + available);

    // If 100 of 256 samples were available, the 156 after them are zeroed. clearRange() also frees
    // them in the map, so amounts left by the decoder there go too.
    if (available < numSamples && roomAfterRange > 0)
        buffer.clearRange (startOffsetInBuffer + available, juce::jmin (numSamples - available, roomAfterRange));

    // Set either way: a voice's streaming buffers read a stereo sound after a mono one.
    buffer.setMonoData (buffer.getNumChannels() == 1 || numChannels == 1);

    return ok;
}

// position counts from the start of the source, with startSample already added by the caller, who
// also has to hold the stream's read lock.
void PemraSubSectionReader::copyRawFromStream (PemraSampleBuffer& buffer, int startOffsetInBuffer, juce::int64 position, int numSamples)
{
    // Raw copies write 16-bit values; a float buffer is not served by them.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startOffsetInBuffer);

    if (buffer.isFloatingPoint() || numSamples <= 0)
        return;

    auto* stream = streamSource->input;

    if (stream == nullptr)
        return;

    const auto fileChannels = (int) numChannels;
    const auto bytesPerFrame = 2 * fileChannels;
    // The integer division fits whole frames into a chunk, so a frame is not split between two
    // reads.
    const auto framesPerChunk = OrvoLosslessAudioFormatReader::legacyChunkBytes / bytesPerFrame;
    const bool twoBufferChannels = buffer.getNumChannels() >= 2;

    // Raw values carry no normalisation, so old map ranges here have to go or later reads would
    // scale the new samples down.
    buffer.clearRange (startOffsetInBuffer, numSamples);
    // Frames are counted from byte 1 of the stream: with two channels a frame takes 4 bytes, so
    // position 100 lies at 1 + 400 = 401.
    stream->setPosition (1 + position * bytesPerFrame);

    char scratch[OrvoLosslessAudioFormatReader::legacyChunkBytes];

    while (numSamples > 0)
    {
        const auto numFrames = juce::jmin (numSamples, framesPerChunk);
        const auto numBytes = numFrames * bytesPerFrame;
        // A failed read may return a negative count, which is taken as 0. The unread part of the
        // chunk is zeroed, as scratch could otherwise pass on frames of the previous chunk.
        const auto numRead = juce::jmax (0, stream->read (scratch, numBytes));

        if (numRead < numBytes)
            juce::zeromem (scratch + numRead, (size_t) (numBytes - numRead));

        auto* left = static_cast<juce::int16*> (buffer.getWritePointer (0, startOffsetInBuffer));
        auto* right = twoBufferChannels ? static_cast<juce::int16*> (buffer.getWritePointer (1, startOffsetInBuffer)) : nullptr;

        const auto valueAt = [&scratch] (int index)
        {
            return (juce::int16) juce::ByteOrder::littleEndianShort (scratch + 2 * index);
        };

        for (int i = 0; i < numFrames; ++i)
        {
            // A one-channel file feeds both sides, and from files with more than two channels only
            // the first two are used.
            const auto l = valueAt (i * fileChannels);
            const auto r = fileChannels == 1 ? l : valueAt (i * fileChannels + 1);

            if (left != nullptr)   left[i] = l;
            if (right != nullptr)  right[i] = r;
        }

        startOffsetInBuffer += numFrames;
        numSamples -= numFrames;
    }
}

} // namespace pemra
