#pragma once

#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that gives every voice the same start value; the voice-start
    factory builds it itself as its first type.

    In a gain chain its value is 0, so that its intensity alone sets a fixed attenuation (an
    intensity of 0.25 leaves 75 % of the level); in every other mode it is 1.
*/
class ConstantModulator  : public VoiceStartModulator
{
public:
    static juce::Identifier getClassType()     { return "Constant"; }

    ConstantModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode);
    ~ConstantModulator() override;

    juce::Identifier getType() const override  { return getClassType(); }
    juce::String getName() const override      { return "Constant"; }
    juce::String getDescription() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int) const override    { return 0.0f; }
    void applyAttribute (int, float) override  {}

    /** 0 in gain mode, 1 in every other mode. Audio thread. */
    float computeStartValue (const OrvoEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConstantModulator)
};

} // namespace orvo
