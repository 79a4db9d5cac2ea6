#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

class SendContainer;

//==============================================================================
/** A master effect that adds the signal at its place in an effect chain, scaled by a send
    gain and its "Send Modulation" chain, into the buffer of a chosen SendContainer. The signal
    that passes through the effect itself is left unchanged.

    "SendIndex" n connects to the n-th send container of the module tree (in tree order); 0 or
    an index past the end disconnects. The connection is a weak reference: a deleted container
    silences the send until prepareToPlay() or a new index finds one again.
*/
class SendEffect  : public MasterEffectProcessor
{
public:
    enum Parameters
    {
        Gain = 0,
        ChannelOffset,
        SendIndex,
        Smoothing,
        numParameters
    };

    /** The length of a gain ramp in seconds (whole blocks). */
    static constexpr double gainRampSeconds = 0.08;

    static juce::Identifier getClassType()                  { return "SendFX"; }

    SendEffect (MainController* mc, const juce::String& id);
    ~SendEffect() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Send Effect"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return true; }

    /** The only child is the "Send Modulation" chain, whatever the index. */
    Processor* getChildProcessor (int) override;
    const Processor* getChildProcessor (int) const override;

    /** "Gain" reads in dB (-100 for silence). */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** Sets the gain ramp to one step per block over 80 ms and connects again when the
        container is gone.
    */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Also remembers the state, so that the send ramps to 0 within the next block. */
    void setFadedBypass (bool shouldBeBypassed, bool smooth) override;

    /** Adds the signal into the container. Audio thread: a read count of the connection
        lock, no allocation.
    */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;

    /** A missing gain, offset or index reads as 0 (so no "Gain" means 0 dB), a missing
        smoothing switch as on.
    */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** The connected container, or null. */
    SendContainer* getConnectedContainer() const;

private:
    /** Connects to the n-th send container below the main synth chain, or disconnects. */
    void connect (int newSendIndex);

    juce::SmoothedValue<float> gain { 0.0f };
    int channelOffset = 0;
    std::atomic<int> sendIndex { 0 };      // the container index connected
    DeferredAttribute sendIndexSetting;     // the index last set, perhaps still waiting
    std::atomic<bool> wasMuted { false }, muted { false };
    SpinReadWriteLock connectionLock;
    juce::WeakReference<Processor> container;
    ModulatorChain* sendModulationChain = nullptr;
    bool smoothingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendEffect)
};

} // namespace orvo
