#pragma once

#include "scripting/objects/ScriptComplexDataReferenceBase.h"

namespace orvo
{

class MultiChannelAudioBuffer;

namespace ScriptingObjects
{

/** The script's "AudioFile": one audio-file slot of a module or of the script processor. Made
    by the AudioSampleProcessor handle, the Engine's "createAndRegisterAudioFile" and
    "getComplexDataReference".
*/
class ScriptAudioFile  : public ScriptComplexDataReferenceBase
{
public:
    ScriptAudioFile (ScriptEngineOwner* owner, int index, kurn::ExternalDataHolder* holder = nullptr);

    juce::Identifier getObjectName() const override;

    MultiChannelAudioBuffer* getBuffer() const noexcept;

    //==============================================================================
    /** One buffer per channel of the current audio, each referring to the channel's samples
        (no copy: writing into it changes the audio); an empty array without data.
    */
    juce::var getContent() const;

    /** The sample count of the current audio; 0 without data. No lock, no allocation. */
    int getNumSamples() const noexcept;

    /** The sample rate of the loaded audio; 0 without data. No lock, no allocation. */
    double getSampleRate() const noexcept;

    /** [start, end] of the current sample range; undefined without data. */
    juce::var getRange() const;

    /** [start, end] of the loop range (the sample range without a loop), relative to the range
        start with subtractStart; undefined without data.
    */
    juce::var getLoopRange (bool subtractStart) const;

    /** The reference of the loaded file; an empty text without data. */
    juce::String getCurrentlyLoadedFile() const;

    //==============================================================================
    // Loads and range changes allocate: a MIDI callback on the audio thread is refused.

    /** The length of the whole loaded audio; undefined without data. */
    juce::var getTotalLengthInSamples() const;

    /** Loads a file path or a pool reference; an empty one clears the file. */
    void loadFile (const juce::String& reference);

    /** Loads a buffer, or an array of one buffer per channel, with the sample rate; a loop
        range is taken from an array [start, end] whose end is at least its start.
    */
    void loadBuffer (const juce::var& bufferData, double sampleRate, const juce::var& loopRange);

    /** Limits the range to the current one: minimum at least 0, maximum at most the current
        range's length; an empty range (or no audio) clears the file.
    */
    void setRange (int minimum, int maximum);

    /** Tells the file's listeners that the content changed (index -1), asynchronously. */
    void update();

    /** [start, end] as a script array. */
    static juce::var rangeToArray (juce::Range<int> r);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptAudioFile)
};

} // namespace ScriptingObjects
} // namespace orvo
