#pragma once

#include "engine/processors/modulators/Modulator.h"
#include "language/interpreter/AssignableObject.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{

class Modulation;

namespace ScriptingObjects
{

/** The script's handle "Modulator" on one modulator (or modulator chain) of the module tree.

    Besides the shared handle methods it sets the modulation intensity and polarity and reads
    the connection of a global modulator. Subscripts name attributes: mod["Intensity"] = 0.5
    sets the attribute whose parameter id is "Intensity". Made by the Synth object's lookups and
    by the chain methods of other handles.
*/
class ScriptingModulator  : public ProcessorHandle,
                            public AssignableObject
{
public:
    ScriptingModulator (ScriptEngineOwner* owner, Modulator* m);

    juce::Identifier getObjectName() const override;

    /** The modulator's current output with two decimals, "0.0" without a module. */
    juce::String getDebugValue() const override;

    //==============================================================================
    void assign (int index, const juce::var& newValue) override;

    /** Always 1.0: a subscript read does not read the attribute. */
    juce::var getAssignedValue (int index) const override;

    /** The attribute index whose parameter id is the subscript's text, -1 for none; throws
        "Modulator does not exist" once the module is gone.
    */
    int getCachedIndex (const juce::var& key) const override;

    //==============================================================================
    juce::String getType() const;

    /** Clamps by modulation mode (gain 0..1, pitch -12..12 semitones stored as /12, else -1..1). */
    void setIntensity (float newIntensity);

    /** The intensity, in semitones for a pitch modulator. */
    float getIntensity() const;

    void setIsBipolar (bool shouldBeBipolar);
    bool isBipolar() const;

    /** For a matrix modulator: stores the ranges of a preset name or of an object under its
        matrix target id (its id without one) in the first global modulator container, and
        announces the change. Anything else, and a call from the audio thread, does nothing.
    */
    void setMatrixProperties (const juce::var& matrixData);

    /** Connects a global modulator to "<container id>:<modulator id>"; false for other modulators. */
    bool connectToGlobalModulator (const juce::String& containerId, const juce::String& modulatorId);

    /** A "TableProcessor" handle on a modulator that owns lookup tables, undefined for any
        other; a handle on no module once the modulator is gone.
    */
    juce::var asTableProcessor() const;

    /** "<container id>:<source id>" of a connected global modulator, else an empty text. */
    juce::String getGlobalModulatorId() const;

private:
    Modulation* modulation = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingModulator)
};

} // namespace ScriptingObjects
} // namespace orvo
