#pragma once

#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

namespace orvo
{

/** Monophonic playing that falls back to a still-held key: every note-on ends the sounding
    note, and releasing the latest key retriggers the key that sounded before it.
*/
class LegatoProcessor  : public HardcodedScriptProcessor
{
public:
    LegatoProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);

    static juce::Identifier getClassType()              { return "LegatoWithRetrigger"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "Legato with Retrigger"; }
    juce::String getDescription() const override        { return "Enables monophonic mode and retriggers the pressed key if there was a key release. "; }

    void onNoteOn() override;
    void onNoteOff() override;

private:
    int lastNote = -1;
    int lastEventId = -1;
    int lastChannel = 0;
    int retriggerNote = -1;
    int retriggerChannel = -1;
    int lastVelocity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegatoProcessor)
};

} // namespace orvo
