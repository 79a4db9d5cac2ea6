/*
 * Runs one recursive filter step per sample and channel, with a single state value that links one
 * block to the next. Stereo blocks draw their coefficients from the ramps, while mono blocks take
 * the left setting directly.
 */
#include "language/dsp/modules/Allpass.h"

namespace orvo::ScriptingDsp
{

Allpass::Allpass()
    : NamedModule ({ "DelayLeft", "DelayRight", "SmoothingTime" })
{
}

float Allpass::getParameter (int index) const
{
    switch (index)
    {
        case DelayLeft:  return delayLeft;
        case DelayRight: return delayRight;
        default:         return -1.0f;
    }
}

void Allpass::setParameter (int index, float newValue)
{
    switch (index)
    {
        // The plain value is kept beside the ramp: getParameter returns it, and mono blocks use
        // it.
        case DelayLeft:     delayLeft = newValue; leftCoefficient.setTarget (newValue); break;
        case DelayRight:    delayRight = newValue; rightCoefficient.setTarget (newValue); break;
        case SmoothingTime: unusedLeft.setSmoothingTime (newValue); unusedRight.setSmoothingTime (newValue); break;
        default:            break;
    }
}

void Allpass::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The coefficients move once per block, so the ramp is counted in blocks.
    const auto blockRate = samplesPerBlock > 0 ? sampleRate / (double) samplesPerBlock : 0.0;
    // At 44100 Hz with blocks of 512 this is 86.13 blocks per second, so 0.3 s gives 25 steps.
    leftCoefficient.reset (blockRate, 0.3);
    rightCoefficient.reset (blockRate, 0.3);
    unusedLeft.prepareToPlay (sampleRate);
    unusedRight.prepareToPlay (sampleRate);
}

void Allpass::processChannel (float* samples, int numSamples, float a, float& state) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        // With a = 0.5 and state 0, an input of 1 gives y = -0.5 and state 0.75; a following 0
        // gives y = 0.75.
        const auto y = state - a * x;
        state = a * y + x;
        samples[i] = y;
    }
}

void Allpass::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels < 2)
    {
        processChannel (data[0], numSamples, juce::jmin (maxCoefficient, delayLeft), stateLeft);
        return;
    }

    processChannel (data[0], numSamples, juce::jmin (maxCoefficient, leftCoefficient.getNextValue()), stateLeft);
    processChannel (data[1], numSamples, juce::jmin (maxCoefficient, rightCoefficient.getNextValue()), stateRight);
}

} // namespace orvo::ScriptingDsp
