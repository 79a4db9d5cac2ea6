#pragma once

namespace lattix
{

/** A linear ramp of a float for parameter smoothing: a new target is reached over a fixed
    number of steps (or at once with none). Plain data, audio-thread safe.
*/
struct RampedValue
{
    /** The number of steps a new target takes; a ramp in progress keeps its step. */
    void setNumSteps (int newNumSteps) noexcept
    {
        numSteps = newNumSteps > 0 ? newNumSteps : 0;
        stepDivider = numSteps > 0 ? 1.0f / (float) numSteps : 0.0f;
    }

    void setTarget (float newTarget) noexcept
    {
        // a source that repeats its value every block must not keep restarting the ramp
        if (newTarget == target && stepsLeft > 0)
            return;

        target = newTarget;

        // a ramp to where it stands would only hold a wide signal back from the steady path
        if (numSteps == 0 || target == current)
        {
            current = target;
            step = 0.0f;
            stepsLeft = 0;
            return;
        }

        step = (target - current) * stepDivider;
        stepsLeft = numSteps;
    }

    /** Jumps to the value and stops any ramp. */
    void setValueAndStop (float v) noexcept
    {
        current = target = v;
        step = 0.0f;
        stepsLeft = 0;
    }

    /** The current value, then one step (the last one lands on the target exactly). */
    float advance() noexcept
    {
        const auto v = current;

        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + step;

        return v;
    }

    bool isActive() const noexcept      { return stepsLeft > 0; }

    float current = 0.0f, target = 0.0f, step = 0.0f, stepDivider = 0.0f;
    int numSteps = 0, stepsLeft = 0;
};

} // namespace lattix
