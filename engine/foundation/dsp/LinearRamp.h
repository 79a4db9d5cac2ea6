#pragma once

namespace orvo
{

/** A linear ramp towards a target, advanced by its users one step per sample.

    The users add the step to their value every sample and clear the ramping flag once
    FloatSanitizers::isNotSilence (target - value) turns false. A plain record, safe on the
    audio thread.
*/
struct LinearRamp
{
    /** Starts a ramp from start to target over numSamples; with -1, over the stored ramp
        length when one is set (else the step is kept). The stored length is not changed.
    */
    void setTarget (float start, float newTarget, int numSamples = -1) noexcept
    {
        if (numSamples != -1)
            step = (newTarget - start) / (float) numSamples;
        else if (rampLength != -1)
            step = (newTarget - start) / (float) rampLength;

        target = newTarget;
        ramping = true;
    }

    bool ramping = false;
    float target = 0.0f;
    float step = 0.0f;
    int rampLength = -1;
};

} // namespace orvo
