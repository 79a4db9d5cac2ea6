#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"

namespace orvo
{

//==============================================================================
/** A master effect that processes its generator's whole signal with a compiled DSP network
    chosen by id. The network's parameters are the module's attributes from index 0; the
    network runs on the channels the routing matrix connects, and only while their number
    equals the network's channel count (otherwise the signal passes unchanged).
*/
class HardcodedMasterFX  : public MasterEffectProcessor,
                           public HardcodedSwappableEffect
{
public:
    static juce::Identifier getClassType()                  { return "Hardcoded Master FX"; }

    HardcodedMasterFX (MainController* mc, const juce::String& id);
    ~HardcodedMasterFX() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "HardcodedMasterFX"; }
    juce::String getDescription() const override            { return "A master effect wrapper around a compiled DSP network"; }

    float getAttribute (int index) const override           { return getHardcodedAttribute (index); }
    void applyAttribute (int index, float newValue) override { setHardcodedAttribute (index, newValue); }

    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    void clearEffectState() override;
    bool hasTail() const override                           { return nodeHasTail(); }
    bool canSuspendOnSilence() const override               { return nodeCanSuspend(); }

    /** A faded bypass is only complete on a network of two routed channels. */
    bool isFadedBypassComplete() const override;

    /** With other than two routed channels the network gets the whole buffer without soft
        bypass (a bypass acts at once); with two the master effect's fading processing runs.
        Audio thread.
    */
    void processWholeBuffer (juce::AudioSampleBuffer& buffer) override;

    /** Runs the network on the routed channels of the range. Audio thread. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The routing changed: the channel check runs again. */
    void connectionChanged() override                       { channelsOk.store (checkHardcodedChannelCount()); }

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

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
    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;

    /** Whether the last block of other than two routed channels was left out for a bypass;
        audio thread only.
    */
    bool bypassedWithoutFade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedMasterFX)
};

} // namespace orvo
