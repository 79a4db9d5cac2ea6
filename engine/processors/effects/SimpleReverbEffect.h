#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

namespace orvo
{

//==============================================================================
/** A stereo algorithmic reverb (JUCE's Freeverb) with a fixed output factor of one half.

    The wet level also sets the dry level (dry = 1 - wet); "DryLevel" is kept as an attribute
    for stored presets but changes nothing.
*/
class SimpleReverbEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        RoomSize = 0,
        Damping,
        WetLevel,
        DryLevel,
        Width,
        FreezeMode,
        numParameters
    };

    /** The gain after the reverb, on the wet and the dry signal alike. */
    static constexpr float outputGain = 0.5f;

    static juce::Identifier getClassType()                  { return "SimpleReverb"; }

    SimpleReverbEffect (MainController* mc, const juce::String& id);
    ~SimpleReverbEffect() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Simple Reverb"; }
    juce::String getDescription() const override            { return "a algorithmic reverb based on Freeverb."; }

    bool hasTail() const override                           { return true; }
    bool canSuspendOnSilence() const override               { return true; }

    /** The field of the parameter record; 1 past the last index. */
    float getAttribute (int index) const override;

    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void clearEffectState() override                        { reverb.reset(); }

    /** Audio thread: no allocation, no locks. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** A missing key reads as 0, as stored states of other programs expect: no keys at all
        give room size, damping, wet level, width and freeze 0 and the dry level 1.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    /** Hands the parameter record to the reverb. */
    void updateReverb();

    juce::Reverb reverb;
    juce::Reverb::Parameters parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleReverbEffect)
};

} // namespace orvo
