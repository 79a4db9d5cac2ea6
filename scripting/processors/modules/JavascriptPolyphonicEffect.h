#pragma once

#include "engine/processors/effects/VoiceEffectProcessor.h"
#include "lattix/core/VoiceEventStack.h"
#include "scripting/processors/modules/ScriptModule.h"

#include <atomic>

namespace orvo
{

/** A per-voice effect whose processing is done by a polyphonic node network that its script
    creates; the script has only "onInit" and "onControl". The network renders each started
    voice until one of its envelopes resets it.

    Without a network the effect computes its chains and passes every voice's audio
    unchanged, reports no tail and may be suspended.
*/
class JavascriptPolyphonicEffect  : public ScriptModule,
                                    public VoiceEffectProcessor,
                                    public kurn::Types::VoiceResetter
{
public:
    enum Callback { onInit = 0, onControl, numCallbacks };

    JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptPolyphonicEffect() override;

    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { offerRuntimeSources (node, shouldBeRegistered); }

    static juce::Identifier getClassType()                     { return "PolyScriptFX"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Polyphonic Script FX"; }
    juce::String getDescription() const override               { return "A polyphonic scriptable audio effect."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    //==============================================================================
    void registerApiClasses() override;
    void postCompileCallback() override;
    int getControlCallbackIndex() const override               { return onControl; }
    bool isPolyphonic() const override                         { return true; }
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
    /** The network's root parameter name while the network takes the controls, as the
        attribute values do; the interface component's name otherwise.
    */
    juce::Identifier getParameterId (int index) const override
    {
        if (auto* h = getForwardingNetworkHandler())
            return h->getParameterId (index);

        return getIdentifierForParameterIndex (index);
    }

    int getParameterIndex (const juce::Identifier& id) const override  { return getNetworkOrScriptParameterIndex (id); }
    int getNumParameters() const override                      { return getNumNetworkOrScriptParameters(); }
    int getNumAttributes() const override                      { return getNumScriptAttributes(); }

    //==============================================================================
    /** Prepares the active network for the parent generator's channels, with this effect as
        its voice resetter.
    */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The active network's settings; without one no tail, and the effect may be suspended. */
    bool hasTail() const override;
    bool canSuspendOnSilence() const override;

    /** Note-ons are ignored; the others go to the network's voices. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** Records the voice and starts it in the network. Audio thread. */
    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;
    void resetChainsForVoice (int voiceIndex) override;

    /** Computes the chains' values of the voice, then lets the network render it; without a
        network, or while it is busy, the audio passes.
    */
    void processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** All processing is in processVoice(). */
    void applyEffect (int, juce::AudioSampleBuffer&, int, int) override  {}
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override   {}

    /** The network, not the key, ends a voice's effect. */
    void stopVoiceInChains (int) override                      {}

    //==============================================================================
    /** A network envelope ended one voice or all of them. Audio thread. */
    void onVoiceReset (bool allVoices, int voiceIndex) override;

    /** The voices the network renders. */
    int getNumActiveVoices() const override                    { return voiceStack.size(); }
    bool shouldResetVoices() const override                    { return hasTail(); }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override   { setScriptAttribute (index, newValue); }

private:
    /** Offers every internal chain to the network. */
    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;

    lattix::VoiceEventStack voiceStack;

    /** The last answer of canSuspendOnSilence(), given again while another thread edits the
        network: the voices' silence records start and end by it, and must not change course
        for one block.
    */
    mutable std::atomic<bool> lastSuspendAnswer { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptPolyphonicEffect)
};

} // namespace orvo
