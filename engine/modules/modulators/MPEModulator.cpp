/*
 * Turns one chosen MPE gesture per note into a smoothed modulation signal. A note-on is only
 * remembered in handleEvent; startVoice then takes channel, note number and start value from it,
 * so the event has to arrive before the voice starts. Later gesture events are scaled to 0 to 1,
 * shaped by the lookup table and stored as the target of the matching states, and calculateBlock
 * glides towards that target. Polyphonic use has a state for each voice, while monophonic use
 * shares a single one. With MPE off, the output heads for the default value instead.
 */
#include "engine/modules/modulators/MPEModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier mpeGestureId ("GestureCC");
    const juce::Identifier mpeSmoothingTimeId ("SmoothingTime");
    const juce::Identifier mpeDefaultValueId ("DefaultValue");
    const juce::Identifier mpeTableDataId ("MPETableData");

    /** The table's text when it holds the default ramp: such a table is not written. */
    const juce::String& getDefaultTableData()
    {
        // Built once on first use and then reused, since exportState compares against this text on
        // each call.
        static const juce::String data = SampleLookupTable().exportData();
        return data;
    }

    /** Lets the MPE data tell MPE modulators apart from other modules. */
    struct MpeModulatorHooks  : public MidiControllerAutomationHandler::MPEData::ModulatorTypeHooks
    {
        MPEModulator* asMpeModulator (Processor* p) const override                  { return dynamic_cast<MPEModulator*> (p); }
        Processor* asProcessor (MPEModulator* m) const override                     { return m; }
        MidiControllerAutomationHandler::MPEData::Listener* asListener (MPEModulator* m) const override { return m; }
        void resetMpeSettings (MPEModulator* m) const override                      { if (m != nullptr) m->resetMpeSettings(); }
    };

    // Has static storage duration because the MPE data is handed its address, not a copy.
    const MpeModulatorHooks mpeModulatorHooks;

    struct MpeHookInstaller
    {
        MpeHookInstaller()     { MidiControllerAutomationHandler::MPEData::setModulatorTypeHooks (&mpeModulatorHooks); }
    };
}

//==============================================================================
MPEModulator::MPEModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode),
      LookupTableProcessor (mc, 1)
{
    // A function-local static, so the hooks are installed once, by the first modulator
    // constructed, and before that modulator registers itself below.
    static const MpeHookInstaller installer;

    // The names must be added in the order of the parameter indices: restoreState finds its keys
    // through parameterNames[index], while exportState writes the identifiers directly.
    parameterNames.add (mpeGestureId);
    parameterNames.add (mpeSmoothingTimeId);
    parameterNames.add (mpeDefaultValueId);
    getDispatcher().setNumAttributes ((juce::uint16) numMpeParameters);

    // Added in voice order, because getState uses the voice index as the position in this array.
    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
    updateTable();

    // Registration comes last, when the states and the table pointer a callback could need already
    // exist.
    auto& data = getMpeData();
    data.addListener (this);
    data.sendModulatorListChange();
}

MPEModulator::~MPEModulator()
{
    auto& data = getMpeData();
    data.removeListener (this);
    data.removeConnection (this, juce::dontSendNotification);
}

MidiControllerAutomationHandler::MPEData& MPEModulator::getMpeData()
{
    return getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData();
}

//==============================================================================
EnvelopeModulator::ModulatorState* MPEModulator::createState (int voiceIndex) const
{
    return new MPEState (voiceIndex);
}

// The voice index is ignored in monophonic mode, where each voice gets the shared state. Callers
// check the result for null.
MPEModulator::MPEState* MPEModulator::getState (int voiceIndex) const noexcept
{
    if (isMonophonic())
        return static_cast<MPEState*> (monophonicState.get());

    return static_cast<MPEState*> (states[voiceIndex]);
}

