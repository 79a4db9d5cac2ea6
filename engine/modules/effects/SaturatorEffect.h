#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A soft clipper whose drive follows an internal modulation chain, with input and output
    gains and a dry/wet mix.
*/
class SaturatorEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Saturation = 0,
        WetAmount,
        PreGain,
        PostGain,
        numParameters
    };

    enum InternalChains
    {
        SaturationChain = 0,
        numInternalChains
    };

    static juce::Identifier getClassType()                  { return "Saturator"; }

    SaturatorEffect (MainController* mc, const juce::String& id);
    ~SaturatorEffect() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Saturator"; }
    juce::String getDescription() const override            { return "Applies a simple saturation effect"; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** "PreGain" and "PostGain" read in dB (-100 for silence). */
    float getAttribute (int index) const override;

    /** "WetAmount" reports 100 (percent) while it works as a fraction 0 ... 1. */
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int index) const override;

    /** Audio thread: no allocation. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** A missing key takes the value a new effect starts with (a missing "WetAmount" is 1,
        fully wet), never 0.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The curve factor of a drive: the drive is limited to 0.999. */
    static float getCurveFactor (float drive) noexcept;

private:
    std::atomic<float> saturation { 0.0f };
    std::atomic<float> wet { 1.0f };
    std::atomic<float> dry { 0.0f };
    std::atomic<float> preGain { 1.0f };
    std::atomic<float> postGain { 1.0f };

    // The gains in dB as set: reading them back from the linear factors would not give the
    // same floats, so a reload would store other numbers.
    std::atomic<float> preGainDecibels { 0.0f };
    std::atomic<float> postGainDecibels { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorEffect)
};

} // namespace orvo
