/*
 * Adds a sine to the left channel from a running phase, then copies the result to the right.
 * Frequency changes move the phase increment rather than the phase, so the wave stays continuous.
 */
#include "language/dsp/modules/SineGenerator.h"

namespace orvo::ScriptingDsp
{

SineGenerator::SineGenerator()
    : NamedModule ({ "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" })
{
    amplitude.setCurrentAndTarget (1.0f);
}

void SineGenerator::setParameter (int index, float newValue)
{
    switch (index)
    {
        case ResetPhase: accumulator = 0.0; break;
        case Frequency:
            frequency = newValue;

            // Before the sample rate is known the frequency is only stored; prepareToPlay derives
            // the increment from it.
            if (sampleRate > 0.0)
                increment.setTarget (juce::MathConstants<double>::twoPi * frequency / sampleRate);

            break;
        case Phase:      phaseOffset = newValue; break;
        case Amplitude:  amplitude.setTarget (newValue); break;
        case GlideTime:
            glideTime = newValue;
            // This ends a running glide at its target, so a new glide time applies to frequencies
            // set after it.
            increment.reset (sampleRate, glideTime);
            break;
        default: break;
    }
}

void SineGenerator::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    amplitude.reset (sampleRate, 0.02);
    increment.reset (sampleRate, glideTime);
    // The reset above keeps an increment for the old rate, so it is set anew without a glide: 220
    // Hz at 44100 Hz gives about 0.0313 rad per sample.
    increment.setCurrentAndTarget (juce::MathConstants<double>::twoPi * frequency / sampleRate);
}

void SineGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    auto* l = data[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = amplitude.getNextValue();
        l[i] += (float) std::sin (accumulator + phaseOffset) * a;
        accumulator += increment.getNextValue();
    }

    // The right channel's own input is replaced by the left input plus the tone.
    if (numChannels > 1)
        juce::FloatVectorOperations::copy (data[1], l, numSamples);
}

} // namespace orvo::ScriptingDsp
