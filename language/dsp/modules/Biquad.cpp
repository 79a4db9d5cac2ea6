#include "language/dsp/modules/Biquad.h"

#include <cmath>

namespace orvo::ScriptingDsp
{

Biquad::Biquad() : NamedModule ({ "Frequency", "Q", "Gain", "Mode" }) {}

float Biquad::getParameter (int index) const
{
    switch (index)
    {
        case Frequency: return frequency;
        case Q:         return q;
        case Gain:      return gain;
        case Mode:      return (float) mode;
        default:        return -1.0f;
    }
}

void Biquad::setParameter (int index, float newValue)
{
    switch (index)
    {
        case Frequency: frequency = newValue; break;
        case Q:         q = newValue; break;
        case Gain:      gain = newValue; break;
        case Mode:      mode = (int) newValue; break;
        default:        return;
    }

    isSet = true;
    updateCoefficients();
}

void Biquad::updateCoefficients()
{
    // A frequency that is no number (0 / 0 in a script) gives no filter: the last one stays,
    // as for an unknown mode, rather than sending NaN out. Limits keep the formulas finite
    // for the other values.
    if (std::isnan (frequency))
        return;

    const auto f = juce::jlimit (1.0, sampleRate * 0.499, (double) frequency);
    const auto safeQ = juce::jmax (0.01, (double) q);
    const auto safeGain = (float) juce::jmax (1.0e-6, (double) gain);

    juce::IIRCoefficients c;

    switch (mode)
    {
        case LowPass:   c = juce::IIRCoefficients::makeLowPass (sampleRate, f); break;
        case HighPass:  c = juce::IIRCoefficients::makeHighPass (sampleRate, f); break;
        case LowShelf:  c = juce::IIRCoefficients::makeLowShelf (sampleRate, f, safeQ, safeGain); break;
        case HighShelf: c = juce::IIRCoefficients::makeHighShelf (sampleRate, f, safeQ, safeGain); break;
        case Peak:      c = juce::IIRCoefficients::makePeakFilter (sampleRate, f, safeQ, safeGain); break;
        default:        return;
    }

    // An infinite gain or Q still gives none.
    for (auto coefficient : c.coefficients)
        if (! std::isfinite (coefficient))
            return;

    left.setCoefficients (c);
    right.setCoefficients (c);
}

void Biquad::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    left.reset();
    right.reset();

    // Coefficients set before belong to the old rate.
    if (isSet)
        updateCoefficients();
}

void Biquad::processBlock (float** data, int numChannels, int numSamples)
{
    left.processSamples (data[0], numSamples);

    if (numChannels > 1)
        right.processSamples (data[1], numSamples);
}

} // namespace orvo::ScriptingDsp
