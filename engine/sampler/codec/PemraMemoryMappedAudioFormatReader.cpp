/*
 * Serves two kinds of file from one memory map. Codec files are decoded through a small pool of
 * DecodeState objects, each with its own stream and decoder over the same mapped bytes; legacy
 * files skip the pool, and their 16-bit values are read directly from the map. A file has to be
 * mapped with mapSectionOfFile() before reads deliver audio, because that call also builds the
 * pool. A codec read then takes a locked state, decodes with it and unlocks it again. The output
 * format is kept both here and in every pooled decoder, so the two have to change together.
 */
#include "engine/sampler/codec/PemraMemoryMappedAudioFormatReader.h"

#include "engine/sampler/codec/CodecHelpers.h"

namespace pemra
{

namespace
{
    // Brings 16-bit values into the range from -1 to just under 1: -32768 becomes -1.0 and 16384
    // becomes 0.5.
    constexpr float mappedLegacyScale = 1.0f / 32768.0f;

    // The index counts 16-bit values, not bytes or frames: index 3 reads bytes 6 and 7. Legacy
    // data starts at byte 1 of the file, so these values lie at odd addresses.
    juce::int16 readMappedRawValue (const void* data, juce::int64 index) noexcept
    {
        return (juce::int16) juce::ByteOrder::littleEndianShort (static_cast<const char*> (data) + 2 * index);
    }
}

/** What one read needs for itself: a stream over the mapped bytes, the header and a decoder. */
struct PemraMemoryMappedAudioFormatReader::DecodeState
{
    // The stream refers to the mapped bytes without copying them, so a state must be destroyed
    // before its map. The stream is declared ahead of the core because the core's constructor
    // already reads the header from it.
    DecodeState (const void* data, size_t numBytes, bool floatOutput)
        : stream (data, numBytes, false),
          core (&stream)
    {
        core.floatOutput = floatOutput;
    }

    juce::CriticalSection lock;
    juce::MemoryInputStream stream;
    PemraReaderCore core;
};

PemraMemoryMappedAudioFormatReader::PemraMemoryMappedAudioFormatReader (const juce::File& fileToMap, const juce::AudioFormatReader& details,
                                                                        juce::int64 dataStart, juce::int64 dataLengthToUse, int bytesPerFrameToUse)
    : juce::MemoryMappedAudioFormatReader (fileToMap, details, dataStart, dataLengthToUse, bytesPerFrameToUse),
      header (fileToMap)
{
    usesFloatingPointData = true;
    legacy = header.isLegacy();

    // Replaces the layout passed in by the caller. A stereo legacy file of 4001 bytes has 4 bytes
    // per frame and 4000 bytes of data, so 1000 frames; an empty file gives length 0 instead of
    // -1.
    if (legacy)
    {
        bytesPerFrame = 2 * (int) numChannels;
        dataChunkStart = 1;
        dataLength = juce::jmax ((juce::int64) 0, fileToMap.getSize() - 1);
    }
}

// Defined here because destroying the pool needs the complete DecodeState, which the header only
// declares. The pool is a member of this class and the map belongs to the base class, so the
// states go first.
PemraMemoryMappedAudioFormatReader::~PemraMemoryMappedAudioFormatReader() = default;

//==============================================================================
bool PemraMemoryMappedAudioFormatReader::mapSectionOfFile (juce::Range<juce::int64> samplesToMap)
{
    // The base class works out the byte range from these fields, so a legacy file can also be
    // mapped in part. The length is taken afresh from the file's current size.
    if (legacy)
    {
        dataChunkStart = 1;
        dataLength = juce::jmax ((juce::int64) 0, file.getSize() - 1);
        return juce::MemoryMappedAudioFormatReader::mapSectionOfFile (samplesToMap);
    }

    // Block offsets count from block 0, so a map that starts later would need offsets of its
    // own: only whole files are mapped.
    if (samplesToMap.getStart() > 0 || lengthInSamples <= 0)
        return false;

    const auto fileSize = file.getSize();
    dataChunkStart = header.getBlockByteOffset (0, true);
    dataLength = fileSize - dataChunkStart;

    // The whole file is mapped, so that every decode state reads its header from the map and
    // block offsets plus the header size are positions in it.
    auto newMap = std::make_unique<juce::MemoryMappedFile> (file, juce::Range<juce::int64> (0, fileSize),
                                                            juce::MemoryMappedFile::readOnly);

    // A failure up to here leaves the previous map and its states in place. A map no larger than
    // the header would hold no block to decode.
    if (newMap->getData() == nullptr || newMap->getSize() <= (size_t) header.getHeaderSize())
        return false;

    // The old states point into the old map, which the assignment below releases, so they have to
    // go first. No read may be running now, since it would be holding one of these states and its
    // lock.
    for (auto& state : decodeStates)
        state.reset();

    map = std::move (newMap);

    for (auto& state : decodeStates)
        state = std::make_unique<DecodeState> (map->getData(), map->getSize(), floatOutput);

    mappedSection = { 0, lengthInSamples };
    return true;
}

// Returns a state whose lock is already held; the caller must call exit() on it after decoding.
// The states must exist, which callers check first. With all of them busy, the caller waits for
// state 0 even if another one becomes free sooner.
PemraMemoryMappedAudioFormatReader::DecodeState& PemraMemoryMappedAudioFormatReader::acquireDecodeState()
{
    for (auto& state : decodeStates)
        if (state->lock.tryEnter())
            return *state;

    // More readers than states: wait for the first one (never the audio thread).
    decodeStates[0]->lock.enter();
    return *decodeStates[0];
}

void PemraMemoryMappedAudioFormatReader::setOutputDataFormat (OutputDataFormat format) noexcept
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    floatOutput = format == OutputDataFormat::float32LE
               || format == OutputDataFormat::float32BE;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    usesFloatingPointData = floatOutput;

