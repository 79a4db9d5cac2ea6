/*
 * Gives a starting note one fixed modulation value, looked up by its event id in the chosen slot
 * of the event-data store. Both attributes are brought into range in applyAttribute, so
 * computeStartValue can use them without checks on the audio thread. Nothing is kept per voice.
 */
#include "engine/modules/modulators/EventDataModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

EventDataModulator::EventDataModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode)
{
    // Names are added in the order of the Parameters enum, so that a name's position matches its
    // attribute index.
    parameterNames.add (ModulatorStateIds::SlotIndex);
    parameterNames.add (ModulatorStateIds::DefaultValue);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);
}

EventDataModulator::~EventDataModulator() = default;

float EventDataModulator::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:     return (float) slotIndex;
        case DefaultValue:  return defaultValue;
        default:            return 0.0f;
    }
}

void EventDataModulator::applyAttribute (int index, float newValue)
{
    // Must come first: a NaN would pass through jlimit, and casting it to an integer is undefined.
    FloatSanitizers::sanitizeFloatNumber (newValue);

    if (index == SlotIndex)
    {
        // The truncated value wraps as a byte (-1 gives 255), then stays inside the store's
        // slots: a 17th slot would read the next event's first slot.
        const auto truncated = (int) juce::jlimit (-1.0e9f, 1.0e9f, newValue);
        const auto asByte = (juce::uint8) truncated;
        // The wrap happens before the limit: 3.9 gives slot 3 and 16 gives 15, but 256 wraps to 0.
        slotIndex = (juce::uint8) juce::jmin ((int) asByte, maxSlotIndex);
    }
    else if (index == DefaultValue)
    {
        defaultValue = juce::jlimit (0.0f, 1.0f, newValue);
    }
}

float EventDataModulator::computeStartValue (const OrvoEvent& e)
{
    double value = 0.0;

    // The result of getValue decides, not the number, so a stored 0 is used as it is and doesn't
    // fall back to the default.
    if (getMainController()->getEventDataStore().getValue (e.getEventId(), slotIndex, value))
        return (float) value;

    return defaultValue;
}

juce::ValueTree EventDataModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();

    v.setProperty (ModulatorStateIds::SlotIndex, getAttribute (SlotIndex), nullptr);
    v.setProperty (ModulatorStateIds::DefaultValue, getAttribute (DefaultValue), nullptr);
    return v;
}

void EventDataModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);

    // A state without these properties restores slot 0 and a default value of 0, as in a new
    // modulator.
    setAttribute (SlotIndex, (float) v.getProperty (ModulatorStateIds::SlotIndex, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (DefaultValue, (float) v.getProperty (ModulatorStateIds::DefaultValue, 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
