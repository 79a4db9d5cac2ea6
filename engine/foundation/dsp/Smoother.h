#pragma once

#include <cmath>

namespace orvo
{

/** A one-pole lowpass that takes the edges off a stepped control signal (a MIDI controller, the
    pitch wheel). After the smoothing time the output has covered about 63 % of a step.

    A smoothing time of 0 ms, or a smoother that was never prepared, passes its input unchanged.
    Audio-thread safe: no allocation, no locks.
*/
class Smoother
{
public:
    /** The rate at which smooth() is called (the control rate for modulators). */
    void prepareToPlay (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        setSmoothingTime (smoothingTimeMs);
    }

    void setSmoothingTime (float newTimeMs) noexcept
    {
        smoothingTimeMs = newTimeMs;

        const auto numSamples = (double) smoothingTimeMs * 0.001 * sampleRate;
        feedback = numSamples > 1.0 ? (float) std::exp (-1.0 / numSamples) : 0.0f;
    }

    float getSmoothingTime() const noexcept     { return smoothingTimeMs; }

    /** The next output for the input. */
    float smooth (float input) noexcept
    {
        lastValue = input + feedback * (lastValue - input);
        return lastValue;
    }

    /** Jumps to the value without a ramp. */
    void resetToValue (float value) noexcept    { lastValue = value; }

    float getLastValue() const noexcept         { return lastValue; }

private:
    double sampleRate = 0.0;
    float smoothingTimeMs = 0.0f;
    float feedback = 0.0f;
    float lastValue = 0.0f;
};

} // namespace orvo
