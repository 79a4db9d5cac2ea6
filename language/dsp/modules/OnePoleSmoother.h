#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace orvo::ScriptingDsp
{

/** A one-pole lowpass for control and audio signals: y = a0 * x + b * y1 with
    b = exp (-2 pi * 1000 / (time in ms * sample rate)). A time of 0 (or below, or NaN), or no
    sample rate yet, passes the input unchanged.
*/
class OnePoleSmoother
{
public:
    void prepareToPlay (double newSampleRate) noexcept      { sampleRate = newSampleRate; updateCoefficients(); }
    void setSmoothingTime (float newTimeMs) noexcept        { smoothingTimeMs = newTimeMs; updateCoefficients(); }

    bool isActive() const noexcept                          { return active; }
    double getSampleRate() const noexcept                   { return sampleRate; }
    float getFeedback() const noexcept                      { return b; }

    float smooth (float input) noexcept
    {
        if (! active)
            return input;

        lastValue = a0 * input + b * lastValue;
        return lastValue;
    }

    /** Smooths the samples in place, carrying on from the value the last call left. */
    void smoothBuffer (float* samples, int numSamples) noexcept
    {
        if (! active)
            return;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = lastValue = a0 * samples[i] + b * lastValue;
    }

    void setLastValue (float v) noexcept                    { lastValue = v; }
    float getLastValue() const noexcept                     { return lastValue; }

private:
    void updateCoefficients() noexcept
    {
        // A negative time would give a feedback above 1: the output would grow without end.
        active = smoothingTimeMs > 0.0f && sampleRate > 0.0;

        if (active)
        {
            b = (float) std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / ((double) smoothingTimeMs * sampleRate));
            a0 = 1.0f - b;
        }
    }

    double sampleRate = -1.0;
    float smoothingTimeMs = 0.0f;
    float a0 = 1.0f, b = 0.0f;
    float lastValue = 0.0f;
    bool active = false;
};

} // namespace orvo::ScriptingDsp
