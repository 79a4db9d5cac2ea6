#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

namespace orvo
{

//==============================================================================
/** A two-channel chorus among the master effects: a parabolic LFO sweeps the read position of
    a short delay line per channel, the delayed signal is fed back and a fixed 47 % of it is
    subtracted from 53 % of the dry signal.

    The coefficients are recomputed whenever an attribute or the sample rate changes; the audio
    thread reads them once per block.
*/
class ChorusEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Rate = 0,
        Width,
        Feedback,
        Delay,
        numEffectParameters
    };

    /** The length of each channel's delay line; a power of two for masking. */
    static constexpr int delayLineLength = 2048;

    /** The fixed share of the delayed signal. */
    static constexpr float wetLevel = 0.47f;

    ChorusEffect (MainController* mc, const juce::String& id);
    ~ChorusEffect() override;

    juce::Identifier getType() const override       { return getClassType(); }
    static juce::Identifier getClassType()          { return "Chorus"; }
    juce::String getName() const override           { return "Chorus"; }
    juce::String getDescription() const override    { return "A simple chorus effect."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int index) const override;
    void applyAttribute (int index, float newValue) override;

    bool hasTail() const override                   { return false; }
    bool canSuspendOnSilence() const override       { return false; }

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: no allocation. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The base state, then the four attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then the four attributes in index order; a missing key gives 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    float getFeedbackCoefficient() const noexcept   { return feedbackCoefficient; }
    float getSweepBase() const noexcept             { return sweepBase; }
    float getSweepDepth() const noexcept            { return sweepDepth; }
    float getPhaseIncrement() const noexcept        { return phaseIncrement; }
    float getLfoPhase() const noexcept              { return lfoPhase; }

private:
    void calcCoefficients() noexcept;

    float rate = 0.3f;
    float width = 0.43f;
    float feedback = 0.3f;
    float delay = 1.0f;

    float phaseIncrement = 0.0f;
    float sweepDepth = 0.0f;
    float sweepBase = 0.0f;
    float wet = wetLevel;
    float dry = 1.0f - wetLevel;
    float feedbackCoefficient = 0.0f;

    float lfoPhase = 0.0f;
    int writeIndex = 0;
    float lastDelayed[2] = {};
    juce::HeapBlock<float> delayLines[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusEffect)
};

} // namespace orvo
