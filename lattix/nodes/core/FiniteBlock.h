#pragma once

namespace lattix
{

/** Whether every sample of the channels is finite, in one pass that the compiler can vectorise:
    x * 0 is 0 for a finite x and NaN for an infinite or NaN one, and a NaN stays in the sum.
    A node runs it once per block to find a state that a bad sample made non-finite.
*/
inline bool isFiniteBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    float sum = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            sum += channels[c][i] * 0.0f;

    return sum == 0.0f;
}

} // namespace lattix
