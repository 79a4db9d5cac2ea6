/*
 * Scales random samples by a gain that moves one ramp step per sample; both stereo channels share
 * the same draw.
 */
#include "language/dsp/modules/NoiseGenerator.h"

namespace orvo::ScriptingDsp
{

NoiseGenerator::NoiseGenerator() : NamedModule ({ "Gain" })
{
    // Must come before setTarget, which would jump to 1 if the ramp had no steps.
    gain.stepsPerRamp = 881;
    gain.setTarget (1.0f);
}

void NoiseGenerator::prepareToPlay (double sampleRate, int)
{
    gain.reset (sampleRate, 0.2);
}

void NoiseGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto n = (random.nextFloat() * 2.0f - 1.0f) * gain.getNextValue();

        if (numChannels > 1)
        {
            data[0][i] += n;
            data[1][i] += n;
        }
        else
        {
            data[0][i] = n;
        }
    }
}

} // namespace orvo::ScriptingDsp
