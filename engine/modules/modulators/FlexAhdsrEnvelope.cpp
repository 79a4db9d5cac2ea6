/*
 * Runs the envelope modulator as a thin shell around one FlexAhdsrCore: parameters, notes and
 * blocks come in through the module's methods and are passed on to the engine. Every parameter
 * from Attack on lives twice, in values for reading back and in the engine for the sound, and
 * applyAttribute() is the one place that writes both. Voice indices go through engineVoice()
 * before they reach the engine, so note handling, rendering and resets agree on the voice they
 * mean.
 */
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"

#include "engine/foundation/dsp/FloatSanitizers.h"

namespace orvo
{

namespace
{
    // In the order of the Parameters enum from Attack on, since they are looked up as [i -
    // Attack]. They double as the property names of the saved state, so renaming one loses that
    // value in existing states.
    const juce::Identifier flexParameterIds[] = { "Attack", "Hold", "Decay", "Sustain", "Release", "Mode",
                                                  "AttackLevel", "AttackCurve", "DecayCurve", "ReleaseCurve" };
}

FlexAhdsrEnvelope::FlexAhdsrEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode),
      ProcessorWithStaticExternalData (mc, 0, 0, 0, 1),
      engine (voiceAmount + 1)
{
    for (const auto& p : flexParameterIds)
        parameterNames.add (p);

    getDispatcher().setNumAttributes ((juce::uint16) numTotalParameters);

    // Going through applyAttribute() fills values and the engine together, so both start from the
    // same numbers.
    for (int i = Attack; i < numTotalParameters; ++i)
        applyAttribute (i, getDefaultValue (i));

    engine.setDragHandler (&dragHandler);
    // Called by hand once, to give the engine the display buffer that exists already.
    onDataObjectChanged (kurn::ExternalData::DataType::DisplayBuffer, 0);
}

FlexAhdsrEnvelope::~FlexAhdsrEnvelope() = default;

bool FlexAhdsrEnvelope::AttributeDragHandler::onDrag (int parameterIndex, float newValue)
{
    // The graph counts from 0 at the attack, the module's attributes from Attack: graph index 3
    // becomes Attack + 3, the sustain.
    envelope.setAttribute (parameterIndex + Attack, newValue, dispatch::DispatchType::async);
    return true;
}

void FlexAhdsrEnvelope::onDataObjectChanged (kurn::ExternalData::DataType t, int index)
{
    if (t == kurn::ExternalData::DataType::DisplayBuffer && index == 0)
        engine.setDisplayBuffer (getDisplayBuffer (0));
}

int FlexAhdsrEnvelope::engineVoice (int voiceIndex) const noexcept
{
    // With 8 synth voices the engine has 9: indices 0 to 7 map to themselves, while -1, 8 or any
    // index in monophonic mode gives 8.
    if (isMonophonic() || ! juce::isPositiveAndBelow (voiceIndex, engine.getNumVoices() - 1))
        return engine.getNumVoices() - 1;

    return voiceIndex;
}

//==============================================================================
float FlexAhdsrEnvelope::getAttribute (int parameterIndex) const
{
    if (juce::isPositiveAndBelow (parameterIndex - Attack, numTotalParameters - Attack))
        return values[parameterIndex];

    return EnvelopeModulator::getAttribute (parameterIndex);
}

float FlexAhdsrEnvelope::getDefaultValue (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Attack:        return 5.0f;
        case Hold:          return 0.0f;
        case Decay:         return 300.0f;
        case Sustain:       return 0.5f;
        case Release:       return 300.0f;
        case Mode:          return (float) FlexAhdsrCore::SustainUntilNoteOff;
        case AttackLevel:   return 1.0f;
        case AttackCurve:
        case DecayCurve:
        case ReleaseCurve:  return 0.5f;
        default:            return EnvelopeModulator::getDefaultValue (parameterIndex);
    }
}

void FlexAhdsrEnvelope::applyAttribute (int parameterIndex, float newValue)
{
    if (! juce::isPositiveAndBelow (parameterIndex - Attack, numTotalParameters - Attack))
    {
        EnvelopeModulator::applyAttribute (parameterIndex, newValue);
        return;
    }

    // A mode that is no number reads as the first mode, here and in the engine.
    if (parameterIndex == Mode)
        FloatSanitizers::sanitizeFloatNumber (newValue);

    // Stored as passed in, so getAttribute() returns just what was set.
    values[parameterIndex] = newValue;
    engine.setParameter (parameterIndex - Attack, (double) newValue);
}

//==============================================================================
bool FlexAhdsrEnvelope::isPlaying (int voiceIndex) const
{
    return engine.isActive (engineVoice (voiceIndex));
}

void FlexAhdsrEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    // A voice freed while it still sounded (stolen) would start its next attack from there.
    engine.resetVoice (engineVoice (voiceIndex));
}

float FlexAhdsrEnvelope::startVoice (int voiceIndex)
{
    const auto v = engineVoice (voiceIndex);

    // A monophonic envelope without retrigger glides on under a second held key.
    if (! (monophonic && engine.isActive (v) && ! shouldRetrigger() && getNumPressedKeys() > 1))
        engine.noteOn (v);

    return EnvelopeModulator::startVoice (voiceIndex);
}

void FlexAhdsrEnvelope::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    // While another key is still down, the shared voice keeps its gate; the release waits for the
    // last key.
    if (monophonic && getNumPressedKeys() > 0)
        return;

    engine.noteOff (engineVoice (voiceIndex));
}

void FlexAhdsrEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    const auto v = engineVoice (getCurrentVoice());

    for (int i = 0; i < numSamples; ++i)
        out[i] = engine.tick (v);

    // Once per block is enough for the display; the position shown is that after the block's last
    // tick.
    engine.updateDisplay (v);
}

void FlexAhdsrEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    // The engine ticks once per control-rate value.
    engine.prepare (getControlRate());
}

//==============================================================================
juce::ValueTree FlexAhdsrEnvelope::exportState() const
{
    auto v = EnvelopeModulator::exportState();

    for (int i = Attack; i < numTotalParameters; ++i)
        v.setProperty (flexParameterIds[i - Attack], getAttribute (i), nullptr);

    return v;
}

void FlexAhdsrEnvelope::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);

    // A property that is absent from the state falls back to its default instead of keeping the
    // current value.
    for (int i = Attack; i < numTotalParameters; ++i)
        applyAttribute (i, (float) v.getProperty (flexParameterIds[i - Attack], getDefaultValue (i)));
}

} // namespace orvo
