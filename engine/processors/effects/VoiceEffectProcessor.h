#pragma once

#include "engine/processors/effects/EffectProcessor.h"

#include <vector>

namespace orvo
{

//==============================================================================
/** The base of effects that run once per voice inside the voice rendering (a polyphonic
    filter, for example).

    The effect chain starts, stops and resets voices in its internal chains and calls
    processVoice() from inside each voice; an effect that can suspend on silence keeps a
    small state per voice so that idle voices skip the DSP.
*/
class VoiceEffectProcessor  : public EffectProcessor
{
public:
    /** The suspension state of one voice. */
    struct VoiceState
    {
        int numSilentBlocks = 0;
        bool suspended = false;
        bool active = false;
    };

    VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices);
    ~VoiceEffectProcessor() override;

    //==============================================================================
    /** For effects that can suspend: true when no active voice is unsuspended. */
    bool isSuspendedNow() const override;

    /** Several voices, each through its own box. */
    juce::Path getIcon() const override;

    //==============================================================================
    /** Computes every slot's monophonic values for the range (and voice 0 when the chain
        asks for it). Audio thread.
    */
    virtual void computeMonophonicChains (int startSample, int numSamples);

    /** The effect's DSP on one voice's buffer for one sub-block. Audio thread. */
    virtual void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    /** Computes the voice's values in every slot, then applies the effect in sub-blocks of
        64 samples. Audio thread.
    */
    virtual void processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples);

    /** Starts, stops or resets the voice in every internal chain. Audio thread. */
    virtual void startVoiceInChains (int voiceIndex, const OrvoEvent& e);
    virtual void stopVoiceInChains (int voiceIndex);
    virtual void resetChainsForVoice (int voiceIndex);

    //==============================================================================
    /** Before a voice renders: true when the voice may skip the effect (it can suspend, its
        silent blocks exceed the limit and its input is silent); the voice is then marked
        suspended. Audio thread.
    */
    bool checkPreSuspension (int voiceIndex, const juce::AudioSampleBuffer& voiceBuffer, int startSample, int numSamples) noexcept;

    /** After a voice rendered: updates the tail flag and the voice's silent-block count from
        its output. Audio thread.
    */
    void checkPostSuspension (int voiceIndex, const juce::AudioSampleBuffer& voiceBuffer, int startSample, int numSamples) noexcept;

    /** Copied from the effect chain when the effect is added: the monophonic pass also
        computes voice 0.
    */
    void setComputeVoiceZeroInMonophonicPass (bool shouldCompute) noexcept   { computeVoiceZeroInMonophonicPass = shouldCompute; }
    bool shouldComputeVoiceZeroInMonophonicPass() const noexcept              { return computeVoiceZeroInMonophonicPass; }

    const VoiceState& getVoiceState (int voiceIndex) const noexcept          { return voiceStates[(size_t) voiceIndex]; }

private:
    bool computeVoiceZeroInMonophonicPass = false;
    std::vector<VoiceState> voiceStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceEffectProcessor)
};

} // namespace orvo
