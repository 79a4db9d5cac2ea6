#pragma once

#include "engine/processors/effects/EffectProcessor.h"

namespace orvo
{

//==============================================================================
/** The base of effects that run once per block on the summed signal of a sound generator,
    before its master effects.

    Its internal chains are computed for voice 0 at the start of each block; the DSP then runs
    in sub-blocks of 64 samples, so that modulation values can be read per sub-block.
*/
class MonophonicEffectProcessor  : public EffectProcessor
{
public:
    MonophonicEffectProcessor (MainController* mc, const juce::String& id);
    ~MonophonicEffectProcessor() override;

    /** Computes the chains, then applies the effect in sub-blocks of 64 samples. Audio thread. */
    void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** One signal line through one box. */
    juce::Path getIcon() const override;

    /** Starts, stops or resets voice 0 in every internal chain. Audio thread. */
    virtual void startVoiceInChains();
    virtual void stopVoiceInChains();
    virtual void resetChains();

    /** The effect's DSP for one sub-block. Audio thread. */
    virtual void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonophonicEffectProcessor)
};

} // namespace orvo
