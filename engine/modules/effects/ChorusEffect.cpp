#include "engine/modules/effects/ChorusEffect.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier chorusParameterIds[] = { "Rate", "Width", "Feedback", "Delay" };
}

ChorusEffect::ChorusEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (auto& line : delayLines)
        line.calloc ((size_t) delayLineLength);

    completeChainSetup();

    for (const auto& p : chorusParameterIds)
        parameterNames.add (p);

    calcCoefficients();
}

ChorusEffect::~ChorusEffect() = default;

//==============================================================================
float ChorusEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Rate:      return rate.load();
        case Width:     return width.load();
        case Feedback:  return feedback.load();
        case Delay:     return delay.load();
        default:        break;
    }

    return 0.0f;
}

void ChorusEffect::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would reach the sweep, the feedback or the
    // gains and make every later sample NaN: the attribute keeps its value instead.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case Rate:      rate = newValue; break;
        case Width:     width = newValue; break;
        case Feedback:  feedback = newValue; phaseResetPending = true; break;
        case Delay:     delay = newValue; break;
        default:        return;
    }

    calcCoefficients();
}

void ChorusEffect::calcCoefficients() noexcept
{
    const auto sr = getSampleRate();
    // Beyond 0 ... 1 the rate would step the sweep past its wrap and the feedback would give a
    // loop gain above 1, so both are limited here; the attributes keep what was set.
    const auto r = juce::jlimit (0.0f, 1.0f, rate.load());
    const auto w = width.load();
    const auto rateHz = std::pow (10.0f, 3.0f * r - 2.0f);     // 0.01 Hz at 0, 10 Hz at 1

    // Before the first preparation there is no rate to step with: the LFO stands still.
    phaseIncrement = sr > 0.0 ? (float) (2.0 * rateHz / sr) : 0.0f;

    const auto d = w * w * 2000.0f;
    sweepBase = d * (1.0f - delay.load());
    sweepDepth = d * delay.load();

    if (r < 0.01f)
    {
        phaseIncrement = 0.0f;
        phaseResetPending = true;
    }

    feedbackCoefficient = juce::jlimit (0.0f, 1.0f, feedback.load()) * 1.9f - 0.95f;
}

void ChorusEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);
    calcCoefficients();
}

void ChorusEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    constexpr int mask = delayLineLength - 1;
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0)
        return;

    float* data[2] = { buffer.getWritePointer (0, startSample),
                       buffer.getWritePointer (numChannels - 1, startSample) };

    if (phaseResetPending.exchange (false))
        lfoPhase = 0.0f;

    // Positions beyond the line would read the samples just written; the widest sweep is 2000.
    const auto depth = juce::jlimit (0.0f, (float) (delayLineLength - 2), sweepDepth.load());
    const auto base = juce::jlimit (0.0f, (float) (delayLineLength - 2) - depth, sweepBase.load());
    const auto increment = phaseIncrement.load();
    const auto feedbackAmount = feedbackCoefficient.load();

    for (int i = 0; i < numSamples; ++i)
    {
        lfoPhase += increment;

        if (lfoPhase > 1.0f)
            lfoPhase -= 2.0f;

        writeIndex = (writeIndex - 1) & mask;     // the lines are written backwards

        const auto position = (1.0f - lfoPhase * lfoPhase) * depth + base;
        const auto whole = (int) position;
        const auto fraction = position - (float) whole;
        const auto readIndex = (writeIndex + whole) & mask;
        const auto nextIndex = (readIndex + 1) & mask;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* line = delayLines[c].get();
            const auto x = data[c][i];
            // An infinite or NaN input is heard once but never written: the line and its
            // feedback would keep it for good.
            line[writeIndex] = FloatSanitizers::finiteOrZero (x) + feedbackAmount * lastDelayed[c];

            const auto delayed = line[readIndex] + fraction * (line[nextIndex] - line[readIndex]);
            lastDelayed[c] = delayed;
            data[c][i] = x * dry - wet * delayed;
        }

        // A decayed feedback memory is dropped to keep denormals out. Checked every sample, not
        // once per block, so that the render does not depend on the host's block size.
        if (std::abs (lastDelayed[0]) <= 1.0e-10f)
            lastDelayed[0] = lastDelayed[1] = 0.0f;
    }
}

//==============================================================================
juce::ValueTree ChorusEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numEffectParameters; ++i)
        v.setProperty (chorusParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void ChorusEffect::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MasterEffectProcessor::restoreState (previouslyExportedState);

    for (int i = 0; i < numEffectParameters; ++i)
        setAttribute (i, (float) previouslyExportedState.getProperty (chorusParameterIds[i], 0.0f),
                      dispatch::DispatchType::ignore);
}

} // namespace orvo
