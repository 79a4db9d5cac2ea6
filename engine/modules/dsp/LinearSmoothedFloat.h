#pragma once

namespace orvo
{

/** A float that ramps linearly to each new target over a fixed number of steps; a ramp
    length of 0 makes every change jump. Plain record; audio-thread safe.
*/
struct LinearSmoothedFloat
{
    /** The steps a later change ramps over (the running ramp keeps its step). */
    void setRampLength (int numSteps) noexcept
    {
        rampLength = numSteps > 0 ? numSteps : 0;
        reciprocal = rampLength > 0 ? 1.0f / (float) rampLength : 0.0f;
    }

    void setTargetValue (float newTarget) noexcept
    {
        target = newTarget;

        if (rampLength == 0)
        {
            current = newTarget;
            step = 0.0f;
            stepsLeft = 0;
            return;
        }

        step = (newTarget - current) * reciprocal;
        stepsLeft = rampLength;
    }

    /** Advances one step; the last step lands exactly on the target. */
    float advance() noexcept
    {
        if (stepsLeft > 0)
        {
            current = --stepsLeft == 0 ? target : current + step;
        }

        return current;
    }

    /** Ends the ramp at its target. */
    void reset() noexcept
    {
        current = target;
        stepsLeft = 0;
    }

    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    float reciprocal = 0.0f;
    int rampLength = 0;
    int stepsLeft = 0;
};

} // namespace orvo
