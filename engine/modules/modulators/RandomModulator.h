#pragma once

#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that gives every starting note a new random value, spread evenly
    over 0 to 1.
*/
class RandomModulator  : public VoiceStartModulator
{
public:
    RandomModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~RandomModulator() override;

    static juce::Identifier getClassType()                     { return "Random"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Random Modulator"; }
    juce::String getDescription() const override               { return "Creates a random modulation value at voice start."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int) const override                    { return 0.0f; }
    void applyAttribute (int, float) override                  {}

    /** A new value in 0 .. 1 (1 excluded). Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

private:
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomModulator)
};

} // namespace orvo
