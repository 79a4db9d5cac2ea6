#include "engine/sampler/codec/PemraReaderCore.h"

#include "engine/sampler/codec/CodecHelpers.h"

namespace pemra
{

PemraReaderCore::PemraReaderCore (juce::InputStream* headerSource)
    : input (headerSource),
      header (headerSource)
{
    prepareDecoder();
}

PemraReaderCore::PemraReaderCore (const juce::File& file)
    : header (file)
{
    prepareDecoder();
}

void PemraReaderCore::prepareDecoder()
{
    decoder.setup();
    decoder.setStreamVersion (header.getVersion());
}

//==============================================================================
void PemraReaderCore::setOutputDataFormat (OutputDataFormat format) noexcept
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    floatOutput = format == OutputDataFormat::float32LE
               || format == OutputDataFormat::float32BE;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void PemraReaderCore::seek (juce::int64 startSample)
{
    if (input == nullptr || startSample == decoder.getBlockStart())
        return;

    const auto position = header.getBlockByteOffset ((juce::uint32) startSample, addHeaderSizeToOffsets);
    decoder.seekToBlock (*input, startSample, position);
}

bool PemraReaderCore::decodeInto (PemraSampleBuffer& buffer, bool stereo, juce::int64 startSample, int numSamples)
{
    seek (startSample);
    decoder.setStreamVersion (header.getVersion());
    decoder.decode (buffer, stereo, *input, startSample, numSamples);

    if (! decoder.hasFoundCorruptData())
        return true;

    // After damaged data the decoder's block start no longer matches the stream: go back to
    // a known place so that the next read seeks properly.
    decoder.seekToBlock (*input, 0, header.getBlockByteOffset (0, addHeaderSizeToOffsets));
    return false;
}

//==============================================================================
bool PemraReaderCore::readSamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSample, int numSamples)
{
    if (destChannels == nullptr || numDestChannels <= 0 || numSamples <= 0)
        return true;

    skipReadBeforeStart (destChannels, numDestChannels, startOffsetInDestBuffer, startSample, numSamples, floatOutput);

    // Nothing past the last block is decoded (a block index beyond the table would put the
    // stream on the header), and the range starts silent so that samples a damaged stream
    // doesn't reach are not left with old contents.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, getLengthInSamples() - startSample);
    clearReadDestination (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples, floatOutput);
    numSamples = available;

    if (numSamples <= 0 || input == nullptr)
        return true;

    const bool stereo = header.getNumChannels() == 2;
    const int numChannelsToDecode = stereo ? 2 : 1;

    // A channel the caller doesn't want still has to be decoded somewhere.
    juce::HeapBlock<float> scratch;
    float* floatChannels[2] = {};
    juce::int16* intChannels[2] = {};

    for (int i = 0; i < numChannelsToDecode; ++i)
    {
        auto* d = i < numDestChannels ? destChannels[i] : nullptr;

        if (d == nullptr)
        {
            if (scratch == nullptr)
                scratch.calloc ((size_t) numSamples * 2);

            floatChannels[i] = scratch.get() + i * numSamples;
            intChannels[i] = reinterpret_cast<juce::int16*> (floatChannels[i]);
        }
        else
        {
            floatChannels[i] = d + startOffsetInDestBuffer;
            intChannels[i] = reinterpret_cast<juce::int16*> (d) + startOffsetInDestBuffer;
        }
    }

    if (floatOutput)
    {
        juce::AudioBuffer<float> referring (floatChannels, numChannelsToDecode, numSamples);
        PemraSampleBuffer buffer (referring);

        if (! stereo)
            buffer.prepareNormalisers (startSample);

        return decodeInto (buffer, stereo, startSample, numSamples);
    }

    PemraSampleBuffer buffer (intChannels, numChannelsToDecode, numSamples);

    if (! stereo)
        buffer.prepareNormalisers (startSample);

    return decodeInto (buffer, stereo, startSample, numSamples);
}

bool PemraReaderCore::readIntoSampleBuffer (PemraSampleBuffer& buffer, int numFileChannels, int startOffsetInBuffer,
                                            juce::int64 startSample, int numSamples)
{
    const bool stereo = numFileChannels == 2;

    const auto clearBuffer = [&buffer] (int start, int count)
    {
        count = juce::jmin (count, buffer.getNumSamples() - start);

        if (start >= 0 && count > 0)
            buffer.clearRange (start, count);
    };

    if (startSample < 0)
    {
        const auto silence = (int) juce::jmin ((juce::int64) numSamples, -startSample);
        clearBuffer (startOffsetInBuffer, silence);
        startOffsetInBuffer += silence;
        numSamples -= silence;
        startSample = 0;
    }

    if (numSamples <= 0)
        return true;

    // As in readSamples(): nothing past the last block, and no old contents left behind.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, getLengthInSamples() - startSample);
    clearBuffer (startOffsetInBuffer, numSamples);
    numSamples = available;

    if (numSamples <= 0 || input == nullptr || startOffsetInBuffer >= buffer.getNumSamples())
        return true;

    // The decoder fills whole blocks as far as its destination reaches: it gets a view of
    // exactly the samples asked for, so that the rest of the buffer keeps what it holds.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startOffsetInBuffer);

    if (buffer.isFloatingPoint())
    {
        // A view of a float buffer would be empty: refer to its channels from the offset instead.
        auto& floats = buffer.getFloatBuffer();
        const auto numChannels = juce::jmin (2, floats.getNumChannels());
        float* channels[2] = {};

        for (int i = 0; i < numChannels; ++i)
            channels[i] = floats.getWritePointer (i, startOffsetInBuffer);

        juce::AudioBuffer<float> referring (channels, numChannels, numSamples);
        PemraSampleBuffer view (referring);
        return decodeInto (view, stereo, startSample, numSamples);
    }

    PemraSampleBuffer view (buffer, startOffsetInBuffer, numSamples);
    const auto ok = decodeInto (view, stereo, startSample, numSamples);
    buffer.addNormalisationFrom (view, startOffsetInBuffer);
    return ok;
}

} // namespace pemra
