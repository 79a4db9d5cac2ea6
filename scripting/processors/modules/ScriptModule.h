#pragma once

#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/modules/ScriptNetworkHost.h"
#include "engine/processors/base/SoundGeneratorFollower.h"

namespace orvo
{

class Modulator;
class ModulatorSynth;
class Processor;

namespace ScriptingApi
{
class Engine;
class Message;
class Synth;
}

//==============================================================================
/** What the six script module types (voice-start, time-variant and envelope modulators,
    master and polyphonic effects, synthesiser) share before their module base: the script,
    the interface, the network host, the callback snippets, the script objects they keep, the
    registration of their script API and the routing of their attributes to the interface.

    The networks a script creates are stored and restored with its state, and the attributes
    reach the root parameters of a network that forwards the controls to them. The master
    effect and the time-variant modulator run their active network; the other types' audio
    branches are still their "no network" ones.
*/
class ScriptModule  : public JavascriptProcessor,
                      public ProcessorWithScriptingContent,
                      public ScriptNetworkHost,
                      public SoundGeneratorFollower
{
public:
    /** The script objects a type registers, in the order of registration. */
    enum class ApiSet
    {
        voiceStartModulator,    ///< Message, Engine, Console, Modulator, Synth
        timeVariantModulator,   ///< the same, with "Libraries" and "Buffer"
        envelopeModulator,      ///< Message, Engine, Console, Modulator, Settings, FileSystem, Threads, Synth; "Libraries", "Buffer"
        effectOrSynth           ///< Engine, Console, Settings, FileSystem, Threads; "Libraries", "Buffer"
    };

    explicit ScriptModule (MainController* mc);
    ~ScriptModule() override;

    /** The network hosts' runtime-target registration: offers a node object of this module's
        networks the main controller's runtime sources (cables, the global modulator
        container, neural networks) and then this module's extra-modulator source, or takes
        them back.
    */
    void offerRuntimeSources (lattix::OpaqueNode* node, bool shouldBeRegistered);

    /** A stored "Network" entry without content names a network of the project: the current
        expansion's, or the project's own when no expansion is active. Invalid when it has none.
    */
    juce::ValueTree resolveNetworkReference (const juce::String& id) const override;

    /** Moved to another sound generator: every node of the module's networks gives the old
        pitch chain back and takes the new one (with the other runtime sources offered again).
    */
    void soundGeneratorMayHaveChanged() override;

    //==============================================================================
    /** The snippet of that index, or null outside 0 .. getNumSnippets() - 1. */
    SnippetDocument* getSnippet (int index) override;
    const SnippetDocument* getSnippet (int index) const override;
    int getNumSnippets() const override                         { return snippets.size(); }

    /** The number of preallocated views that the "Buffer" object hands out. */
    static constexpr int numPreallocatedBuffers = 64;

protected:
    //==============================================================================
    /** Appends a snippet; the argument names are separated by blanks. Constructor only. */
    void addSnippet (const juce::Identifier& callbackName, const juce::String& argumentNames = {});

    /** Appends "contentShown", one "<callback>Open" per snippet and, unless told otherwise,
        "externalPopupShown" to the module's editor states. Constructor only, after the
        snippets.
    */
    void appendScriptEditorStates (juce::Array<juce::Identifier>& editorStates, bool withExternalPopup = true);

    /** Creates the kept objects and registers the script objects of the set, with the
        interface as "Content". ownModulator is the module for the "Modulator" object.
    */
    void registerModuleApi (ApiSet set, Processor& module, Modulator* ownModulator);

    /** True when the snippet held code at the last compile. Any thread. */
    bool isSnippetActive (int index) const;

    /** True when the snippet holds code and the last compile or callback succeeded: the
        condition of the audio-rate callbacks.
    */
    bool canRunAudioCallback (int index) const;

    /** Runs the engine's callback of the snippet index when the snippet holds code; the
        outcome becomes the last result. Audio thread: allocates nothing.
    */
    juce::var runCallback (int index);

    /** Sets an argument of a callback before it runs. Audio thread. */
    void setCallbackArgument (int index, int argument, const juce::var& value);

    //==============================================================================
    /** The attribute routing of the types without own attributes: the parameters of the
        network that forwards the interface's controls to them, else the interface's controls.
    */
    float getScriptAttribute (int index) const;
    void setScriptAttribute (int index, float value);
    int getScriptParameterIndex (const juce::Identifier& id) const;

    /** The attribute count of the types without own attributes: the network's parameter count
        whenever the holder has a network, forwarding or not, so that a host's list of
        automatable parameters doesn't change when a script toggles the forwarding.
    */
    int getNumScriptAttributes() const;

    /** The parameter count and the id lookup of the hosts that run networks: those of the
        holder's network whether or not it forwards the controls (the attributes themselves
        follow the forwarding), else the interface's.
    */
    int getNetworkOrScriptParameterIndex (const juce::Identifier& id) const;
    int getNumNetworkOrScriptParameters() const;

    /** The network's parameter handler when the network in use forwards the controls, else none. */
    ScriptParameterHandler* getForwardingNetworkHandler() const;

    //==============================================================================
    juce::OwnedArray<SnippetDocument> snippets;

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> messageObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engineObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synthObject;

private:
    /** The pitch chain of the sound generator this module plays in (a synthesiser's own). */
    ModulatorChain* findPitchChain() const;

    // The pitch chain the nodes were given, which they give back.
    juce::WeakReference<Processor> offeredPitchChain;

    JUCE_DECLARE_NON_COPYABLE (ScriptModule)
};

} // namespace orvo
