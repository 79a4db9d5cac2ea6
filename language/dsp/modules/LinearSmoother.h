#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace orvo::ScriptingDsp
{

/** A value that ramps linearly to a new target over a fixed number of steps. */
template <typename FloatType>
struct LinearSmoother
{
    /** Sets the ramp length to floor (seconds * rate) steps and jumps to the target. */
    void reset (double rate, double seconds) noexcept
    {
        stepsPerRamp = juce::jmax (0, (int) std::floor (seconds * rate));
        current = target;
        remaining = 0;
    }

    /** A target different from the current one starts a ramp (or jumps without steps). */
    void setTarget (FloatType newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;

        if (stepsPerRamp <= 0)
        {
            current = target;
            remaining = 0;
            return;
        }

        remaining = stepsPerRamp;
        step = (target - current) / (FloatType) stepsPerRamp;
    }

    void setCurrentAndTarget (FloatType value) noexcept     { current = target = value; remaining = 0; }

    FloatType getNextValue() noexcept
    {
        if (remaining <= 0)
            return target;

        current += step;

        if (--remaining == 0)
            current = target;

        return current;
    }

    FloatType current = 0, target = 0, step = 0;
    int remaining = 0;
    int stepsPerRamp = 0;
};

} // namespace orvo::ScriptingDsp