    // Before mapping there are no states to update; those created later take the flag from
    // floatOutput in mapSectionOfFile().
    for (auto& state : decodeStates)
        if (state != nullptr)
            state->core.floatOutput = floatOutput;
}

//==============================================================================
bool PemraMemoryMappedAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                      juce::int64 startSampleInFile, int numSamples)
{
    // The int pointers come from JUCE's interface; the memory behind them holds floats or 16-bit
    // values, depending on floatOutput.
    auto* const* floatChannels = reinterpret_cast<float* const*> (destChannels);

    if (legacy)
        return readLegacySamples (floatChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);

    if (map == nullptr || decodeStates[0] == nullptr)
        return false;

    auto& state = acquireDecodeState();
    const auto ok = state.core.readSamples (floatChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    state.lock.exit();
    return ok;
}

bool PemraMemoryMappedAudioFormatReader::readIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer,
                                                               juce::int64 startSample, int numSamples)
{
    if (legacy)
    {
        copyRawIntoSampleBuffer (buffer, startOffsetInBuffer, buffer.getNumChannels(), startSample, (int) numChannels, numSamples);
        // For a legacy file the result only tells whether a map exists: frames outside the mapped
        // section come out silent and still count as success.
        return map != nullptr;
    }

    if (map == nullptr || decodeStates[0] == nullptr)
        return false;

    auto& state = acquireDecodeState();
    const auto ok = state.core.readIntoSampleBuffer (buffer, (int) numChannels, startOffsetInBuffer, startSample, numSamples);
    state.lock.exit();
    return ok;
}

void PemraMemoryMappedAudioFormatReader::getSample (juce::int64, float* result) const noexcept
{
    result[0] = 0.0f;
}

