#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/automation/MPEData.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <array>

namespace orvo
{

/** Turns every key release into a new note: the stored note-on plays again at the release,
    its velocity scaled by a time curve over the seconds the key was held when
    "TimeAttenuate" is on.
*/
class ReleaseTriggerScriptProcessor  : public HardcodedScriptProcessor,
                                       public MidiControllerAutomationHandler::MPEData::Listener,
                                       private LockfreeAsyncUpdater
{
public:
    /** The number of stored note-ons, one per note number. */
    static constexpr int numNoteHolders = 128;

    ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);
    ~ReleaseTriggerScriptProcessor() override;

    static juce::Identifier getClassType()              { return "ReleaseTrigger"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "Release Trigger"; }
    juce::String getDescription() const override        { return "Allows release trigger functionality with a time variant decrease of the velocity. "; }

    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (Control* c, const juce::var& value) override;

    void onMpeSwitched (bool isEnabled) override        { mpeEnabled = isEnabled; }
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

    int getNumNoteHolders() const noexcept              { return noteHolders.size(); }
    float getAttenuationGain() const noexcept           { return attenuationGain; }

private:
    /** Shows the time controls while "TimeAttenuate" is on. Message thread. */
    void updateVisibility();
    void handleAsyncUpdate() override;

    Control* timeAttenuate = nullptr;
    Control* timeKnob = nullptr;
    Control* timeTable = nullptr;

    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> messageHolder;
    juce::var messageHolderVar;
    juce::ReferenceCountedArray<ScriptingObjects::ScriptingMessageHolder> noteHolders;

    float attenuationGain = 1.0f;
    double lastNormalisedTime = 0.0;
    std::array<double, numNoteHolders> noteOnTimes {};
    std::atomic<bool> mpeEnabled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseTriggerScriptProcessor)
};

} // namespace orvo
