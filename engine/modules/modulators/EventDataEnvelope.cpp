/*
 * Gives each voice a control signal that follows the number stored for its note in one event-data
 * slot. A note-on leaves its event id in handleEvent, startVoice copies that id into the voice's
 * state and reads the first value, and calculateBlock looks the slot up again for every block and
 * ramps towards a changed number. The note-on therefore has to arrive before startVoice is called
 * for its voice. The slot, default value and ramp are shared by all voices, while ids and glide
 * positions are kept per voice. stopVoice settles whether a note-off ends the voice, which
 * isPlaying then reports.
 */
#include "engine/modules/modulators/EventDataEnvelope.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/dsp/RampSteps.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/ModulatorStateIds.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include <cmath>

namespace orvo
{

class EventDataEnvelope::State  : public EnvelopeModulator::ModulatorState
{
public:
    using ModulatorState::ModulatorState;

    // Set by startVoice and cleared by reset. calculateBlock looks at this flag alone, so a voice
    // keeps its signal after the note-off until it is reset.
    bool active = false;
    bool endedByNoteOff = false;
    std::uint16_t eventId = 0;
    float value = 0.0f;
    float rampStart = 0.0f;
    float target = 0.0f;
    // Runs from 0 at the start of a glide to 1 at its end; 1 also means that no glide is under
    // way.
    float rampPosition = 0.0f;
};

EventDataEnvelope::EventDataEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode)
{
    parameterNames.add (ModulatorStateIds::SlotIndex);
    parameterNames.add (ModulatorStateIds::DefaultValue);
    parameterNames.add (ModulatorStateIds::SmoothingTime);
    getDispatcher().setNumAttributes ((juce::uint16) numTotalParameters);

    // The states are made here because a virtual call from the base constructor could not reach
    // this class's createState.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
}

EventDataEnvelope::~EventDataEnvelope() = default;

//==============================================================================
float EventDataEnvelope::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:     return (float) slotIndex;
        case DefaultValue:  return defaultValue;
        case SmoothingTime: return smoothingTimeMs;
        default:            return EnvelopeModulator::getAttribute (index);
    }
}

float EventDataEnvelope::getDefaultValue (int index) const
{
    // Indexes below the base class's count belong to the base class; this envelope's own ones
    // follow directly after them.
    if (index < EnvelopeModulator::numParameters)
        return EnvelopeModulator::getDefaultValue (index);

    return index == SmoothingTime ? defaultSmoothingTimeMs : 0.0f;
}

void EventDataEnvelope::applyAttribute (int index, float newValue)
{
    if (index < EnvelopeModulator::numParameters)
    {
        EnvelopeModulator::applyAttribute (index, newValue);
        return;
    }

    // Comes before the clamps, since a NaN fails every comparison and would pass through jlimit
    // unchanged.
    FloatSanitizers::sanitizeFloatNumber (newValue);

    switch (index)
    {
        case SlotIndex:
            slotIndex = EventDataSlot::fromAttribute (newValue);
            break;

        case DefaultValue:
            defaultValue = juce::jlimit (0.0f, 1.0f, newValue);
            break;

        case SmoothingTime:
            smoothingTimeMs = juce::jmax (0.0f, newValue);
            ramp = prepareSmoothing (getSampleRate(), smoothingTimeMs);
            break;

        default:
            break;
    }
}

EventDataEnvelope::Ramp EventDataEnvelope::prepareSmoothing (double sampleRate, double timeMs) noexcept
{
    Ramp r;
    // One step covers eight samples: at 48000 Hz the control rate is 6000 Hz, so 20 ms gives 120
    // steps of 1/120 each.
    r.length = millisecondsToRampSteps (timeMs, sampleRate * 0.125);
    r.step = r.length > 0 ? 1.0f / (float) r.length : 0.0f;

    // A negative length becomes 0 too, so a step of 0 is the one sign for "no glide" that
    // calculateBlock has to test.
    if (r.length <= 0)
        r = {};

    return r;
}

//==============================================================================
EnvelopeModulator::ModulatorState* EventDataEnvelope::createState (int voiceIndex) const
{
    return new State (voiceIndex);
}

