#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

namespace orvo
{

//==============================================================================
/** A master effect that does nothing; it fills effect slots that hold no effect. It has no
    attributes and no bypass fade.
*/
class EmptyFX  : public MasterEffectProcessor
{
public:
    static juce::Identifier getClassType()                  { return "EmptyFX"; }

    EmptyFX (MainController* mc, const juce::String& id)
        : MasterEffectProcessor (mc, id)
    {
        completeChainSetup();
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Empty"; }
    juce::String getDescription() const override            { return "A simple effect that does nothing."; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}

    /** Nothing to fade: the effect never changes the signal. */
    void setFadedBypass (bool, bool) override               {}
    bool isFadedBypassComplete() const override             { return false; }

    void applyEffect (juce::AudioSampleBuffer&, int, int) override  {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyFX)
};

} // namespace orvo
