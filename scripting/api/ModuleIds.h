#pragma once

#include "language/interpreter/ScriptingObject.h"

namespace orvo
{

class ModulatorSynth;

namespace ScriptingApi
{

/** The script's "ModuleIds" object: one constant per module type that the chains of the owner
    sound generator accept, named after the type id and holding it, so that scripts name the
    types they add (Synth.addModulator, Synth.addEffect, the Builder) without typing texts.
    Registered for MIDI scripts; without an owner it holds no constants.
*/
class ModuleIds  : public ConstScriptingObject
{
public:
    ModuleIds (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth);

    juce::Identifier getObjectName() const override;
    bool objectExists() const override      { return true; }

private:
    /** The distinct type ids of the factories of the owner's chains, in chain order. */
    static juce::Array<juce::Identifier> getTypeList (ModulatorSynth* ownerSynth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleIds)
};

} // namespace ScriptingApi
} // namespace orvo
