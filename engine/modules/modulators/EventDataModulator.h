#pragma once

#include "engine/foundation/events/EventDataStore.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that reads the number a script wrote for the starting note into
    one slot of the event-data store, or its default value when nothing was written.
*/
class EventDataModulator  : public VoiceStartModulator
{
public:
    enum Parameters
    {
        SlotIndex = 0,
        DefaultValue,
        numParameters
    };

    /** The highest slot: the store keeps slots 0 to 15 of each event. */
    static constexpr int maxSlotIndex = EventDataStore::numSlots - 1;

    EventDataModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~EventDataModulator() override;

    static juce::Identifier getClassType()                     { return "EventDataModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Event Data Modulator"; }
    juce::String getDescription() const override               { return "Creates a modulation value based on the event data written through the global routing manager."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** 0: the slot; 1: the default value; other indexes 0. */
    float getAttribute (int index) const override;

    /** The slot is truncated, taken as an unsigned byte and limited to the store's last slot;
        the default value is clamped to 0 .. 1. NaN and infinities count as 0.
    */
    void applyAttribute (int index, float newValue) override;

    /** The value stored for the note's event id in the slot, else the default. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    juce::uint8 slotIndex = 0;
    float defaultValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventDataModulator)
};

} // namespace orvo
