#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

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
    float getFeedbackCoefficient() const noexcept   { return feedbackCoefficient.load(); }
    float getSweepBase() const noexcept             { return sweepBase.load(); }
    float getSweepDepth() const noexcept            { return sweepDepth.load(); }
    float getPhaseIncrement() const noexcept        { return phaseIncrement.load(); }

private:
    void calcCoefficients() noexcept;

    // Attributes and coefficients are written by the message thread and read by the audio
    // thread once per block.
    std::atomic<float> rate { 0.3f };
    std::atomic<float> width { 0.43f };
    std::atomic<float> feedback { 0.3f };
    std::atomic<float> delay { 1.0f };

    std::atomic<float> phaseIncrement { 0.0f };
    std::atomic<float> sweepDepth { 0.0f };
    std::atomic<float> sweepBase { 0.0f };
    std::atomic<float> feedbackCoefficient { 0.0f };
    static constexpr float wet = wetLevel;
    static constexpr float dry = 1.0f - wetLevel;

    /** Set by the message thread; the audio thread moves the LFO to phase 0 at its next block. */
    std::atomic<bool> phaseResetPending { false };

    // Audio thread only.
    float lfoPhase = 0.0f;
    int writeIndex = 0;
    float lastDelayed[2] = {};
    juce::HeapBlock<float> delayLines[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusEffect)
};

} // namespace orvo
