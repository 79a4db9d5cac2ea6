/*
 * Rewrites the channel of note-on, note-off and controller events with one stored number; the
 * event callbacks share setChannel(), and onControl supplies the number.
 */
#pragma once

#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

namespace orvo
{

/** Gives every note and controller event the channel of its knob. */
class ChannelSetterScriptProcessor  : public HardcodedScriptProcessor
{
public:
    ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);

    static juce::Identifier getClassType()              { return "ChannelSetter"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "MIDI Channel Setter"; }
    juce::String getDescription() const override        { return "Changes the MIDI channel of every incoming message."; }

    void onInit() override;
    void onNoteOn() override                            { setChannel(); }
    // Note-offs get the stored channel too, so with an unchanged knob both ends of a note carry
    // the same one.
    void onNoteOff() override                           { setChannel(); }
    void onController() override                        { setChannel(); }
    void onControl (Control* c, const juce::var& value) override;

private:
    void setChannel() noexcept                          { currentEvent->setChannel (channel.load (std::memory_order_relaxed)); }

    // Atomic because a control change may write it on another thread while an event reads it;
    // relaxed order is enough, as no other data is published through it.
    std::atomic<int> channel { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSetterScriptProcessor)
};

} // namespace orvo
