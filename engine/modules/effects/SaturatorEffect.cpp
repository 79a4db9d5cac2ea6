#include "engine/modules/effects/SaturatorEffect.h"

#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/TimeVariantModulatorFactoryType.h"

#include <cmath>

namespace orvo
{

namespace saturator_helpers
{
    const juce::Identifier ids[SaturatorEffect::numParameters] = { "Saturation", "WetAmount", "PreGain", "PostGain" };

    /** The values a new effect starts with; restores fall back to them. */
    constexpr float initialValues[SaturatorEffect::numParameters] = { 0.0f, 1.0f, 0.0f, 0.0f };

    float toGain (float db) noexcept      { return db <= -100.0f ? 0.0f : juce::Decibels::decibelsToGain (db, -1000.0f); }
}

SaturatorEffect::SaturatorEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (const auto& p : saturator_helpers::ids)
        parameterNames.add (p);

    auto& slot = addChainSlot ({ this, "Saturation Modulation", ModulatorChain::NormalChain, Modulation::GainMode });
    slot.setIncludeMonophonicValues (true);
    slot.setExpandToAudioRate (true);
    slot.getChain()->setFactoryType (std::make_unique<TimeVariantModulatorFactoryType> (1, Modulation::GainMode, slot.getChain()));
    editorStateIdentifiers.add ("SaturationChainShown");

    completeChainSetup();
}

SaturatorEffect::~SaturatorEffect() = default;

float SaturatorEffect::getCurveFactor (float drive) noexcept
{
    // A negative drive would put a pole into the curve (at |x| = -1/k), so it is linear.
    const auto s = juce::jlimit (0.0f, 0.999f, drive);
    return 2.0f * s / (1.0f - s);
}

float SaturatorEffect::getDefaultValue (int index) const
{
    return index == WetAmount ? 100.0f : 0.0f;
}

float SaturatorEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Saturation:    return saturation;
        case WetAmount:     return wet;
        case PreGain:       return preGainDecibels;
        case PostGain:      return postGainDecibels;
        default:            return 0.0f;
    }
}

void SaturatorEffect::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would reach the curve or the gains and make
    // every later sample NaN: the attribute keeps its value instead.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        case Saturation:    saturation = newValue; break;
        case WetAmount:     wet = newValue; dry = 1.0f - newValue; break;
        case PreGain:       preGainDecibels = juce::jmax (-100.0f, newValue); preGain = saturator_helpers::toGain (newValue); break;
        case PostGain:      postGainDecibels = juce::jmax (-100.0f, newValue); postGain = saturator_helpers::toGain (newValue); break;
        default:            break;
    }
}

ModulationDisplayValue::QueryFunction::Ptr SaturatorEffect::getModulationQueryFunction (int index) const
{
    if (index != Saturation)
        return nullptr;

    return new ModulatorChain::SelfQueryFunction (const_cast<SaturatorEffect*> (this)->getChainSlot (SaturationChain)->getChain());
}

void SaturatorEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    auto* slot = getChainSlot (SaturationChain);
    const auto* values = slot->getModulationValues (startSample);

    // Without per-sample values the drive is set once for the block.
    auto k = getCurveFactor ((values != nullptr ? values[0] : slot->getConstantValue()) * saturation);

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    float* channels[2] = { nullptr, nullptr };

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        // The drive follows the chain at every sample but each eighth, which keeps the last one.
        if (values != nullptr && (i & 7) != 0)
            k = getCurveFactor (values[i] * saturation);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            const auto driven = x * preGain;
            channels[c][i] = (1.0f + k) * driven / (1.0f + k * std::abs (driven)) * postGain * wet + x * dry;
        }
    }
}

juce::ValueTree SaturatorEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (saturator_helpers::ids[i], getAttribute (i), nullptr);

    return v;
}

void SaturatorEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (saturator_helpers::ids[i], saturator_helpers::initialValues[i]),
                      dispatch::DispatchType::ignore);
}

} // namespace orvo
