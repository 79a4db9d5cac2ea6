/*
 * Screens events by channel: the three event callbacks share one filter, which reads atomics
 * written by the control and MPE callbacks. The single channel and the MPE channel set are kept
 * side by side, so switching MPE only changes which of them counts.
 */
#pragma once

#include "engine/main_controller/automation/MPEData.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

namespace orvo
{

/** Lets through only the note and controller events of one channel, or in MPE mode those of
    channel 1 and of the MPE channel range.
*/
class ChannelFilterScriptProcessor  : public HardcodedScriptProcessor,
                                      public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);
    ~ChannelFilterScriptProcessor() override;

    static juce::Identifier getClassType()              { return "ChannelFilter"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "MIDI Channel Filter"; }
    juce::String getDescription() const override        { return "Filters messages that do not fit the given channel."; }

    void onInit() override;
    void onNoteOn() override                            { filter(); }
    void onNoteOff() override                           { filter(); }
    void onController() override                        { filter(); }
    void onControl (Control* c, const juce::var& value) override;

    // onControl updates the channel set whether or not MPE is on, so a switch needs no rebuild
    // here.
    void onMpeSwitched (bool isEnabled) override        { mpeEnabled = isEnabled; }
    // Filtering does not depend on which modulators are connected, so there is nothing to update.
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

private:
    void filter() noexcept;

    // Set by onInit, while the controls themselves live in the content; filter() uses the atomics
    // below instead of these.
    Control* channelNumber = nullptr;
    Control* mpeStart = nullptr;
    Control* mpeEnd = nullptr;

    std::atomic<int> channel { 1 };
    std::atomic<bool> mpeEnabled { false };

    // Bit n stands for channel n + 1.
    std::atomic<juce::uint32> mpeChannels { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelFilterScriptProcessor)
};

} // namespace orvo