//==============================================================================
bool PemraMemoryMappedAudioFormatReader::readLegacySamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                            juce::int64 startSample, int numSamples)
{
    if (destChannels == nullptr || numSamples <= 0)
        return true;

    // Captures the offset by reference, so it uses the value that holds when it is called, after
    // the adjustments below. With 16-bit output the offset and index count 16-bit values.
    const auto write = [&] (int channel, int index, juce::int16 value)
    {
        if (floatOutput)
            destChannels[channel][startOffsetInDestBuffer + index] = (float) value * mappedLegacyScale;
        else
            reinterpret_cast<juce::int16*> (destChannels[channel])[startOffsetInDestBuffer + index] = value;
    };

    // With 16-bit output (the monolith's streaming reads) the destinations hold 16-bit values.
    skipReadBeforeStart (destChannels, numDestChannels, startOffsetInDestBuffer, startSample, numSamples, floatOutput);

    // Clears the whole range, then shortens the read: with 1000 frames in the file, a read of 200
    // from frame 900 clears 200 and copies 100. A start past the end leaves nothing to copy and
    // succeeds with silence.
    if (lengthInSamples - startSample < numSamples)
    {
        clearReadDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples, floatOutput);
        numSamples = (int) juce::jmax ((juce::int64) 0, lengthInSamples - startSample);
    }

    if (numSamples <= 0)
        return true;

    // What remains must lie wholly inside the mapped section, because sampleToPointer() below is
    // used without a further check.
    if (map == nullptr || ! mappedSection.contains ({ startSample, startSample + numSamples }))
        return false;

    const auto* data = sampleToPointer (startSample);

    // A mono file writes only the first destination here; copyRawIntoSampleBuffer() is the one
    // that fills both sides.
    if (numChannels == 1)
    {
        if (destChannels[0] != nullptr)
            for (int i = 0; i < numSamples; ++i)
                write (0, i, readMappedRawValue (data, i));

        return true;
    }

    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        if (destChannels[channel] == nullptr)
            continue;

        // Stereo frames are interleaved, so frame 5 of channel 1 is value 11. Destinations beyond
        // the second have no source and are silenced.
        if (channel < 2)
            for (int i = 0; i < numSamples; ++i)
                write (channel, i, readMappedRawValue (data, 2 * i + channel));
        else
            clearReadDestination (destChannels + channel, 1, startOffsetInDestBuffer, numSamples, floatOutput);
    }

    return true;
}

void PemraMemoryMappedAudioFormatReader::copyRawIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer, int bufferChannels,
                                                                  juce::int64 position, int fileChannels, int numSamples) const
{
    // Raw copies write 16-bit values; a float buffer is not served by them.
    if (buffer.isFloatingPoint() || numSamples <= 0)
        return;

    // Limits the copy to the room left in the buffer after the offset.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startOffsetInBuffer);

    if (numSamples <= 0 || startOffsetInBuffer < 0)
        return;

    buffer.clearRange (startOffsetInBuffer, numSamples);

    // Only the frames the map holds are copied; the rest stays silent.
    const auto first = juce::jmax (position, mappedSection.getStart());
    const auto last = juce::jmin (position + numSamples, mappedSection.getEnd());

    if (map == nullptr || last <= first)
        return;

    // Shifts the destination by the frames that were skipped: position -10 with 100 samples and a
    // section starting at 0 gives first 0 and last 90, so 90 frames land 10 samples further on.
    const auto offset = (int) (first - position);
    const auto count = (int) (last - first);
    const auto* data = sampleToPointer (first);

    auto* left = static_cast<juce::int16*> (buffer.getWritePointer (0, startOffsetInBuffer + offset));
    // bufferChannels must not exceed what the buffer really has, as channel 1 is requested on its
    // word alone.
    auto* right = bufferChannels >= 2 ? static_cast<juce::int16*> (buffer.getWritePointer (1, startOffsetInBuffer + offset)) : nullptr;

    for (int i = 0; i < count; ++i)
    {
        if (fileChannels == 1)
        {
            const auto value = readMappedRawValue (data, i);

            if (left != nullptr)   left[i] = value;
            if (right != nullptr)  right[i] = value;
        }
        else
        {
            if (left != nullptr)   left[i] = readMappedRawValue (data, 2 * i);
            if (right != nullptr)  right[i] = readMappedRawValue (data, 2 * i + 1);
        }
    }
}

} // namespace pemra
