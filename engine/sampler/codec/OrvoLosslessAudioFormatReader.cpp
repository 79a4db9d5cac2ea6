/*
 * Presents a codec stream as a JUCE reader, with two ways to get the samples. The constructor
 * takes the stream's properties from the header that the core holds, and the legacy flag set there
 * decides the path of each later read. Block files go to the core's decoder, while legacy files
 * are read here as interleaved 16-bit PCM behind a single version byte. Both paths move the same
 * stream, so reads must not overlap.
 */
#include "engine/sampler/codec/OrvoLosslessAudioFormatReader.h"

namespace pemra
{

namespace
{
    const juce::String pemraFormatName ("PEMRA");

    // Legacy files store plain 16-bit PCM, read back with the 16-bit full scale.
    constexpr float legacyScale = 1.0f / 32768.0f;
}

OrvoLosslessAudioFormatReader::OrvoLosslessAudioFormatReader (juce::InputStream* inputStream)
    : juce::AudioFormatReader (inputStream, pemraFormatName),
      core (inputStream)
{
    const auto& header = core.header;

    legacy = header.isLegacy();
    numChannels = (unsigned int) header.getNumChannels();
    sampleRate = header.getSampleRate();
    bitsPerSample = (unsigned int) header.getBitsPerSample();
    usesFloatingPointData = true;

    if (legacy)
    {
        // One version byte comes before the PCM, and the shift divides by the two bytes of a
        // sample: 4001 bytes in stereo give 4000 / 2 / 2 = 1000 samples. An empty stream or one of
        // unknown length would come out negative or zero and is held at 0.
        const auto totalLength = input != nullptr ? input->getTotalLength() : 0;
        lengthInSamples = juce::jmax ((juce::int64) 0, ((totalLength - 1) / (juce::int64) numChannels) >> 1);
    }
    else
    {
        lengthInSamples = header.getNumSamples();
    }
}

bool OrvoLosslessAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                 juce::int64 startSampleInFile, int numSamples)
{
    // JUCE passes float destinations through int pointers when usesFloatingPointData is set.
    auto* const* floatChannels = reinterpret_cast<float* const*> (destChannels);

    if (! legacy)
        return core.readSamples (floatChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);

    readLegacySamples (floatChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    return true;
}

void OrvoLosslessAudioFormatReader::setOutputDataFormat (OutputDataFormat format) noexcept
{
    core.setOutputDataFormat (format);
    // JUCE's generic read() interprets the destination by this flag, so it has to follow the mode
    // the core is really in.
    usesFloatingPointData = core.floatOutput;
}

//==============================================================================
void OrvoLosslessAudioFormatReader::readLegacySamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                       juce::int64 startSampleInFile, int numSamples)
{
    if (destChannels == nullptr || numSamples <= 0)
        return;

    const auto clearDestination = [&] (int count)
    {
        for (int i = 0; i < numDestChannels; ++i)
            if (auto* d = destChannels[i])
                juce::FloatVectorOperations::clear (d + startOffsetInDestBuffer, count);
    };

    // Samples before the file's start are silence: reading 512 from -100 clears 100, then reads
    // 412 from sample 0.
    if (startSampleInFile < 0)
    {
        const auto silence = (int) juce::jmin ((juce::int64) numSamples, -startSampleInFile);
        clearDestination (silence);
        startOffsetInDestBuffer += silence;
        numSamples -= silence;
        startSampleInFile = 0;
    }

    const auto remaining = lengthInSamples - startSampleInFile;

    // Clears the whole destination first, so the part past the end stays silent once numSamples is
    // cut to what the file holds. A start beyond the end gives a negative remainder, hence the
    // limit at 0.
    if (remaining < numSamples)
    {
        clearDestination (numSamples);
        numSamples = (int) juce::jmax ((juce::int64) 0, remaining);
    }

    if (numSamples <= 0 || input == nullptr)
        return;

    const bool stereo = numChannels == 2;
    const int bytesPerFrame = 2 * (stereo ? 2 : 1);
    // A chunk holds whole frames only: 5760 bytes are 1440 stereo or 2880 mono frames.
    const int framesPerChunk = legacyChunkBytes / bytesPerFrame;

    input->setPosition (1 + startSampleInFile * bytesPerFrame);

    char scratch[legacyChunkBytes];

    while (numSamples > 0)
    {
        const auto numFrames = juce::jmin (numSamples, framesPerChunk);
        const auto numBytes = numFrames * bytesPerFrame;
        const auto numRead = juce::jmax (0, input->read (scratch, numBytes));

        // A short or failed read leaves old bytes in the scratch buffer, which would otherwise be
        // heard as audio.
        if (numRead < numBytes)
            juce::zeromem (scratch + numRead, (size_t) (numBytes - numRead));

        const auto sampleAt = [&scratch] (int index)
        {
            // The bytes arrive as an unsigned value, and the cast to int16 restores the sign:
            // 0x8000 becomes -32768, which scales to -1.0.
            return (float) (juce::int16) juce::ByteOrder::littleEndianShort (scratch + 2 * index) * legacyScale;
        };

        if (! stereo)
        {
            if (auto* d = destChannels[0])
                for (int i = 0; i < numFrames; ++i)
                    d[startOffsetInDestBuffer + i] = sampleAt (i);
        }
        else
        {
            // Left and right alternate, so the right sample of frame 3 is value 2 * 3 + 1 = 7.
            for (int channel = 0; channel < juce::jmin (2, numDestChannels); ++channel)
                if (auto* d = destChannels[channel])
                    for (int i = 0; i < numFrames; ++i)
                        d[startOffsetInDestBuffer + i] = sampleAt (2 * i + channel);

            for (int channel = 2; channel < numDestChannels; ++channel)
                if (auto* d = destChannels[channel])
                    juce::FloatVectorOperations::clear (d + startOffsetInDestBuffer, numFrames);
        }

        startOffsetInDestBuffer += numFrames;
        numSamples -= numFrames;
    }
}

} // namespace pemra
