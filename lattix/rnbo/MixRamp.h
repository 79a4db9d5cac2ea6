#pragma once

namespace RNBO
{

/** A linear ramp of the mix towards each new value over its default time (10 ms): a new value
    starts from the value reached, and the end of a ramp lands on its target exactly.
*/
class MixRamp
{
public:
    void setTarget (float newTarget, double sampleRate) noexcept
    {
        auto length = (int) (rampTimeMs * sampleRate * 0.001);
        length = length > 0 ? length : 1;
        target = newTarget;
        increment = (target - value) / (float) length;
        remaining = length;
    }

    void render (float* out, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            out[i] = value;

            if (remaining > 0)
            {
                value += increment;

                if (--remaining == 0)
                    value = target;
            }
        }
    }

    float getValue() const noexcept     { return value; }

private:
    double rampTimeMs = 10.0;
    float value = 0.0f, target = 0.0f, increment = 0.0f;
    int remaining = 0;
};

} // namespace RNBO
