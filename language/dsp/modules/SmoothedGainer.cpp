/*
 * Scales a block in place by a gain that glides towards the Gain parameter. processBlock() takes
 * one of two ramps: a fixed one-pole filter whose state is fastGain, or the smoother, whose state
 * smootherLock guards between setParameter() and the audio loop.
 */
#include "language/dsp/modules/SmoothedGainer.h"

namespace orvo::ScriptingDsp
{

SmoothedGainer::SmoothedGainer()
    : NamedModule ({ "Gain", "SmoothingTime", "FastMode", "TargetValue" })
{
    smoother.setSmoothingTime (smoothingTime);
    smoother.setLastValue (1.0f);
}

float SmoothedGainer::getParameter (int index) const
{
    switch (index)
    {
        case Gain:          return gain;
        case SmoothingTime: return smoothingTime;
        case FastMode:
        {
            const juce::SpinLock::ScopedLockType sl (smootherLock);
            return smoother.getLastValue();
        }
        default:            return -1.0f;
    }
}

void SmoothedGainer::setParameter (int index, float newValue)
{
    const juce::SpinLock::ScopedLockType sl (smootherLock);

    switch (index)
    {
        case Gain:          gain = newValue; break;
        case SmoothingTime: smoothingTime = newValue; smoother.setSmoothingTime (newValue); break;
        case FastMode:      fastMode = isSwitchOn (newValue); break;
        case TargetValue:   smoother.setLastValue (newValue); break;
        default:            break;
    }
}

void SmoothedGainer::prepareToPlay (double sampleRate, int)
{
    const juce::SpinLock::ScopedLockType sl (smootherLock);
    smoother.prepareToPlay (sampleRate);
}

void SmoothedGainer::processBlock (float** data, int numChannels, int numSamples)
{
    // The second channel is optional, and channels after it stay untouched.
    auto* r = numChannels > 1 ? data[1] : nullptr;

    if (fastMode)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Each sample closes one percent of the distance left: from 0 towards a gain of 1 it
            // gives 0.01, then 0.0199. The state starts at 0 and carries over between blocks, so
            // the first audio fades in.
            fastGain = 0.99f * fastGain + 0.01f * gain;
            data[0][i] *= fastGain;

            if (r != nullptr)
                r[i] *= fastGain;
        }

        return;
    }

    const juce::SpinLock::ScopedLockType sl (smootherLock);

    for (int i = 0; i < numSamples; ++i)
    {
        // Advanced once per sample frame, so both channels get the same factor; an inactive
        // smoother applies the gain at once.
        const auto g = smoother.isActive() ? smoother.smooth (gain) : gain;
        data[0][i] *= g;

        if (r != nullptr)
            r[i] *= g;
    }
}

} // namespace orvo::ScriptingDsp
