#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace pemra
{

/** The number of samples of one channel in one codec block. */
static constexpr int blockSize = 4096;

/** The number of samples that share one normalisation amount. */
static constexpr int normalisationChunkSize = 1024;

/** The sample-rate code of the codec's file header: 44100 -> 0, 48000 -> 1,
    88200 -> 2, 96000 -> 3, any other rate -> 0.
*/
int getSampleRateIndex (double sampleRate) noexcept;

/** numSamples rounded up to a multiple of the block size. */
juce::int64 roundUpToBlock (juce::int64 numSamples) noexcept;

/** The number of samples of the buffer divided by the block size, plus one. */
int getNumBlockEntries (const juce::AudioBuffer<float>& buffer) noexcept;

/** The number of set bits. */
int countBits (juce::uint64 value) noexcept;

/** Clears values [startOffset, startOffset + count) of every destination channel of a read:
    floats, or the 16-bit values the codec's 16-bit reads write. Null channels are skipped.
*/
template <typename SampleType>
void clearReadDestination (SampleType* const* destChannels, int numDestChannels, int startOffset, int count,
                           bool floatValues) noexcept
{
    if (destChannels == nullptr || count <= 0)
        return;

    const auto bytesPerValue = floatValues ? sizeof (float) : sizeof (juce::int16);

    for (int i = 0; i < numDestChannels; ++i)
        if (auto* d = destChannels[i])
            juce::zeromem (reinterpret_cast<char*> (d) + bytesPerValue * (size_t) startOffset, bytesPerValue * (size_t) count);
}

/** The samples of a read that lie before sample 0 are silence (they belong to no sample of
    the file): clears them and moves the read on to start at sample 0.
*/
template <typename SampleType>
void skipReadBeforeStart (SampleType* const* destChannels, int numDestChannels, int& startOffsetInDestBuffer,
                          juce::int64& startSample, int& numSamples, bool floatValues) noexcept
{
    if (startSample >= 0)
        return;

    const auto silence = (int) juce::jmin ((juce::int64) numSamples, -startSample);
    clearReadDestination (destChannels, numDestChannels, startOffsetInDestBuffer, silence, floatValues);
    startOffsetInDestBuffer += silence;
    numSamples -= silence;
    startSample = 0;
}

} // namespace pemra
