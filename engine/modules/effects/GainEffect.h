#pragma once

#include "engine/modules/dsp/DelayLine.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A utility master effect: a smoothed gain, a short static delay, mid/side width, balance
    and polarity inversion, with an internal modulation chain each for gain, delay, width and
    balance. It also feeds the module's output meter.
*/
class GainEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Gain = 0,
        Delay,
        Width,
        Balance,
        InvertPolarity,
        numParameters
    };

    enum InternalChains
    {
        GainChain = 0,
        DelayChain,
        WidthChain,
        BalanceChain,
        numInternalChains
    };

    /** The capacity of each delay line: delays reach at most one sample less. */
    static constexpr int delayLineSize = 16384;

    /** The smoothing time of the balance in milliseconds. */
    static constexpr double balanceSmoothingMs = 1000.0;

    /** The length of a gain ramp in seconds. */
    static constexpr double gainRampSeconds = 0.05;

    static juce::Identifier getClassType()                  { return "SimpleGain"; }

    GainEffect (MainController* mc, const juce::String& id);
    ~GainEffect() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Simple Gain"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** "Gain" reads in dB (-100 for silence), "Width" in percent. */
    float getAttribute (int index) const override;
    float getDefaultValue (int) const override              { return 0.0f; }
    void applyAttribute (int index, float newValue) override;

    /** The query object of the chain with that index; null for other indexes. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int chainIndex) const override;

    /** The text a chain shows for its modulation value x (0..1); the default value text for
        other indexes.
    */
    juce::String getModulationValueText (int chainIndex, float x) const;

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: no allocation; the delay lines' spin locks are held for one block. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    float getChainValue (int chainIndex, int startSample) noexcept;
    bool isChainActive (int chainIndex) noexcept;

    // Set on the message thread while the render reads them.
    std::atomic<float> gain { 1.0f };
    std::atomic<float> delay { 0.0f };
    std::atomic<float> width { 1.0f };
    std::atomic<float> balance { 0.0f };
    std::atomic<bool> invertPolarity { false };
    bool delayIsModulated = false;

    juce::SmoothedValue<float> leftGain { 1.0f }, rightGain { 1.0f };

    // A block-rate one-pole for the balance: b = a0 x target + b1 x previous.
    float balanceFeedback = 0.0f;
    float smoothedBalance = 0.0f;
    bool balanceSmoothingActive = false;

    DelayLine<delayLineSize> leftDelay, rightDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainEffect)
};

} // namespace orvo