EventDataEnvelope::State* EventDataEnvelope::getState (int voiceIndex) const noexcept
{
    // In monophonic mode every voice index leads to the same state. The casts hold because
    // createState makes nothing but State objects.
    if (isMonophonic())
        return static_cast<State*> (monophonicState.get());

    return static_cast<State*> (states[voiceIndex]);
}

void EventDataEnvelope::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);

    // Holds one id only, so the next note-on overwrites it; startVoice has to pick it up before
    // that.
    if (e.isNoteOn())
        pendingEventId = e.getEventId();
}

float EventDataEnvelope::readValue (std::uint16_t eventId) const noexcept
{
    return EventDataSlot::read (getMainController()->getEventDataStore(), eventId, slotIndex, defaultValue);
}

bool EventDataEnvelope::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->active && ! s->endedByNoteOff;
}

void EventDataEnvelope::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
        s->active = false;
}

float EventDataEnvelope::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        // A new note starts at its value; only later changes glide.
        s->active = true;
        // The state is reused from note to note, and a flag left by the previous note-off would
        // make the new note count as ended at once.
        s->endedByNoteOff = false;
        s->eventId = pendingEventId;
        s->value = readValue (s->eventId);
        s->rampStart = s->value;
        s->target = s->value;
        s->rampPosition = 1.0f;
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void EventDataEnvelope::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    auto* s = getState (voiceIndex);

    if (s == nullptr)
        return;

    // Another envelope of the chain ends the voice with its own release; this one keeps
    // following the data until then. Alone, nothing else would ever end it.
    bool othersEndTheVoice = false;

    // Without a ModulatorChain as ancestor the flag stays false and the note-off ends the voice.
    // Bypassed envelopes don't count either.
    if (auto* chain = dynamic_cast<ModulatorChain*> (lookUpAncestor (false)))
        for (auto* env : chain->getEnvelopeModulators())
            othersEndTheVoice = othersEndTheVoice || (env != this && ! env->isBypassed());

    s->endedByNoteOff = ! othersEndTheVoice;
}

void EventDataEnvelope::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
    // The number of steps depends on the sample rate, so the ramp is worked out again for the same
    // smoothing time.
    ramp = prepareSmoothing (sampleRate, smoothingTimeMs);
}

void EventDataEnvelope::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());

    if (s == nullptr || ! s->active)
    {
        juce::FloatVectorOperations::clear (out, numSamples);
        return;
    }

    // Read once per block: a number written while a block is being rendered is picked up by the
    // next one. A changed slot or default value arrives the same way, as a new target.
    const auto newTarget = readValue (s->eventId);

    if (newTarget != s->target)
    {
        // The glide sets out from the value reached so far, so a change in the middle of a glide
        // makes no jump.
        s->rampStart = s->value;
        s->target = newTarget;
        s->rampPosition = ramp.step > 0.0f ? 0.0f : 1.0f;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (s->rampPosition < 1.0f)
        {
            // With 120 steps from 0.2 to 0.8, the first value is 0.205 and the 60th about 0.5. The
            // limit stops rounding errors in the summed steps from overshooting the target.
            s->rampPosition = juce::jmin (1.0f, s->rampPosition + ramp.step);
            s->value = s->rampStart + (s->target - s->rampStart) * s->rampPosition;
        }
        else
        {
            s->value = s->target;
        }

        out[i] = s->value;
    }
}

//==============================================================================
juce::ValueTree EventDataEnvelope::exportState() const
{
    auto v = EnvelopeModulator::exportState();

    v.setProperty (ModulatorStateIds::SlotIndex, getAttribute (SlotIndex), nullptr);
    v.setProperty (ModulatorStateIds::DefaultValue, getAttribute (DefaultValue), nullptr);
    v.setProperty (ModulatorStateIds::SmoothingTime, getAttribute (SmoothingTime), nullptr);
    return v;
}

void EventDataEnvelope::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);

    // Restored values take the same path as edited ones and are brought into range again. A
    // missing property gives the value a new envelope starts with.
    applyAttribute (SlotIndex, (float) v.getProperty (ModulatorStateIds::SlotIndex, 0.0f));
    applyAttribute (DefaultValue, (float) v.getProperty (ModulatorStateIds::DefaultValue, 0.0f));
    applyAttribute (SmoothingTime, (float) v.getProperty (ModulatorStateIds::SmoothingTime, defaultSmoothingTimeMs));
}

} // namespace orvo
