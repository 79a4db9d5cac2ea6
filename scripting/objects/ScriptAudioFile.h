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

    /** [start, end] as a script array. */
    static juce::var rangeToArray (juce::Range<int> r);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptAudioFile)
};

} // namespace ScriptingObjects
} // namespace orvo
