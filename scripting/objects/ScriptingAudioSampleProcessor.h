#pragma once

#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{

class MultiChannelAudioBuffer;

namespace ScriptingObjects
{

/** The script's handle "AudioSampleProcessor" on a module that plays one audio file: it
    loads the file of the module's first audio slot and reads and sets its sample and loop
    ranges, besides the attribute and bypass methods.

    Made by the Synth object's "getAudioSampleProcessor". The range and length getters on a
    present module neither allocate nor lock, so MIDI callbacks may call them; loading a file
    and setting the range are for the script thread and do nothing in a MIDI callback on the
    audio thread.
*/
class ScriptingAudioSampleProcessor  : public ProcessorHandle
{
public:
    ScriptingAudioSampleProcessor (ScriptEngineOwner* owner, Processor* module);

    static juce::Identifier getClassName();
    juce::Identifier getObjectName() const override     { return getClassName(); }

    /** The audio file of slot 0 of the module, or null. */
    MultiChannelAudioBuffer* getAudioBuffer() const noexcept;

    //==============================================================================
    /** End minus start of the current sample range; 0 without module or file. */
    int getSampleLength() const;

    /** Sets the range from startSample to the larger of startSample and endSample (clamped to
        the loaded length by the audio file).
    */
    void setSampleRange (int startSample, int endSample);

    /** [start, end] of the current sample range; undefined without module or file. */
    juce::var getSampleRange() const;

    /** The length of the loaded audio, at least 0; undefined without module or file. */
    juce::var getTotalLengthInSamples() const;

    /** [start, end] of the loop range; undefined without module or file. */
    juce::var getLoopRange (bool subtractStart) const;

    /** Loads the reference (a path or a pool reference) into the audio slot, as an undoable
        step of the controller's undo manager.
    */
    void setFile (const juce::String& fileName);

    /** A new "AudioFile" on the module's audio slot; reports "Not a valid object" and gives
        undefined when the module has no external data.
    */
    juce::var getAudioFile (int slotIndex) const;

    /** The reference of the loaded file; an empty text without module or file. */
    juce::String getFilename() const;

    /** The start of the current sample range; 0 without module or file. */
    int getSampleStart() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingAudioSampleProcessor)
};

} // namespace ScriptingObjects
} // namespace orvo
