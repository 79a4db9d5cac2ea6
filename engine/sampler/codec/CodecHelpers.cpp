/*
 * Holds the small stateless calculations that the codec shares: rounding to blocks, sizing
 * per-block tables, rate codes and bit counts.
 */
#include "engine/sampler/codec/CodecHelpers.h"

namespace pemra
{

int getSampleRateIndex (double sampleRate) noexcept
{
    if (sampleRate == 44100.0) return 0;
    if (sampleRate == 48000.0) return 1;
    if (sampleRate == 88200.0) return 2;
    if (sampleRate == 96000.0) return 3;
    return 0;
}

juce::int64 roundUpToBlock (juce::int64 numSamples) noexcept
{
    if (numSamples % blockSize == 0)
        return numSamples;

    return (numSamples / blockSize + 1) * blockSize;
}

int getNumBlockEntries (const juce::AudioBuffer<float>& buffer) noexcept
{
    return buffer.getNumSamples() / blockSize + 1;
}

int countBits (juce::uint64 value) noexcept
{
    int numBits = 0;

    // Each round clears the lowest set bit, so 1011 goes to 1010, 1000 and 0, which counts three.
    for (; value != 0; value &= value - 1)
        ++numBits;

    return numBits;
}

} // namespace pemra
