#pragma once

#include "engine/modules/modulators/GlobalVoiceStartReader.h"

namespace orvo
{

/** A voice-start modulator that freezes, at each note-on, the value that a time-variant
    modulator of a global modulator container (an LFO) has at the note's position.
*/
class GlobalStaticTimeVariantModulator  : public GlobalVoiceStartReader
{
public:
    GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~GlobalStaticTimeVariantModulator() override;

    static juce::Identifier getClassType()                     { return "GlobalStaticTimeVariantModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Global Static Time Variant Modulator"; }
    juce::String getDescription() const override               { return "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO)."; }

    /** The source's value at the note's control-rate position; 1 without one. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalStaticTimeVariantModulator)
};

} // namespace orvo
