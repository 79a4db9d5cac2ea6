#pragma once

#include "scripting/engine/AssignableObject.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's handle "MidiProcessor" on one MIDI processor of the module tree, script
    processors included. Subscripts name attributes as on the Modulator handle. Made by the
    Synth object's "getMidiProcessor".
*/
class ScriptingMidiProcessor  : public ProcessorHandle,
                                public AssignableObject
{
public:
    ScriptingMidiProcessor (ScriptEngineOwner* owner, Processor* midiProcessor);

    juce::Identifier getObjectName() const override;

    void assign (int index, const juce::var& newValue) override;

    /** Always 1.0: a subscript read does not read the attribute. */
    juce::var getAssignedValue (int index) const override;

    /** The attribute index whose parameter id is the subscript's text; -1 for none or without module. */
    int getCachedIndex (const juce::var& key) const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingMidiProcessor)
};

} // namespace ScriptingObjects
} // namespace orvo
