#pragma once

#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that gives every voice the same start value; the voice-start
    factory builds it itself as its first type.
*/
class ConstantModulator  : public VoiceStartModulator
{
public:
    static juce::Identifier getClassType()     { return "Constant"; }

    ConstantModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode);
    ~ConstantModulator() override;

    juce::Identifier getType() const override  { return getClassType(); }
    juce::String getDescription() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int) const override    { return 0.0f; }
    void applyAttribute (int, float) override  {}

    /** The constant start value of every note. Audio thread. */
    float computeStartValue (const OrvoEvent&) override;

private:
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConstantModulator)
};

} // namespace orvo
