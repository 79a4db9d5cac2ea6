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

} // namespace pemra
