#pragma once

#include "scripting/objects/ScriptComplexDataReferenceBase.h"

namespace orvo
{

class SliderPackData;

namespace ScriptingObjects
{

/** The script's "SliderPackData": one slider pack of a module or of the script processor.
    Made by the SliderPackProcessor handle, the Engine's "createAndRegisterSliderPackData" and
    "getComplexDataReference".
*/
class ScriptSliderPackData  : public ScriptComplexDataReferenceBase
{
public:
    ScriptSliderPackData (ScriptEngineOwner* owner, int index, kurn::ExternalDataHolder* holder = nullptr);

    juce::Identifier getObjectName() const override;

    SliderPackData* getSliderPackData() const noexcept;

    //==============================================================================
    /** The number of sliders, read under the data's read lock; 0 without data. Audio thread:
        the spinning read lock waits only while a writer resizes the pack.
    */
    int getNumSliders() const;

    /** The pack's own value buffer (not a copy: writing into it changes the pack, bypassing
        its lock); undefined without data.
    */
    juce::var getDataAsBuffer() const;

    /** Restores the values from the pack's text form; a text that does not decode changes
        nothing, and so does a call from a MIDI callback on the audio thread.
    */
    void fromBase64 (const juce::String& b64);

    /** The value at the index; 0 without data. Audio thread. */
    float getValue (int sliderIndex) const;

    /** Sets one value with a notification; without undo the audio thread may call it. */
    void setValue (int sliderIndex, float value, bool useUndo);

    /** The elements of a buffer or an array, or a number once per slider, copied into as
        many sliders as the pack holds in one step; the pack keeps its size.
    */
    void setAllValues (const juce::var& value, bool useUndo);

    void setNumSliders (int numSliders);
    void setRange (double minValue, double maxValue, double stepSize);
    void setUsePreallocatedLength (int length);

    /** The pack's text form; empty without data. */
    juce::String toBase64() const;

    /** Read by the "[]" assignment. */
    void setAssignIsUndoable (bool shouldBeUndoable) noexcept   { assignIsUndoable = shouldBeUndoable; }
    bool isAssignUndoable() const noexcept                      { return assignIsUndoable; }

private:
    bool assignIsUndoable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptSliderPackData)
};

} // namespace ScriptingObjects
} // namespace orvo
