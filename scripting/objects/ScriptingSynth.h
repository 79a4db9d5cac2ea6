#pragma once

#include "scripting/objects/ProcessorHandle.h"

#include <atomic>

namespace orvo
{

class ModulatorSynth;

namespace ScriptingObjects
{

/** The script's handle "ChildSynth" on one sound generator (a synthesiser, a sampler or a
    chain of them): the shared handle methods, the children of a chain by index and the
    constant value of a modulation chain. Made by the Synth object's lookups and by itself.
*/
class ScriptingSynth  : public ProcessorHandle
{
public:
    /** The engine (optional) is the one of the script that made the handle: the handles and
        the "Sampler" object made from this one run their script work in it and extend its
        deadline while they read files.
    */
    ScriptingSynth (ScriptEngineOwner* owner, ModulatorSynth* synth, OrvoJavascriptEngine* engine = nullptr);

    juce::Identifier getObjectName() const override;

    /** The number of active voices followed by " voices". */
    juce::String getDebugValue() const override;

    /** During onInit (or a control callback) a handle on the chain's child at the index; a
        handle with no module otherwise, reporting only a call outside the callback.
    */
    juce::var getChildSynthByIndex (int index) const;

    void setModulationInitialValue (int chainIndex, float initialValue);

    /** Reorders the effect chain: the effects before the range start, then those that
        chainOrder lists, then (for a range of some length) those from its end on; the others
        are bypassed, the listed ones enabled. A chainOrder that is no array restores the
        normal order and leaves the bypass states alone. doPoly is read and not used.
    */
    void setEffectChainOrder (bool doPoly, const juce::var& slotRange, const juce::var& chainOrder);

    /** Makes the script's "Sampler" object for a sampler (or none); the API area, which owns
        that class, installs it when it builds its objects.
    */
    using SamplerObjectFactory = juce::var (*) (ScriptEngineOwner* owner, ModulatorSynth* sampler, OrvoJavascriptEngine* engine);
    static void setSamplerObjectFactory (SamplerObjectFactory factory) noexcept;

    /** A "Sampler" object on a sampler, undefined for another sound generator; without a
        module a "Sampler" object bound to none.
    */
    juce::var asSampler() const;

private:
    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingSynth)
};

} // namespace ScriptingObjects
} // namespace orvo