// Scales the event to 0 to 1, or returns -1 if it does not belong to the selected gesture. A pitch
// bend at its centre, 8192, gives 8192 / 16383, about 0.5. Stroke ends up in the default case, as
// it is read from the note-on in getStartValue.
float MPEModulator::getGestureValue (const OrvoEvent& e) const noexcept
{
    switch (gesture)
    {
        case Press: return e.isAftertouch() ? (float) e.getControllerValue() / 127.0f : -1.0f;
        case Slide: return (e.isController() && e.getControllerNumber() == 74) ? (float) e.getControllerValue() / 127.0f : -1.0f;
        case Glide: return e.isPitchBend() ? (float) e.getPitchWheelValue() / 16383.0f : -1.0f;
        case Lift:  return e.isNoteOff() ? (float) e.getVelocity() / 127.0f : -1.0f;
        default:    return -1.0f;
    }
}

float MPEModulator::mapThroughTable (float value) const noexcept
{
    return table != nullptr ? table->getInterpolatedValue ((double) value, true) : value;
}

void MPEModulator::onDataObjectChanged (DataType, int)
{
    updateTable();
}

void MPEModulator::updateTable()
{
    // The pointer is cached, so it has to be fetched again whenever the data object is replaced.
    // If the cast fails it is null, and mapThroughTable passes values through unshaped.
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (velocityText);
}

// Only Stroke knows its value at the note-on. The other gestures begin at the default value, which
// does not go through the table.
float MPEModulator::getStartValue (const OrvoEvent& noteOn) const noexcept
{
    if (gesture == Stroke)
        return mapThroughTable ((float) noteOn.getVelocity() / 127.0f);

    return defaultValue;
}

void MPEModulator::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);

    if (e.isNoteOn())
    {
        // Kept even with MPE off: startVoice receives just a voice index and reads channel and
        // note number from here.
        pendingNoteOn = e;
        return;
    }

    if (! mpeEnabled)
        return;

    const auto gestureValue = getGestureValue (e);

    // Zero is a valid gesture value, so only negative results are dropped.
    if (gestureValue < 0.0f)
        return;

    const auto value = mapThroughTable (gestureValue);

    const auto apply = [&] (MPEState* state)
    {
        // A lift belongs to the note it ends, every other gesture to the channel.
        const auto matches = gesture == Lift ? (state->isPlaying && state->midiChannel == e.getChannel()
                                                 && state->storedValue == (float) e.getNoteNumber())
                                             : (state->isPlaying && state->midiChannel == e.getChannel());

        // Only the target moves here; calculateBlock does the gliding, so a coarse controller step
        // does not jump in the output. A state matches only while isPlaying is set, so a note-off
        // must get here before stopVoice clears the flag for Lift to take effect.
        if (matches)
            state->inputTerm = value;
    };

    // Every voice of a monophonic modulator reads the one shared state.
    if (isMonophonic())
    {
        apply (static_cast<MPEState*> (monophonicState.get()));
        return;
    }

    // Voices sharing a channel all take the value, except for Lift, which also compares the note
    // number.
    for (auto* s : states)
        apply (static_cast<MPEState*> (s));
}

bool MPEModulator::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->isPlaying;
}

void MPEModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);

    if (auto* s = getState (voiceIndex))
    {
        s->isPlaying = false;
        s->isFinished = true;
        // No event channel equals -1, so the state stays unmatched until startVoice assigns a new
        // one.
        s->midiChannel = -1;
    }
}

float MPEModulator::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        const auto start = mpeEnabled ? getStartValue (pendingNoteOn) : defaultValue;

        s->midiChannel = pendingNoteOn.getChannel();
        s->isPlaying = true;
        s->isFinished = false;
        s->storedValue = (float) pendingNoteOn.getNoteNumber();
        // Setting the running value and the target alike makes the note start right at its value
        // instead of gliding from the previous note's.
        s->startValue = s->runningValue = s->inputTerm = s->lastValue = start;
    }

    return EnvelopeModulator::startVoice (voiceIndex);
}

void MPEModulator::stopVoice (int voiceIndex)
{
    EnvelopeModulator::stopVoice (voiceIndex);

    // The voice keeps its gesture until it ends: the gain envelope decides when that is.
    if (auto* s = getState (voiceIndex))
        s->isPlaying = false;
}

void MPEModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    auto* s = getState (getCurrentVoice());

    if (s == nullptr)
    {
        juce::FloatVectorOperations::fill (out, defaultValue, numSamples);
        return;
    }

    const auto target = mpeEnabled ? s->inputTerm : defaultValue;
    const auto a = smoothingFactor;

    for (int i = 0; i < numSamples; ++i)
    {
        // The factor is the share of the old value that is kept. With 0.9, a start of 0 and a
        // target of 1, the output runs 0.1, 0.19, 0.271; with 0 it is the target at once.
        s->runningValue = a * s->runningValue + (1.0f - a) * target;
        out[i] = s->runningValue;
    }

    s->lastValue = s->runningValue;
}

void MPEModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);
    // The factor depends on the control rate, so it is computed again after the base class has
    // been prepared.
    updateSmoothing();
}

// For 200 ms at a control rate of 1000 Hz the factor is exp(-1 / 200), about 0.995, which closes
// roughly 63 % of the gap in 200 values. A zero time or a rate not yet known gives 0, which means
// no smoothing and avoids a division by zero.
void MPEModulator::updateSmoothing()
{
    const auto rate = getControlRate();

    // A one-pole filter at the control rate that closes most of the gap in the time.
    smoothingFactor = (rate > 0.0 && smoothingTime > 0.0f)
                        ? (float) std::exp (-1.0 / (smoothingTime * 0.001 * rate))
                        : 0.0f;
}

//==============================================================================
float MPEModulator::getAttribute (int index) const
{
    switch (index)
    {
        case GestureCC:     return (float) gesture;
        case SmoothingTime: return smoothingTime;
        case DefaultValue:  return defaultValue;
        default:            return EnvelopeModulator::getAttribute (index);
    }
}

float MPEModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        case GestureCC:     return (float) Press;
        case SmoothingTime: return 200.0f;
        case DefaultValue:  return 0.0f;
        default:            return EnvelopeModulator::getDefaultValue (index);
    }
}

void MPEModulator::applyAttribute (int index, float newValue)
{
    // NaN would reach the output, an infinite smoothing time would hold the value for ever,
    // and a number beyond the int range has no integer part to take.
    if (index == GestureCC || index == SmoothingTime || index == DefaultValue)
        FloatSanitizers::sanitizeFloatNumber (newValue);

    switch (index)
    {
        case GestureCC:
            // The fraction is cut off before clamping, so 1.9 selects gesture 1. Targets already
            // stored in the states stay until the next matching event.
            gesture = juce::jlimit (0, numGestures - 1, (int) newValue);
            break;

        case SmoothingTime:
            smoothingTime = juce::jmax (0.0f, newValue);
            updateSmoothing();
            break;

        case DefaultValue:
            defaultValue = juce::jlimit (0.0f, 1.0f, newValue);
            break;

        default:
            EnvelopeModulator::applyAttribute (index, newValue);
            break;
    }
}

void MPEModulator::resetMpeSettings()
{
    for (auto index : { GestureCC, SmoothingTime, DefaultValue })
        applyAttribute (index, getDefaultValue (index));

    setIntensity (1.0f);
    notifyOtherChange (4, dispatch::DispatchType::async);
}

juce::ValueTree MPEModulator::exportState() const
{
    auto v = EnvelopeModulator::exportState();
    v.setProperty (mpeGestureId, gesture, nullptr);
    v.setProperty (mpeSmoothingTimeId, smoothingTime, nullptr);
    v.setProperty (mpeDefaultValueId, defaultValue, nullptr);

    // Only a shaped table is written, so that the state of one that was never edited stays as it was.
    if (table != nullptr && table->exportData() != getDefaultTableData())
        v.setProperty (mpeTableDataId, table->exportData(), nullptr);

    return v;
}

void MPEModulator::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);

    // Going through applyAttribute clamps stored values and updates the smoothing factor. A
    // missing property falls back to its default, so no earlier setting survives a restore.
    for (auto index : { GestureCC, SmoothingTime, DefaultValue })
        applyAttribute (index, (float) v.getProperty (parameterNames[index], getDefaultValue (index)));

    // An absent key gives the empty text, which is the default ramp.
    if (table != nullptr)
        table->restoreData (v.getProperty (mpeTableDataId, juce::String()).toString());
}

} // namespace orvo
