/*
 * Sends one delay time and one sample rate to both lines, so the channels stay aligned while each
 * line holds its own audio.
 */
#include "language/dsp/modules/Delay.h"

namespace orvo::ScriptingDsp
{

Delay::Delay()
{
    left.setSampleRate (44100.0);
    right.setSampleRate (44100.0);
}

void Delay::setParameter (int, float newValue)
{
    delayTime = newValue;
    // Limited before the cast, which also drops the fraction: -5 gives 0 and 10.7 gives 10.
    // delayTime keeps the value as set, so getParameter returns that.
    const auto samples = (int) juce::jlimit (0.0f, (float) DelayLine<65536>::maxDelayInSamples, newValue);
    left.setDelayTimeSamples (samples);
    right.setDelayTimeSamples (samples);
}

void Delay::prepareToPlay (double sampleRate, int)
{
    left.setSampleRate (sampleRate);
    right.setSampleRate (sampleRate);
}

void Delay::processBlock (float** data, int numChannels, int numSamples)
{
    // One line per channel, delaying in place: the caller hears the delayed signal.
    left.processBlock (data[0], numSamples);

    if (numChannels > 1)
        right.processBlock (data[1], numSamples);
}

} // namespace orvo::ScriptingDsp
