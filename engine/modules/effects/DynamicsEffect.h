#pragma once

#include "engine/modules/dsp/SimpleComp.h"
#include "engine/modules/dsp/SimpleGate.h"
#include "engine/modules/dsp/SimpleLimiter.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A master effect with a gate, a compressor (with optional automatic make-up gain) and a
    limiter (with optional make-up gain) in series, each switched on and off on its own.

    The three reduction attributes are meters for the interface. Switching the limiter crossfades
    it in or out over one block so that the switch does not click.
*/
class DynamicsEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        GateEnabled = 0,
        GateThreshold,
        GateAttack,
        GateRelease,
        GateReduction,
        CompressorEnabled,
        CompressorThreshold,
        CompressorRatio,
        CompressorAttack,
        CompressorRelease,
        CompressorReduction,
        CompressorMakeup,
        LimiterEnabled,
        LimiterThreshold,
        LimiterAttack,
        LimiterRelease,
        LimiterReduction,
        LimiterMakeup,
        numParameters
    };

    static juce::Identifier getClassType()                  { return "Dynamics"; }

    DynamicsEffect (MainController* mc, const juce::String& id);
    ~DynamicsEffect() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Dynamics"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** Threshold, attack and release read the cores' values; flags read 1 or 0; the ratio
        reads as "n to 1" (infinite for a ratio that limits); unknown indexes read 0.
    */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    /** The reduction meters ignore values. A ratio below 1 is taken as 1 (no compression). */
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** Resets every core and gives it the sample rate; sizes the crossfade copy. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Audio thread: no allocation, no locks. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** A missing ratio restores the default 1; the other missing values restore 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** The make-up gains the compressor and limiter apply when theirs is switched on. */
    float getCompressorMakeupGain() const noexcept          { return compressorMakeupGain.load(); }
    float getLimiterMakeupGain() const noexcept             { return limiterMakeupGain.load(); }

private:
    void updateCompressorMakeup() noexcept;
    void updateLimiterMakeup() noexcept;

    template <typename Core>
    static void processSection (Core& core, std::atomic<float>& reduction, float* left, float* right, int numSamples) noexcept;

    void processLimiter (float* left, float* right, int numSamples) noexcept;

    chunkware_simple::SimpleGate gate;
    chunkware_simple::SimpleComp compressor;
    SimpleLimiter limiter;

    std::atomic<bool> gateEnabled { false }, compressorEnabled { false }, limiterEnabled { false },
                      limiterChanged { false }, compressorMakeup { false }, limiterMakeup { false };

    std::atomic<float> gateReduction { 0.0f }, compressorReduction { 0.0f }, limiterReduction { 0.0f };
    std::atomic<float> compressorMakeupGain { 1.0f }, limiterMakeupGain { 1.0f };

    juce::AudioSampleBuffer crossfadeBuffer;
    bool limiterRendered = false;   // audio thread only: the limiter state of the last block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsEffect)
};

} // namespace orvo
