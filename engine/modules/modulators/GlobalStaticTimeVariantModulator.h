#pragma once

#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** A voice-start modulator that freezes, at each note-on, the value that a time-variant
    modulator of a global modulator container (an LFO) has at the note's position.
*/
class GlobalStaticTimeVariantModulator  : public VoiceStartModulator,
                                          public GlobalModulator
{
public:
    GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~GlobalStaticTimeVariantModulator() override;

    static juce::Identifier getClassType()                     { return "GlobalStaticTimeVariantModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Global Static Time Variant Modulator"; }
    juce::String getDescription() const override               { return "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO)."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override                    { return 0.0f; }
    void applyAttribute (int, float) override                  {}

    /** Connects a pending source once the base is prepared. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The source's value at the note's control-rate position; 1 without one. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalStaticTimeVariantModulator)
};

} // namespace orvo
