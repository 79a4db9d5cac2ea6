#pragma once

#include "engine/processors/effects/VoiceEffectProcessor.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"
#include "lattix/core/hosts/NetworkVoiceList.h"

namespace orvo
{

//==============================================================================
/** A polyphonic effect that runs a compiled DSP network once per voice, with the network's
    per-voice state: each voice's start resets the network for it and hands it the note-on,
    and the note's other events reach that voice only. The network runs on the channels the
    module's own routing matrix connects.
*/
class HardcodedPolyphonicFX  : public VoiceEffectProcessor,
                               public HardcodedSwappableEffect,
                               public RoutableProcessor,
                               public kurn::Types::VoiceResetter
{
public:
    static juce::Identifier getClassType()                  { return "HardcodedPolyphonicFX"; }

    HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices);
    ~HardcodedPolyphonicFX() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Hardcoded Polyphonic FX"; }
    juce::String getDescription() const override            { return "A polyphonic hardcoded FX."; }

    float getAttribute (int index) const override           { return getHardcodedAttribute (index); }
    void applyAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    bool hasTail() const override                           { return nodeHasTail(); }
    bool canSuspendOnSilence() const override               { return nodeCanSuspend(); }

    /** Runs the network for the voice over the whole range (no sub-blocks). Audio thread. */
    void processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override {}

    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;
    void resetChainsForVoice (int voiceIndex) override;

    /** Note-ons are ignored; other events go to the voices they belong to. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    void numSourceChannelsChanged() override                {}
    void numDestinationChannelsChanged() override           {}
    void connectionChanged() override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override                 { return voices.getNumVoices(); }
    bool shouldResetVoices() const override                 { return nodeHasTail(); }

    const NetworkVoiceList& getNetworkVoices() const noexcept   { return voices; }

    /** Offers the node the controller's sources, the owning generator's pitch chain and
        this module's own modulation source.
    */
    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { connectNodeToRuntimeTargets (node, shouldBeRegistered); }

    ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationTargetSource() noexcept override  { return &extraModulatorSource; }

    /** The query of the chain that modulates network parameter i, none without one. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int parameterIndex) const override
    {
        return getModulationQueryFor (extraModulatorSource, parameterIndex);
    }

protected:
    Processor& asProcessor() noexcept override              { return *this; }
    void networkChanged() override                          { updateModulationTargetSource (extraModulatorSource); }
    juce::Array<juce::Identifier>& getAttributeIds() noexcept override  { return parameterNames; }

private:
    /** Gives the routing matrix's meters the peaks of the voice's routed channels over the
        range, while a view shows them. Audio thread.
    */
    void reportVoicePeaks (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept;

    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;
    NetworkVoiceList voices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedPolyphonicFX)
};

} // namespace orvo
