/*
 * Drives one AHDSR core through a separate state for each voice plus one for monophonic use. A
 * parameter change goes through applyAttribute, which keeps the value as given, hands it to the
 * core and publishes the result for the graph. startVoice copies the core's times and attack level
 * into the voice's state and picks its first stage, calculateBlock advances that state into the
 * value buffer, and stopVoice sends it to release. The states point to the one core, so
 * prepareToPlay sets the core's rate before it refreshes them.
 */
#include "engine/modules/modulators/AhdsrEnvelope.h"

namespace orvo
{

using lattix::envelope::pimpl::ahdsr_base;

namespace
{
    // The order must match the enum from Attack to EcoMode, because the index used here is the
    // parameter index minus Attack: Hold gives entry 2. The texts are also the property names in
    // saved states, so a changed one is no longer found there.
    const juce::Identifier ahdsrParameterIds[] = { "Attack", "AttackLevel", "Hold", "Decay", "Sustain",
                                                   "Release", "AttackCurve", "DecayCurve", "EcoMode" };

    // A level at or below -100 dB becomes exactly 0 instead of a tiny gain; 0 dB becomes 1 and -6
    // dB about 0.5.
    float decibelsToLevel (float db) noexcept
    {
        return juce::Decibels::decibelsToGain (db, -100.0f);
    }
}

AhdsrEnvelope::AhdsrEnvelopeState::AhdsrEnvelopeState (int voice, ahdsr_base& c)
    : ModulatorState (voice)
{
    envelope = &c;
}

//==============================================================================
AhdsrEnvelope::AhdsrEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode),
      ProcessorWithStaticExternalData (mc, 0, 0, 0, 1)
{
    for (const auto& p : ahdsrParameterIds)
        parameterNames.add (p);

    getDispatcher().setNumAttributes ((juce::uint16) numTotalParameters);

    // The defaults go through applyAttribute rather than straight into values, so that the core
    // and its display values start with them too.
    for (int i = Attack; i < numTotalParameters; ++i)
        applyAttribute (i, getDefaultValue (i));

    // Voice i must sit at index i, because getState looks states up by voice number.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));

    onDataObjectChanged (kurn::ExternalData::DataType::DisplayBuffer, 0);
}

AhdsrEnvelope::~AhdsrEnvelope() = default;

void AhdsrEnvelope::onDataObjectChanged (kurn::ExternalData::DataType t, int index)
{
    if (t != kurn::ExternalData::DataType::DisplayBuffer || index != 0)
        return;

    core.setDisplayBuffer (getDisplayBuffer (0));
    onDisplayBufferChanged();
}

void AhdsrEnvelope::onDisplayBufferChanged()
{
    auto* b = core.getDisplayBuffer();

    if (b == nullptr)
        return;

    const juce::ScopedLock sl (b->getReadLock());
    auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() == 0)
        return;

    // Seven values are meant for the graph; DecayCurve and EcoMode stay out. A shorter buffer
    // takes as many as it holds: with 4 samples, only Attack to Decay are written.
    const auto num = juce::jmin (AttackCurve - Attack + 1, rb.getNumSamples());

    for (int i = 0; i < num; ++i)
        rb.setSample (0, i, getAttribute (Attack + i));
}

// Returns a new object that the caller must own. The const_cast is needed because this method is
// const while a state keeps a writable pointer to the core.
EnvelopeModulator::ModulatorState* AhdsrEnvelope::createState (int voiceIndex) const
{
    return new AhdsrEnvelopeState (voiceIndex, const_cast<ahdsr_base&> (core));
}

AhdsrEnvelope::AhdsrEnvelopeState* AhdsrEnvelope::getState (int voiceIndex) const noexcept
{
    if (isMonophonic())
        return static_cast<AhdsrEnvelopeState*> (monophonicState.get());

    return static_cast<AhdsrEnvelopeState*> (states[voiceIndex]);
}

//==============================================================================
float AhdsrEnvelope::getAttribute (int parameterIndex) const
{
    if (juce::isPositiveAndBelow (parameterIndex - Attack, numTotalParameters - Attack))
        return values[parameterIndex];

    return EnvelopeModulator::getAttribute (parameterIndex);
}

float AhdsrEnvelope::getDefaultValue (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Attack:        return 20.0f;
        case AttackLevel:   return 0.0f;
        case Hold:          return 10.0f;
        case Decay:         return 300.0f;
        case Sustain:       return 0.0f;
        case Release:       return 20.0f;
        case AttackCurve:   return 0.0f;
        case DecayCurve:    return 0.0f;
        case EcoMode:       return 1.0f;
        default:            return EnvelopeModulator::getDefaultValue (parameterIndex);
    }
}

