#pragma once

#include "engine/processors/base/Processor.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

namespace orvo
{

class Chain;

/** Finds or creates modules in a chain of the module tree on behalf of a script.

    The Modulator, Effect and ChildSynth handles and the Synth object own one, bound to the module
    whose chains they edit and to the script processor that asked. Creation holds the audio off
    (a suspension ticket and a wait for the callbacks) while the module enters the tree, so it
    runs on the script or compiling thread; on an audio thread it only finds existing modules.
*/
class ModuleTreeEditor
{
public:
    ModuleTreeEditor (Processor* parentModule, ScriptEngineOwner* scriptProcessor);

    /** The chain's module with that id when one exists; otherwise a new module of the type
        created through the chain's factory and added at the index (-1 = end). Throws
        "Module with type <type> could not be generated." when the factory makes none. Answers
        none when the chain refuses the module or when called on an audio thread (which must not
        wait for the tree to be free).
    */
    Processor* addModule (Chain* chain, const juce::String& type, const juce::String& id, int index = -1);

    /** Adds a global modulator with the id to the chain (or finds the one with that id) and
        connects it to the source modulator, which must sit in a global modulator container: a
        "GlobalVoiceStartModulator" for a voice-start source, a "GlobalStaticTimeVariantModulator"
        (static) or "GlobalTimeVariantModulator" for a time-variant one. Throws the refusal's text.
    */
    Processor* addAndConnectToGlobalModulator (Chain* chain, Processor* sourceModulator, const juce::String& id, bool isStatic);

    Processor* getParentModule() const noexcept     { return parent.get(); }

private:
    juce::WeakReference<Processor> parent;
    juce::WeakReference<ScriptEngineOwner> owner;
    juce::WeakReference<Processor> lastAdded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTreeEditor)
};

} // namespace orvo
