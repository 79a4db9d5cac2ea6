/*
 * Pans each voice by its own modulation and then sets the stereo width of the summed voices. Both
 * controls are atomics in internal units (a pan position with its centre at 0.5, a width factor
 * that changes nothing at 1), so the setter and the rendering methods share them without a lock.
 * One modulation chain supplies the pan amount: applyEffect multiplies it with the pan setting,
 * and the value text forms the same product for display. State is saved and restored through the
 * attributes, in user units.
 */
#include "engine/modules/effects/StereoEffect.h"

#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/effects/EffectValueTexts.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Indexed by the Parameters enum, so the order must match it. The strings are also the keys of
    // the saved state.
    const juce::Identifier stereoParameterIds[StereoEffect::numParameters] = { "Pan", "Width" };
}

StereoEffect::StereoEffect (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices)
{
    for (const auto& p : stereoParameterIds)
        parameterNames.add (p);

    // The first slot added has index 0, which is the BalanceChain that the other methods ask for.
    auto& slot = addChainSlot ({ this, "Pan Modulation", ModulatorChain::NormalChain, Modulation::PanMode });
    slot.setIncludeMonophonicValues (true);
    // applyEffect reads one modulation value per sample, so the chain's values have to be expanded
    // to the audio rate.
    slot.setExpandToAudioRate (true);
    editorStateIdentifiers.add ("PanChainShown");

    // The text holds only a weak reference: a view may outlive the effect.
    juce::WeakReference<Processor> owner (this);

    if (auto* handler = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (slot.getChain()->getHandler()))
        handler->setTableConverterFunction ([owner] (float x)
        {
            // Once the effect is deleted the reference gives null, and the text falls back to the
            // table's default.
            if (auto* e = dynamic_cast<StereoEffect*> (owner.get()))
                return e->getModulationValueText (x);

            return Table::getDefaultValueText (x);
        });

    completeChainSetup();
}

StereoEffect::~StereoEffect() = default;

float StereoEffect::getAttribute (int index) const
{
    switch (index)
    {
        // Inverse of the conversion in applyAttribute: a stored 0.75 reads as 50, and 0.5 reads as
        // 0, the centre.
        case Pan:       return pan * 200.0f - 100.0f;
        case Width:     return width * 100.0f;
        default:        return 0.0f;
    }
}

void StereoEffect::applyAttribute (int index, float newValue)
{
    // A value that is not a number or infinite would make the panned voices or the summed
    // signal NaN: the attribute keeps its value instead.
    if (! std::isfinite (newValue))
        return;

    switch (index)
    {
        // Maps -100..100 to 0..1, so 50 is stored as 0.75. Finite values are not limited here.
        case Pan:       pan = (newValue + 100.0f) / 200.0f; break;
        case Width:     width = newValue / 100.0f; break;
        default:        break;
    }
}

juce::String StereoEffect::getModulationValueText (float x) const
{
    // With Pan at 50 and a modulation value of 0.5 this shows the text for 25, the same position
    // that applyEffect gives the voice.
    return EffectValueTexts::getPanText (getAttribute (Pan) * x);
}

ModulationDisplayValue::QueryFunction::Ptr StereoEffect::getModulationQueryFunction (int chainIndex) const
{
    if (chainIndex != BalanceChain)
        return nullptr;

    return new ModulatorChain::SelfQueryFunction (const_cast<StereoEffect*> (this)->getChainSlot (BalanceChain)->getChain());
}

//==============================================================================
void StereoEffect::renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // At a factor of 1 the mid/side sum below returns the input unchanged, so the loop can be
    // skipped. A mono buffer has no side signal.
    if (width == 1.0f || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        // Side is half the channel difference times the width. With left 1 and right 0, mid is
        // 0.5; a width of 2 gives side -1 and the outputs 1.5 and -0.5, while a width of 0 gives
        // 0.5 on both.
        const auto side = (right[i] - left[i]) * width * 0.5f;
        left[i] = mid - side;
        right[i] = mid + side;
    }
}

void StereoEffect::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    juce::ignoreUnused (voiceIndex);

    auto* slot = getChainSlot (BalanceChain);
    auto* chain = slot->getChain();

    if (chain->isBypassed() || ! chain->isActive() || buffer.getNumChannels() < 2)
        return;

    // Back to -100..100. The setting is read once, so the whole call uses one pan value.
    const auto scale = (pan - 0.5f) * 200.0f;
    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getWritePointer (1, startSample);

    // A null pointer means that the modulation holds one value for this block. Otherwise the
    // values are indexed from 0, like the two channel pointers.
    if (const auto* values = slot->getModulationValues (startSample))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto p = scale * values[i];
            left[i] *= ModulatorSynth::getBalanceFactor (p, true);
            right[i] *= ModulatorSynth::getBalanceFactor (p, false);
        }
    }
    else
    {
        // One factor per channel serves all samples, so the balance is computed once instead of
        // per sample.
        const auto p = scale * slot->getConstantValue();
        juce::FloatVectorOperations::multiply (left, ModulatorSynth::getBalanceFactor (p, true), numSamples);
        juce::FloatVectorOperations::multiply (right, ModulatorSynth::getBalanceFactor (p, false), numSamples);
    }
}

//==============================================================================
juce::ValueTree StereoEffect::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (stereoParameterIds[i], getAttribute (i), nullptr);

    return v;
}

void StereoEffect::restoreState (const juce::ValueTree& v)
{
    // The base class restores its own part first; the two settings then go through setAttribute,
    // so the checks and conversions of applyAttribute hold for loaded values too.
    VoiceEffectProcessor::restoreState (v);

    for (int i = 0; i < numParameters; ++i)
        setAttribute (i, (float) v.getProperty (stereoParameterIds[i], 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
