#include "engine/modules/modulators/EventDataModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/EventDataSlot.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

EventDataModulator::EventDataModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode)
{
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
    FloatSanitizers::sanitizeFloatNumber (newValue);

    if (index == SlotIndex)
        slotIndex = EventDataSlot::fromAttribute (newValue);
    else if (index == DefaultValue)
        defaultValue = juce::jlimit (0.0f, 1.0f, newValue);
}

float EventDataModulator::computeStartValue (const OrvoEvent& e)
{
    return EventDataSlot::read (getMainController()->getEventDataStore(), e.getEventId(), slotIndex, defaultValue);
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

    setAttribute (SlotIndex, (float) v.getProperty (ModulatorStateIds::SlotIndex, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (DefaultValue, (float) v.getProperty (ModulatorStateIds::DefaultValue, 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
