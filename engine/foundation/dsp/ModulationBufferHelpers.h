#pragma once

namespace orvo
{

/** Helpers for blocks of control-rate modulation values (one value per 8 samples).

    Modulator chains compute their values on the control raster and expand them to audio
    rate only when they change within a block. Audio-thread safe: no allocation, no locks.
*/
struct ModulationBufferHelpers
{
    /** The number of audio samples one control value stands for. */
    static constexpr int controlRateDivider = 8;

    /** Expands the control values of the audio range [startSample, startSample + numSamples)
        in place into audio-rate values with linear ramps.

        The control values lie compactly at data[startSample / 8], numSamples / 8 of them. When
        every one of them equals lastValue, nothing is written and the result is false: the
        caller treats the block as constant. Otherwise each group of 8 samples ramps from the
        previous value towards its control value, lastValue ends as the last control value and
        the result is true. Either way the values are those of the ramps, so they do not depend
        on how the host splits the audio into blocks.
    */
    static bool expand (float* data, int startSample, int numSamples, float& lastValue) noexcept;

    /** True when the values span less than 0.001 and value lies within their range. */
    static bool isConstant (float value, const float* data, int numValues) noexcept;
};

} // namespace orvo
