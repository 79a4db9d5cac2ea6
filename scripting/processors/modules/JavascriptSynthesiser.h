#pragma once

#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "lattix/core/VoiceEventStack.h"
#include "scripting/processors/modules/ScriptModule.h"

namespace orvo
{

/** A sound generator whose voices are rendered by a polyphonic node network that its script
    creates, followed by the voices' gain modulation and polyphonic effects; two extra
    modulation chains ("Extra1", "Extra2") feed the network's parameters. The script has only
    "onInit" and "onControl".

    Without a network the voices write nothing into their
    (silent) buffers, apply no gain and run no effects.
*/
class JavascriptSynthesiser  : public ScriptModule,
                               public ModulatorSynth,
                               public kurn::Types::VoiceResetter
{
public:
    enum Callback { onInit = 0, onControl, numCallbacks };

    /** The synth attributes that come before the script parameters. */
    static constexpr int numSynthAttributes = numModulatorSynthParameters;

    /** The internal chains after the gain and pitch chains. */
    enum ExtraChains { firstExtraChain = 2, secondExtraChain };

    //==============================================================================
    /** A voice that the network renders; without one it stays silent. */
    class Voice  : public ModulatorSynthVoice
    {
    public:
        explicit Voice (JavascriptSynthesiser* owner);

        /** Audio thread: the network renders the voice (started in it first), then the gain
            chain and the polyphonic effects follow; without a network it clears the buffer
            once and writes nothing.
        */
        void computeBlock (int startSample, int numSamples) override;

        /** With a network the voice starts in it at its first block. */
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel) override;

        /** Also forgets the voice in the network's voice list. */
        void resetVoice() override;

        /** Gives the voice buffer the matrix's source channel count. */
        void prepareToPlay (double sampleRate, int blockSize) override;

        bool isStartPending() const noexcept                    { return startPending; }

        /** A note-off (or an all-notes-off) handled before the voice's first block finds no
            entry in the network's voice list yet: the first block hands it over right after
            the start, to this voice only.
        */
        void releaseIfStartPending (const OrvoEvent& e) noexcept;

    private:
        JavascriptSynthesiser* synth;
        bool startPending = false, releasePending = false;
        OrvoEvent pendingRelease;
        bool bufferCleared = false;
    };

    /** The one sound; it applies to every note and channel. */
    class Sound  : public juce::SynthesiserSound
    {
    public:
        bool appliesToNote (int) override       { return true; }
        bool appliesToChannel (int) override    { return true; }
    };

    //==============================================================================
    JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptSynthesiser() override;

    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { offerRuntimeSources (node, shouldBeRegistered); }

    static juce::Identifier getClassType()                     { return "ScriptSynth"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Lattix Synthesiser"; }
    juce::String getDescription() const override               { return "A polyphonic scriptable synthesiser."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    /** Below 4 the synth's own children; 4 and 5 the extra chains. */
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;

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
    /** 0 to 3 the synth's attributes, then the script parameters. */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    juce::Identifier getParameterId (int index) const override;

    /** The attribute index of the id: the synth's own, or the script parameter's plus 4. */
    int getParameterIndex (const juce::Identifier& id) const override;
    int getNumParameters() const override                      { return getNumScriptParameters(); }
    int getNumAttributes() const override;

    /** The components come after the synthesiser's four attributes. */
    int getAttributeIndexForComponent (int componentIndex) const override  { return componentIndex < 0 ? -1 : componentIndex + numSynthAttributes; }

    //==============================================================================
    /** The base's resizing, then, once it has a sample rate, prepares again for the count. */
    void numSourceChannelsChanged() override;

    /** Prepares the active network for the routing matrix's channels, with this synthesiser
        as its voice resetter.
    */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** The base's, then every event but a note-on goes to the network's voices. */
    void handleEventBeforeVoices (const OrvoEvent& e) override;

    /** The voices the network renders. */
    int getNumActiveVoices() const override                    { return voiceStack.size(); }

    //==============================================================================
    /** Resets every active voice, or the one with that index. Audio thread. */
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    bool shouldResetVoices() const override                    { return true; }

    //==============================================================================
    juce::ValueTree exportState() const override;

    /** Also registers the first voice killer of the gain chain as the voice resetter. */
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override;

private:
    /** Offers the extra chains (2 and 3) to the network. */
    ModulatorChain::ExtraModulatorRuntimeTargetSource extraModulatorSource;

    lattix::VoiceEventStack voiceStack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptSynthesiser)
};

} // namespace orvo
