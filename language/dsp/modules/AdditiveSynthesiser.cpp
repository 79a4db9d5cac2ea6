/*
 * Sums harmonics of one running phase that carries on from block to block, each weighted by a gain
 * gliding towards its target, and writes the sum over the input.
 */
#include "language/dsp/modules/AdditiveSynthesiser.h"

namespace orvo::ScriptingDsp
{

float AdditiveSynthesiser::getParameter (int index) const
{
    return juce::isPositiveAndBelow (index, numHarmonics) ? targets[(size_t) index] : 0.0f;
}

void AdditiveSynthesiser::setParameter (int index, float newValue)
{
    if (juce::isPositiveAndBelow (index, numHarmonics))
        targets[(size_t) index] = newValue;
}

void AdditiveSynthesiser::processBlock (float** data, int numChannels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (size_t k = 0; k < (size_t) numHarmonics; ++k)
        {
            // Each sample closes a thousandth of the gap: from 0 towards 1 a gain reaches about
            // 0.63 after 1000 samples.
            gains[k] = 0.999f * gains[k] + 0.001f * targets[k];
            sum += gains[k] * std::sin ((float) (k + 1) * phase);
        }

        data[0][i] = sum;
        phase += phaseStep;
    }

    if (numChannels > 1)
        juce::FloatVectorOperations::copy (data[1], data[0], numSamples);
}

} // namespace orvo::ScriptingDsp
