#pragma once

#include "engine/foundation/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** A block-peak follower: it measures the peak of every block of N samples and ramps linearly
    to it over the next N samples. The envelope follower node uses it as a cheap, smooth peak
    meter.

    The value keeps moving by the last step until the next block sets a new one, so it can pass
    the target by up to one step.
*/
class PeakRamp
{
public:
    PeakRamp() = default;

    /** Sizes the buffer for blocks of N samples (a shrinking buffer keeps its memory) and
        restarts: write count, value, ramp target and step are cleared. Allocates when N grows.
    */
    void prepare (int blockLength);

    /** Stores the input, or at the end of a block starts the ramp to the block's peak; returns
        the value after one step. Audio thread.
    */
    float process (float input) noexcept
    {
        if (numWritten < blockLength)
        {
            buffer.setSample (0, numWritten++, input);
        }
        else if (blockLength > 0)
        {
            numWritten = 0;
            const auto peak = buffer.getMagnitude (0, 0, blockLength);
            ramp.setTarget (value, peak, blockLength);
        }

        value += ramp.step;
        ramp.ramping = std::abs (ramp.target - value) > 0.001f;
        return value;
    }

    float getValue() const noexcept                 { return value; }
    bool isRamping() const noexcept                 { return ramp.ramping; }
    int getBlockLength() const noexcept             { return blockLength; }

private:
    int blockLength = 0;
    juce::AudioSampleBuffer buffer;
    int numWritten = 0;
    float value = 0.0f;
    LinearRamp ramp;

    JUCE_LEAK_DETECTOR (PeakRamp)
};

} // namespace orvo
