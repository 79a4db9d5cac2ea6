/*
 * Smooths each channel in place with its own filter, so their histories stay apart. Time and rate
 * may arrive in either order, because each filter recalculates on both.
 */
#include "language/dsp/modules/SignalSmoother.h"

namespace orvo::ScriptingDsp
{

void SignalSmoother::setParameter (int, float newValue)
{
    smoothingTime = newValue;
    left.setSmoothingTime (newValue);
    right.setSmoothingTime (newValue);
}

void SignalSmoother::prepareToPlay (double sampleRate, int)
{
    left.prepareToPlay (sampleRate);
    right.prepareToPlay (sampleRate);
}

void SignalSmoother::processBlock (float** data, int numChannels, int numSamples)
{
    left.smoothBuffer (data[0], numSamples);

    if (numChannels > 1)
        right.smoothBuffer (data[1], numSamples);
}

} // namespace orvo::ScriptingDsp
