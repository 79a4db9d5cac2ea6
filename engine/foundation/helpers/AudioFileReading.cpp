/*
 * Opens audio through a chain of checks: regular file, chunk sizes, a format's reader, then the
 * reader's claims against the stream's length. The file overload feeds the stream one, and a
 * refusal at any step gives a null reader. claimsFit() builds on isReadable(), whose limits keep
 * its arithmetic in range.
 */
#include "engine/foundation/helpers/AudioFileReading.h"

#include "engine/foundation/helpers/AudioFileChunks.h"
#include "engine/foundation/helpers/RegularFile.h"

namespace orvo
{

namespace
{
    bool isUncompressed (const juce::AudioFormatReader& reader)
    {
        static const juce::String wavName (juce::WavAudioFormat().getFormatName());
        static const juce::String aiffName (juce::AiffAudioFormat().getFormatName());
        return reader.getFormatName() == wavName || reader.getFormatName() == aiffName;
    }
}

bool AudioFileReading::isReadable (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels == 0 || reader.numChannels > maxChannels
        || reader.lengthInSamples < 0 || reader.lengthInSamples > maxSamples)
        return false;

    // Fewer than 8 bits a sample make frames of no bytes, which the readers divide by.
    return ! isUncompressed (reader) || reader.bitsPerSample >= 8;
}

bool AudioFileReading::claimsFit (const juce::AudioFormatReader& reader, juce::int64 numBytes)
{
    if (! isReadable (reader) || numBytes < 0)
        return false;

    // Cannot overflow: isReadable() caps the factors at 2^31 - 1 and 256, so the product stays
    // below 2^39.
    const auto numSamples = reader.lengthInSamples * (juce::int64) reader.numChannels;

    // The divisor is at least 1, as isReadable() refused fewer than 8 bits. At 16 bits, 1000 bytes
    // allow 500 samples, or 250 stereo frames; 12 bits round down to 1 byte, which errs towards
    // accepting.
    if (isUncompressed (reader))
        return numSamples <= numBytes / (reader.bitsPerSample / 8);

    return numSamples <= numBytes * maxCompressedSamplesPerByte;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileReading::createReader (juce::AudioFormatManager& formats,
                                                                         std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || ! AudioFileChunks::havePlausibleSizes (*stream))
        return {};

    // Taken before the move below, which gives the stream away.
    const auto numBytes = stream->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr || ! claimsFit (*reader, numBytes))
        return {};

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileReading::createReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Only a regular file: a device or a pipe would be read until it ends, or block.
    if (! RegularFile::isRegularFile (file))
        return {};

    return createReader (formats, std::unique_ptr<juce::InputStream> (file.createInputStream()));
}

} // namespace orvo
