#include "engine/modules/modulators/TableEnvelope.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

namespace orvo
{

namespace
{
    const juce::Identifier attackId ("Attack");
    const juce::Identifier releaseId ("Release");
    const juce::Identifier attackTableDataId ("AttackTableData");
    const juce::Identifier releaseTableDataId ("ReleaseTableData");
}

class TableEnvelope::State  : public EnvelopeModulator::ModulatorState
{
public:
    using ModulatorState::ModulatorState;

    int stage = IdleStage;
    float position = 0.0f;
    float attackFactor = 1.0f;
    float releaseFactor = 1.0f;
    float releaseLevel = 1.0f;
    float value = 0.0f;
};

//==============================================================================
TableEnvelope::TableEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode,
                              float attackMs, float releaseMs)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode),
      ProcessorWithStaticExternalData (mc, numTables, 0, 0, 0),
      attackChain (std::make_unique<ModulatorChain> (mc, "AttackTime Modulation", voiceAmount, Modulation::GainMode, this)),
      releaseChain (std::make_unique<ModulatorChain> (mc, "ReleaseTime Modulation", voiceAmount, Modulation::GainMode, this)),
      attack (attackMs),
      release (releaseMs),
      defaultAttack (attackMs),
      defaultRelease (releaseMs)
{
    parameterNames.add (attackId);
    parameterNames.add (releaseId);
    getDispatcher().setNumAttributes ((juce::uint16) numTotalParameters);

    attackChain->setIsVoiceStartChain (true);
    releaseChain->setIsVoiceStartChain (true);

    // The release falls from the level at the note-off to silence unless it is redrawn.
    if (auto* t = getTableUnchecked (ReleaseTable))
    {
        const Table::GraphPoint fall[] = { { 0.0f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } };
        t->setGraphPoints (fall, 2, true);
    }

    updateTables();

    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
}

TableEnvelope::~TableEnvelope() = default;

void TableEnvelope::updateTables()
{
    attackTable = dynamic_cast<SampleLookupTable*> (getTableUnchecked (AttackTable));
    releaseTable = dynamic_cast<SampleLookupTable*> (getTableUnchecked (ReleaseTable));
}

void TableEnvelope::onDataObjectChanged (kurn::ExternalData::DataType t, int index)
{
    if (t == kurn::ExternalData::DataType::Table && juce::isPositiveAndBelow (index, (int) numTables))
        updateTables();
}

Processor* TableEnvelope::getChildProcessor (int index)
{
    return index == AttackTimeChain ? attackChain.get() : releaseChain.get();
}

const Processor* TableEnvelope::getChildProcessor (int index) const
{
    return index == AttackTimeChain ? attackChain.get() : releaseChain.get();
}

EnvelopeModulator::ModulatorState* TableEnvelope::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

TableEnvelope::State* TableEnvelope::getState (int voiceIndex) const noexcept
{
    if (isMonophonic())
        return static_cast<State*> (monophonicState.get());

    return static_cast<State*> (states[voiceIndex]);
}

//==============================================================================
float TableEnvelope::getAttribute (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Monophonic:
        case Retrigger:     return EnvelopeModulator::getAttribute (parameterIndex);
        case Attack:        return attack;
        case Release:       return release;
        default:            return -1.0f;
    }
}

float TableEnvelope::getDefaultValue (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Attack:    return defaultAttack;
        case Release:   return defaultRelease;
        default:        return EnvelopeModulator::getDefaultValue (parameterIndex);
    }
}

void TableEnvelope::applyAttribute (int parameterIndex, float newValue)
{
    switch (parameterIndex)
    {
        case Attack:    attack = newValue; break;
        case Release:   release = newValue; break;
        default:        EnvelopeModulator::applyAttribute (parameterIndex, newValue); break;
    }
}

//==============================================================================
bool TableEnvelope::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->stage != IdleStage;
}

void TableEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
    {
        s->stage = IdleStage;
        s->position = 0.0f;
        s->value = 0.0f;
    }
}

void TableEnvelope::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);
    attackChain->handleEvent (e);
    releaseChain->handleEvent (e);
}

float TableEnvelope::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        const bool sounding = s->stage != IdleStage;

        if (! (monophonic && sounding && ! shouldRetrigger() && getNumPressedKeys() > 1))
        {
            attackChain->startVoice (voiceIndex);
            releaseChain->startVoice (voiceIndex);

            s->attackFactor = attackChain->getVoiceStartValue (voiceIndex);
            s->releaseFactor = releaseChain->getVoiceStartValue (voiceIndex);
            s->releaseLevel = 1.0f;
            s->stage = AttackStage;
            s->position = 0.0f;
        }
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void TableEnvelope::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    if (monophonic && getNumPressedKeys() > 0)
        return;

    if (auto* s = getState (voiceIndex))
    {
        if (s->stage == AttackStage || s->stage == SustainStage)
        {
            s->stage = ReleaseStage;
            s->position = 0.0f;
            s->releaseLevel = s->value;
        }
    }
}

void TableEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());

    if (s == nullptr || s->stage == IdleStage)
    {
        juce::FloatVectorOperations::clear (out, numSamples);
        return;
    }

    const auto rate = (float) (getControlRate() > 0.0 ? getControlRate() : 44100.0 / 8.0);

    // The position step of a stage: its whole length in control-rate values, at least one.
    const auto stepFor = [rate] (float ms) { return 1.0f / juce::jmax (1.0f, ms * 0.001f * rate); };
    const auto attackStep = stepFor (attack * s->attackFactor);
    const auto releaseStep = stepFor (release * s->releaseFactor);

    for (int i = 0; i < numSamples; ++i)
    {
        switch (s->stage)
        {
            case AttackStage:
                s->position = juce::jmin (1.0f, s->position + attackStep);
                s->value = attackTable != nullptr ? attackTable->getInterpolatedValue (s->position, false) : 1.0f;

                if (s->position >= 1.0f)
                    s->stage = SustainStage;
                break;

            case SustainStage:
                s->value = attackTable != nullptr ? attackTable->getInterpolatedValue (1.0, false) : 1.0f;
                break;

            case ReleaseStage:
                s->position = juce::jmin (1.0f, s->position + releaseStep);
                s->value = s->releaseLevel * (releaseTable != nullptr ? releaseTable->getInterpolatedValue (s->position, false)
                                                                      : 1.0f - s->position);

                if (s->position >= 1.0f)
                {
                    s->stage = IdleStage;
                    s->value = 0.0f;
                }
                break;

            default:
                s->value = 0.0f;
                break;
        }

        out[i] = s->value;
    }
}

void TableEnvelope::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);
    attackChain->prepareToPlay (newSampleRate, samplesPerBlock);
    releaseChain->prepareToPlay (newSampleRate, samplesPerBlock);
}

//==============================================================================
juce::ValueTree TableEnvelope::exportState() const
{
    auto v = EnvelopeModulator::exportState();

    v.setProperty (attackId, attack, nullptr);
    v.setProperty (releaseId, release, nullptr);
    v.setProperty (attackTableDataId, getTableUnchecked (AttackTable)->exportData(), nullptr);
    v.setProperty (releaseTableDataId, getTableUnchecked (ReleaseTable)->exportData(), nullptr);

    return v;
}

void TableEnvelope::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);

    applyAttribute (Attack, (float) v.getProperty (attackId, defaultAttack));
    applyAttribute (Release, (float) v.getProperty (releaseId, defaultRelease));

    if (v.hasProperty (attackTableDataId))
        getTableUnchecked (AttackTable)->restoreData (v[attackTableDataId].toString());

    if (v.hasProperty (releaseTableDataId))
        getTableUnchecked (ReleaseTable)->restoreData (v[releaseTableDataId].toString());
}

} // namespace orvo
