#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/processors/effects/EffectProcessor.h"
#include "engine/processors/routing/RoutableProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** The base of effects that process the whole output buffer of a sound generator once per
    block, through the two channels that their own routing matrix selects.

    A master effect fades in and out when it is bypassed (the soft bypass: the dry signal is
    crossfaded with the wet one over about 100 ms) and, when it can, suspends its processing
    while its input stays silent. The effect chain sets its shared dry buffer and the owning
    generator's event buffer when it adds the effect, and calls processWholeBuffer() once per
    block.
*/
class MasterEffectProcessor  : public EffectProcessor,
                               public RoutableProcessor
{
public:
    /** The fade states of the soft bypass. */
    enum FadeState
    {
        FadeOn = 0,     ///< processing at full level
        Fading = 1,     ///< crossfading towards on or off
        FadeOff = 2     ///< bypassed: the signal passes untouched
    };

    /** The length of a bypass fade in seconds. */
    static constexpr double fadeTimeSeconds = 0.1;

    MasterEffectProcessor (MainController* mc, const juce::String& id);
    ~MasterEffectProcessor() override;

    //==============================================================================
    /** Stores a changed flag (zeroing the levels and publishing the change), then always fades
        towards the new state, smoothly when the controller allows soft-bypass ramps.
    */
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType) override;

    /** Also sets the fade ramp's length (one step per block) and resets the suspension. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Computes the internal chains only; the DSP runs in processWholeBuffer(). Audio thread. */
    void renderNextBlock (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    bool isSuspendedNow() const override                    { return suspended; }

    /** Two channels entering one box. */
    juce::Path getIcon() const override;

    /** The "Processor" tree followed by the "RoutingMatrix" child. */
    juce::ValueTree exportState() const override;

    /** Restores the "Processor" tree, then the routing matrix. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** A master effect ignores changed channel counts. */
    void numSourceChannelsChanged() override                {}
    void numDestinationChannelsChanged() override           {}

    //==============================================================================
    /** True while the effect fades towards off. */
    virtual bool isFadedBypassComplete() const;

    /** Fades an active effect in; switches a bypassed one off at once. */
    virtual void applyBypassToFade();

    /** Starts the fade towards off (bypassed) or on; without smoothing the state jumps.
        Resets the suspension. Callable from any thread.
    */
    virtual void setFadedBypass (bool shouldBeBypassed, bool smooth);

    /** Starts, stops or resets voice 0 in every internal chain. Audio thread. */
    virtual void startVoiceInChains();
    virtual void stopVoiceInChains();
    virtual void resetChains();

    /** The effect's DSP on the one or two routed channels. Audio thread. */
    virtual void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) = 0;

    /** Processes the generator's whole internal buffer: fade, suspension, metering. Called
        once per block by the effect chain. Audio thread: no allocation, no locks.
    */
    virtual void processWholeBuffer (juce::AudioSampleBuffer& buffer);

    //==============================================================================
    /** True when the effect is faded out completely (bypassed). */
    bool isFadedOut() const noexcept                        { return fadeState.load() == FadeOff; }

    FadeState getFadeState() const noexcept                 { return (FadeState) fadeState.load(); }

    /** The shared dry copy of the effect chain, used while fading. */
    void setDryBuffer (juce::AudioSampleBuffer* newDryBuffer) noexcept  { dryBuffer = newDryBuffer; }
    juce::AudioSampleBuffer* getDryBuffer() const noexcept  { return dryBuffer; }

    /** The owning generator's event buffer; set when the effect is added to a chain. */
    void setEventBuffer (OrvoEventBuffer* newEventBuffer) noexcept      { eventBuffer = newEventBuffer; }
    OrvoEventBuffer* getEventBuffer() const noexcept        { return eventBuffer; }

    /** The number of fade steps (blocks) set by prepareToPlay(). */
    int getFadeLengthInBlocks() const noexcept              { return fadeLengthInBlocks; }

protected:
    /** Runs applyEffect() on the whole buffer without the soft bypass, resting through long
        silence when the effect allows it and feeding the routing matrix's level meters, as
        processWholeBuffer() does for the two routed channels. For effects that process
        other channel counts themselves. Audio thread.
    */
    void processWholeBufferWithoutFade (juce::AudioSampleBuffer& buffer);

private:
    /** Processes the routed channels of the block; returns whether the effect ran. */
    void renderFading (juce::AudioSampleBuffer& view, int numSamples);
    void renderOn (juce::AudioSampleBuffer& view, int numSamples, bool mayBeSuspended);
    void reportMatrixLevels (const juce::AudioSampleBuffer& buffer);

    juce::AudioSampleBuffer* dryBuffer = nullptr;
    OrvoEventBuffer* eventBuffer = nullptr;
    // A bypass may be set on any thread while the audio thread renders: the silence count and
    // the suspended flag are atomics, and the ramp is read and changed under a spin lock held
    // for those few steps only.
    std::atomic<int> numSilentBlocks { 0 };
    std::atomic<bool> suspended { false };
    std::atomic<int> fadeState { FadeOn };
    juce::SmoothedValue<float> fadeRamp { 1.0f };
    mutable juce::SpinLock fadeLock;
    int fadeLengthInBlocks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterEffectProcessor)
};

} // namespace orvo