void AhdsrEnvelope::applyAttribute (int parameterIndex, float newValue)
{
    // A base class parameter may have changed the retrigger setting, so the core's flag and its
    // display value are refreshed after the base class has taken the value.
    if (! juce::isPositiveAndBelow (parameterIndex - Attack, numTotalParameters - Attack))
    {
        EnvelopeModulator::applyAttribute (parameterIndex, newValue);
        core.retrigger = shouldRetrigger();
        core.displayValues[ahdsr_base::RetriggerDisplay] = shouldRetrigger() ? 1.0f : 0.0f;
        core.sendDisplayValueChange (ahdsr_base::RetriggerDisplay);
        return;
    }

    values[parameterIndex] = newValue;
    auto& display = core.displayValues;

    switch (parameterIndex)
    {
        case Attack:
            core.setAttackTime (newValue);
            // The display value is read back from the core after the setter, so it shows what the
            // core holds, not what was passed in.
            display[ahdsr_base::AttackTimeDisplay] = core.attack;
            core.sendDisplayValueChange (ahdsr_base::AttackTimeDisplay);
            break;

        case AttackLevel:
            core.attackLevel = decibelsToLevel (newValue);
            display[ahdsr_base::AttackLevelDisplay] = ahdsr_base::levelToDisplayDecibels (core.attackLevel);
            core.sendDisplayValueChange (ahdsr_base::AttackLevelDisplay);
            break;

        case Hold:
            core.setHoldTime (newValue);
            display[ahdsr_base::HoldTimeDisplay] = core.hold;
            core.sendDisplayValueChange (ahdsr_base::HoldTimeDisplay);
            break;

        case Decay:
            core.setDecayTime (newValue);
            display[ahdsr_base::DecayTimeDisplay] = core.decay;
            core.sendDisplayValueChange (ahdsr_base::DecayTimeDisplay);
            break;

        case Sustain:
            core.setSustainLevel (decibelsToLevel (newValue));
            display[ahdsr_base::SustainLevelDisplay] = ahdsr_base::levelToDisplayDecibels (core.sustain);
            core.sendDisplayValueChange (ahdsr_base::SustainLevelDisplay);
            break;

        case Release:
            core.setReleaseTime (newValue);
            display[ahdsr_base::ReleaseTimeDisplay] = core.release;
            core.sendDisplayValueChange (ahdsr_base::ReleaseTimeDisplay);
            break;

        case AttackCurve:
            core.setAttackCurve (newValue);
            display[ahdsr_base::AttackCurveDisplay] = core.attackCurve;
            core.sendDisplayValueChange (ahdsr_base::AttackCurveDisplay);
            break;

        case DecayCurve:
            core.setDecayCurve (newValue);
            break;

        default:
            // Eco mode is stored only: the envelope already runs at the control rate.
            break;
    }
}

//==============================================================================
bool AhdsrEnvelope::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->currentState != ahdsr_base::Idle;
}

void AhdsrEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
    {
        // With Idle and zero, the next startVoice takes the fresh attack path instead of
        // Retrigger.
        s->currentState = ahdsr_base::Idle;
        s->currentValue = 0.0f;
    }
}

float AhdsrEnvelope::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        // Read before the stage is changed below. With retrigger off, a sounding monophonic
        // envelope returns early at 2 pressed keys, its state untouched, but at 1 key, for
        // instance during a release tail, it starts again.
        const bool sounding = s->currentState != ahdsr_base::Idle;

        // A monophonic envelope without retrigger glides on under a second held key.
        if (monophonic && sounding && ! shouldRetrigger() && getNumPressedKeys() > 1)
            return EnvelopeModulator::startVoice (voiceIndex);

        s->startCounter = 0;
        s->attackLevel = core.attackLevel;
        s->applyAttackTime (core.attack);
        s->applyDecayTime (core.decay);
        s->applyReleaseTime (core.release);

        if (sounding)
        {
            // currentValue is kept, so the new attack does not jump to zero first.
            s->currentState = ahdsr_base::Retrigger;
        }
        else
        {
            s->currentValue = 0.0f;
            s->currentState = ahdsr_base::Attack;
        }

        core.displayValues[ahdsr_base::GateDisplay].store (1.0f, std::memory_order_relaxed);
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void AhdsrEnvelope::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    // While a key is still held, the stage and the gate display stay as they are.
    if (monophonic && getNumPressedKeys() > 0)
        return;

    // An idle voice is left alone; putting it into Release would make isPlaying report it again.
    if (auto* s = getState (voiceIndex))
        if (s->currentState != ahdsr_base::Idle)
            s->currentState = ahdsr_base::Release;

    core.displayValues[ahdsr_base::GateDisplay].store (0.0f, std::memory_order_relaxed);
}

void AhdsrEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());

    if (s == nullptr)
    {
        juce::FloatVectorOperations::clear (out, numSamples);
        return;
    }

    // Each pass moves on by at least one value, so the loop ends. With 8 values to fill, three
    // single ticks followed by a steady run of 5 complete the block.
    for (int i = 0; i < numSamples;)
    {
        // A sustain or a decay (the long stage of a filter's envelope) runs without a call a value.
        if (const auto n = s->tickSteadyStage (out + i, numSamples - i); n > 0)
            i += n;
        else
            out[i++] = s->tick();
    }
}

void AhdsrEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    // The core ticks once per control-rate value.
    core.setSampleRate (getControlRate());

    // The coefficients depend on the rate, so they are recomputed only after the core has the new
    // one. The cast relies on createState having made the states.
    auto update = [] (ModulatorState* m)
    {
        auto* s = static_cast<AhdsrEnvelopeState*> (m);
        s->updateAttackCoefficients();
        s->updateDecayCoefficients();
        s->updateReleaseCoefficients();
    };

    for (auto* s : states)
        update (s);

    update (monophonicState.get());
}

//==============================================================================
juce::ValueTree AhdsrEnvelope::exportState() const
{
    auto v = EnvelopeModulator::exportState();

    for (int i = Attack; i < numTotalParameters; ++i)
        v.setProperty (ahdsrParameterIds[i - Attack], getAttribute (i), nullptr);

    return v;
}

void AhdsrEnvelope::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);

    // A missing property resets its parameter to the default instead of keeping the current value:
    // without Hold in the tree, the hold time becomes 10 ms.
    for (int i = Attack; i < numTotalParameters; ++i)
        applyAttribute (i, (float) v.getProperty (ahdsrParameterIds[i - Attack], getDefaultValue (i)));
}

} // namespace orvo
