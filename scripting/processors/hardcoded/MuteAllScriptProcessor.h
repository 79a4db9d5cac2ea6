#pragma once

#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <array>

namespace orvo
{

/** Mutes the note-ons while "Ignore all events" is on and lets everything else through; with
    "Fix stuck notes" the note-offs of keys pressed before the mute still pass.
*/
class MuteAllScriptProcessor  : public HardcodedScriptProcessor
{
public:
    MuteAllScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);

    static juce::Identifier getClassType()              { return "MidiMuter"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "MidiMuter"; }
    juce::String getDescription() const override        { return "Mutes the incoming note-on messages, but leaves everything else through."; }

    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (Control* c, const juce::var& value) override;

    bool isNotePressed (int note) const noexcept        { return juce::isPositiveAndBelow (note, 128) && pressedNotes[(size_t) note]; }

private:
    Control* ignoreButton = nullptr;
    Control* fixStuckNotesButton = nullptr;

    std::atomic<bool> ignore { false };
    std::atomic<bool> fixStuckNotes { false };

    // Written and read on the audio thread only.
    std::array<bool, 128> pressedNotes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteAllScriptProcessor)
};

} // namespace orvo
