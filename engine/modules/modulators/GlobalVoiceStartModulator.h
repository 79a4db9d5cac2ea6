#pragma once

#include "engine/modules/modulators/GlobalVoiceStartReader.h"

namespace orvo
{

/** A voice-start modulator that takes, for each note, the value that a voice-start
    modulator of a global modulator container (a velocity or key modulator) computed for
    the same note.
*/
class GlobalVoiceStartModulator  : public GlobalVoiceStartReader
{
public:
    GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~GlobalVoiceStartModulator() override;

    static juce::Identifier getClassType()                     { return "GlobalVoiceStartModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Global Voice Start Modulator"; }
    juce::String getDescription() const override               { return "A modulator that connects to a global VoiceStartModulator (eg. Velocity)."; }

    /** The container's value for the note; 1 while not connected. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalVoiceStartModulator)
};

} // namespace orvo
