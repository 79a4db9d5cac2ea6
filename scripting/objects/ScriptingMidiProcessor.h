#pragma once

#include "language/interpreter/AssignableObject.h"
#include "scripting/objects/ProcessorHandle.h"

#include <functional>

namespace orvo
{
class MidiPlayer;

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

    /** Makes the script's MIDI player object for a player module. The MIDI player object lives
        with the API objects above this area, so the code that makes this handle gives it.
    */
    using MidiPlayerFactory = std::function<juce::var (ScriptEngineOwner*, MidiPlayer*)>;
    void setMidiPlayerFactory (MidiPlayerFactory factory)      { midiPlayerFactory = std::move (factory); }

    /** A MIDI player object on the same module, or undefined (with a report) for any other
        module; no module check.
    */
    juce::var asMidiPlayer() const;

private:
    MidiPlayerFactory midiPlayerFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingMidiProcessor)
};

} // namespace ScriptingObjects
} // namespace orvo
