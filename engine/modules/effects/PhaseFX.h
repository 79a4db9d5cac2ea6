#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

#if defined (__GNUC__) || defined (__clang__)
 #define ORVO_PHASER_FMA_KERNEL 1
#endif

namespace orvo
{

//==============================================================================
/** One channel of the phaser: six first-order allpass stages sharing one coefficient, with
    feedback from the last output. The coefficient follows a sweep position between a lower and
    an upper break frequency.
*/
class PhaseModulator
{
public:
    static constexpr int numStages = 6;

    /** Stores the rate and recomputes the normalised range. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Stores the range in Hz and, once the rate is known, the range divided by half the rate. */
    void setRange (float lowerHz, float upperHz) noexcept;

    void setFeedback (float newFeedback) noexcept       { feedback = newFeedback; }

    /** Sets every stage's coefficient from a sweep position 0 ... 1 within the range. */
    void setSweepPosition (float v) noexcept
    {
        const auto w = (upperNormalised - lowerNormalised) * v + lowerNormalised;
        const auto a = (1.0f - w) / (1.0f + w);

        for (auto& s : stages)
            s.coefficient = a;
    }

    /** The allpass chain's output plus the input. An infinite or NaN input passes to the
        output but never into the chain, which would keep it for good. Audio thread.
    */
    float process (float x) noexcept
    {
        auto in = FloatSanitizers::finiteOrZero (x) + feedback * lastOutput;

        for (int i = numStages; --i >= 0;)
        {
            auto& s = stages[i];
            const auto y = s.state - s.coefficient * in;
            s.state = s.coefficient * y + in;
            in = y;
        }

        lastOutput = in;
        return lastOutput + x;
    }

   #if ORVO_PHASER_FMA_KERNEL
    /** process() with fused multiply-adds, for code of the fused target: each stage waits on
        one of them instead of a multiply and an add.
    */
    __attribute__ ((target ("fma"), always_inline)) inline float processFused (float x) noexcept
    {
        auto in = __builtin_fmaf (feedback, lastOutput, FloatSanitizers::finiteOrZero (x));

        for (int i = numStages; --i >= 0;)
        {
            auto& s = stages[i];
            const auto y = __builtin_fmaf (-s.coefficient, in, s.state);
            s.state = __builtin_fmaf (s.coefficient, y, in);
            in = y;
        }

        lastOutput = in;
        return lastOutput + x;
    }
   #endif

    float getLowerNormalised() const noexcept           { return lowerNormalised; }
    float getUpperNormalised() const noexcept           { return upperNormalised; }

private:
    struct Stage
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    Stage stages[numStages];
    float feedback = 0.7f;
    double sampleRate = -1.0;
    float lowerHz = 440.0f, upperHz = 1600.0f;
    float lowerNormalised = 0.0f, upperNormalised = 0.0f;
    float lastOutput = 0.0f;
};

//==============================================================================
/** A phaser among the master effects: per channel a chain of six allpass stages whose break
    frequency sweeps between Frequency1 and Frequency2 as the internal "Phase Modulation" chain
    moves, with feedback and a mix of the dry and the phased signal.
*/
class PhaseFX  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Frequency1 = 0,
        Frequency2,
        Feedback,
        Mix,
        numEffectParameters
    };

    /** The time the frequency smoothers take to reach a new value. */
    static constexpr double smoothingSeconds = 0.05;

    PhaseFX (MainController* mc, const juce::String& id);
    ~PhaseFX() override;

    juce::Identifier getType() const override       { return getClassType(); }
    static juce::Identifier getClassType()          { return "PhaseFX"; }
    juce::String getName() const override           { return "Phase FX"; }
    juce::String getDescription() const override    { return "A general purpose phase effect used for phasers."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int index) const override;
    void applyAttribute (int index, float newValue) override;

    bool hasTail() const override                   { return false; }
    bool canSuspendOnSilence() const override       { return true; }

    /** When the rate changed: the smoothers jump to their targets and step once per block. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: no allocation. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The base state, then the four attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then the four attributes in index order; a missing key gives 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The chain that moves the sweep between the two frequencies. */
    ModulatorChain* getPhaseModulationChain() noexcept;

    const PhaseModulator& getModulator (int channel) const noexcept     { return modulators[channel == 0 ? 0 : 1]; }

    /** A frequency as the chain's value text shows it: "12.5 Hz", "440 Hz", "1.6 kHz". */
    static juce::String getFrequencyText (double hz);

private:
    // Written by the message thread; the audio thread takes them at the start of each block.
    std::atomic<float> frequency1 { 400.0f };
    std::atomic<float> frequency2 { 1600.0f };
    std::atomic<float> feedback { 0.7f };
    std::atomic<float> mix { 1.0f };
    std::atomic<float> feedbackGain { 0.7f };

    // Audio thread only (and prepareToPlay).
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> frequency1Smoother { 400.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> frequency2Smoother { 1600.0f };
    double lastSampleRate = 0.0;
    PhaseModulator modulators[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseFX)
};

} // namespace orvo
