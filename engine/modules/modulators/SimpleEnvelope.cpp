#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/foundation/helpers/AudioHotPath.h"

namespace orvo
{

class SimpleEnvelope::State  : public EnvelopeModulator::ModulatorState
{
public:
    using ModulatorState::ModulatorState;

    enum class Stage { Idle, Held, Releasing };

    Stage stage = Stage::Idle;
    float value = 0.0f;
};

SimpleEnvelope::SimpleEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode)
{
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
}

SimpleEnvelope::~SimpleEnvelope() = default;

EnvelopeModulator::ModulatorState* SimpleEnvelope::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

SimpleEnvelope::State* SimpleEnvelope::getState (int voiceIndex) const noexcept
{
    if (isMonophonic())
        return static_cast<State*> (monophonicState.get());

    return static_cast<State*> (states[voiceIndex]);
}

ORVO_AUDIO_HOT_PATH bool SimpleEnvelope::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->stage != State::Stage::Idle;
}

void SimpleEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
    {
        s->stage = State::Stage::Idle;
        s->value = 0.0f;
    }
}

float SimpleEnvelope::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        s->stage = State::Stage::Held;
        s->value = 1.0f;
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void SimpleEnvelope::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    if (auto* s = getState (voiceIndex))
        if (s->stage == State::Stage::Held)
            s->stage = State::Stage::Releasing;
}

ORVO_AUDIO_HOT_PATH bool SimpleEnvelope::getHeldConstantValue (int voiceIndex, float& value) const noexcept
{
    auto* s = getState (voiceIndex);

    if (s == nullptr || s->stage != State::Stage::Held)
        return false;

    value = 1.0f;
    return true;
}

void SimpleEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());

    if (s == nullptr || s->stage == State::Stage::Idle)
    {
        juce::FloatVectorOperations::clear (out, numSamples);
        return;
    }

    if (s->stage == State::Stage::Held)
    {
        juce::FloatVectorOperations::fill (out, 1.0f, numSamples);
        return;
    }

    // Envelopes compute their values at the control rate.
    const auto rate = getControlRate() > 0.0 ? getControlRate() : 44100.0 / 8.0;
    const auto step = (float) (1000.0 / (releaseTimeMs * rate));

    for (int i = 0; i < numSamples; ++i)
    {
        s->value = juce::jmax (0.0f, s->value - step);
        out[i] = s->value;
    }

    if (s->value <= 0.0f)
        s->stage = State::Stage::Idle;
}

} // namespace orvo
