#pragma once

#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A polyphonic stereo panner: each voice is panned by its own pan modulation (scaled by
    "Pan"), and the summed signal gets a mid/side width. Without a pan modulator no voice is
    panned, whatever "Pan" says.
*/
class StereoEffect  : public VoiceEffectProcessor
{
public:
    enum Parameters
    {
        Pan = 0,
        Width,
        numParameters
    };

    enum InternalChains
    {
        BalanceChain = 0,
        numInternalChains
    };

    static juce::Identifier getClassType()                  { return "StereoFX"; }

    StereoEffect (MainController* mc, const juce::String& id, int numVoices);
    ~StereoEffect() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Stereo FX"; }
    juce::String getDescription() const override            { return "A polyphonic stereo panner."; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** "Pan" reads -100..100, "Width" in percent. */
    float getAttribute (int index) const override;
    float getDefaultValue (int) const override              { return 100.0f; }
    void applyAttribute (int index, float newValue) override;

    /** The query object of the pan chain for index 0; null otherwise. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int chainIndex) const override;

    /** The pan text of "Pan" x the modulation value x. */
    juce::String getModulationValueText (float x) const;

    //==============================================================================
    /** The width on the summed signal. Audio thread. */
    void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** Pans one voice by its modulation. Audio thread. */
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    std::atomic<float> pan { 1.0f };       // (Pan + 100) / 200
    std::atomic<float> width { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoEffect)
};

} // namespace orvo
