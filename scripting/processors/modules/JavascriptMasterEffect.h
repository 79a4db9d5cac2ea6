#pragma once

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "scripting/processors/modules/ScriptModule.h"

#include <array>

namespace orvo
{

/** A master effect whose script processes the sound generator's routed channels in place in
    its "processBlock" callback, one buffer object per connected channel (up to 16), or, once
    the script has created a node network, runs those channels through that network. Two
    connected channels go through the base's stereo path with its soft bypass; any other
    number is handed to the script or the network directly.
*/
class JavascriptMasterEffect  : public ScriptModule,
                                public MasterEffectProcessor,
                                public ProcessorWithCustomFilterStatistics
{
public:
    enum Callback { onInit = 0, prepareToPlayCallback, processBlockCallback, onControl, numCallbacks };

    /** The most channels the routing matrix may connect. */
    static constexpr int maxChannels = 16;

    JavascriptMasterEffect (MainController* mc, const juce::String& id);
    ~JavascriptMasterEffect() override;

    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { offerRuntimeSources (node, shouldBeRegistered); }

    static juce::Identifier getClassType()                     { return "ScriptFX"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Script FX"; }
    juce::String getDescription() const override               { return "A scriptable audio effect."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    //==============================================================================
    void registerApiClasses() override;
    void postCompileCallback() override;
    int getControlCallbackIndex() const override               { return onControl; }
    bool isPolyphonic() const override                         { return false; }
    ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationTargetSource() override  { return &extraModulatorSource; }

    /** With an active network: the modulation of the extra chain that drives the network
        parameter of that index.
    */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int parameterIndex) const override
    {
        return getNetworkModulationQueryFunction (extraModulatorSource, parameterIndex);
    }

    //==============================================================================
    float getAttribute (int index) const override              { return getScriptAttribute (index); }
    float getDefaultValue (int) const override                 { return 1.0f; }
    juce::Identifier getParameterId (int index) const override { return getIdentifierForParameterIndex (index); }
    int getParameterIndex (const juce::Identifier& id) const override  { return getNetworkOrScriptParameterIndex (id); }
    int getNumParameters() const override                      { return getNumNetworkOrScriptParameters(); }
    int getNumAttributes() const override                      { return getNumScriptAttributes(); }

    //==============================================================================
    /** Rebuilds the channel lists, then runs "prepareToPlay" while the last result is a
        success.
    */
    void prepareToPlay (double sampleRate, int blockSize) override;

    /** The active network's settings; false without a network. */
    bool hasTail() const override;
    bool canSuspendOnSilence() const override;

    /** Switching the effect on resets its network at the next block. */
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType) override;

    /** Resets the active network at its next block; nothing without one. Audio thread too. */
    void clearEffectState() override;

    /** Two connected channels: the base's stereo path; else the script gets the connected
        channels. Audio thread: the buffers only change where they point.
    */
    void processWholeBuffer (juce::AudioSampleBuffer& buffer) override;

    /** The stereo path's processing: the prepared network, else the script's "processBlock",
        on the two channels.
    */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** Lists the connected source channels in ascending order; the script gets one buffer per
        entry. Where the routing changes, never while the audio runs through the effect.
    */
    void connectionChanged() override;

    /** The routing-matrix source channels the script's buffers stand for, in order. */
    const juce::Array<int>& getChannelIndexes() const noexcept     { return channelIndexes; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override;

private:
    juce::VariantBuffer::Ptr channelBuffers[maxChannels];
    juce::var channelBufferVars[maxChannels];
    juce::Array<juce::var> connectedChannels;
    juce::Array<int> channelIndexes;
    juce::var channelsVar;

    /** Offers every internal chain to the network. */
    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;

    /** Copies the block's events for the network (which moves their time stamps while it
        cuts the block into pieces), timed from startSample; returns their number.
    */
    int copyEventsForNetwork (int startSample) noexcept;

    std::array<OrvoEvent, OrvoEventBuffer::bufferSize> networkEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptMasterEffect)
};

} // namespace orvo
