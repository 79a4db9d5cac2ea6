#pragma once

#include "engine/processors/modulators/EnvelopeModulator.h"
#include "lattix/core/VoiceEventStack.h"
#include "scripting/processors/modules/ScriptModule.h"

namespace orvo
{

/** A polyphonic envelope whose per-voice signal comes from a polyphonic node network that its
    script creates; the network tells the module through its voice resetter when a voice's
    envelope is over. The script itself has only "onInit" and "onControl".

    Until node networks exist no network is ever active: every voice's block is 0 and a voice
    ends only when it is reset from outside.
*/
class JavascriptEnvelopeModulator  : public ScriptModule,
                                     public EnvelopeModulator,
                                     public kurn::Types::VoiceResetter
{
public:
    enum Callback { onInit = 0, onControl, numCallbacks };

    /** The attributes of the envelope base that come before the script parameters. */
    static constexpr int numEnvelopeAttributes = 2;

    JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, int modulationMode);
    ~JavascriptEnvelopeModulator() override;

    void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered) override  { offerRuntimeSources (node, shouldBeRegistered); }

    static juce::Identifier getClassType()                     { return "ScriptEnvelopeModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Script Envelope Modulator"; }
    juce::String getDescription() const override               { return "Creates a scriptable polyphonic modulation signal."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    int getNumChildProcessors() const override                 { return 0; }

    //==============================================================================
    void registerApiClasses() override;
    void postCompileCallback() override;
    int getControlCallbackIndex() const override               { return onControl; }
    bool isPolyphonic() const override                         { return true; }

    //==============================================================================
    /** 0 "Monophonic", 1 "Retrigger", then the script parameters. */
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override           { return EnvelopeModulator::getDefaultValue (index); }
    juce::Identifier getParameterId (int index) const override;

    /** The attribute index of the id: the envelope's own, or the script parameter's plus 2. */
    int getParameterIndex (const juce::Identifier& id) const override;
    int getNumParameters() const override                      { return getNumNetworkOrScriptParameters(); }
    int getNumAttributes() const override;

    /** The components come after "Monophonic" and "Retrigger". */
    int getAttributeIndexForComponent (int componentIndex) const override  { return componentIndex < 0 ? -1 : componentIndex + numEnvelopeAttributes; }

    //==============================================================================
    /** Prepares the active network for one channel at the control rate. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Shows the event to the Message object, remembers the last note-on and routes the event
        to the voices the network renders. Audio thread.
    */
    void handleEvent (const OrvoEvent& e) override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createState (int voiceIndex) const override;

    /** Marks the voice active and starts it in the network; returns 0 (the first value comes
        from the network).
    */
    float startVoice (int voiceIndex) override;

    /** Notes the key's release; the envelope plays on until the network resets the voice. */
    void stopVoice (int voiceIndex) override;

    /** The network computes the rendered voice's block from 0; without a network, or while it
        is busy, the block is 0. Audio thread.
    */
    void calculateBlock (int startSample, int numSamples) override;

    //==============================================================================
    void onVoiceReset (bool allVoices, int voiceIndex) override;
    int getNumActiveVoices() const override;
    bool shouldResetVoices() const override                    { return true; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    /** The last note-on that reached handleEvent(). */
    const OrvoEvent& getLastNoteOn() const noexcept            { return lastNoteOn; }

protected:
    void applyAttribute (int index, float newValue) override;

private:
    struct ScriptEnvelopeState  : public ModulatorState
    {
        using ModulatorState::ModulatorState;

        juce::int32 unused = 0;
        bool voiceActive = false;
        bool noteOffReceived = false;
    };

    ScriptEnvelopeState* getState (int voiceIndex) const noexcept;
    void clearState (int voiceIndex) noexcept;

    OrvoEvent lastNoteOn;
    lattix::VoiceEventStack voiceStack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptEnvelopeModulator)
};

} // namespace orvo
