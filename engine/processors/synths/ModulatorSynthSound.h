#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

/** The sound of a sound generator: the JUCE channel and note tests plus a velocity test,
    offered together as one call for the note-on path.
*/
class ModulatorSynthSound  : public juce::SynthesiserSound
{
public:
    /** True when the sound plays at this velocity (0..127). */
    virtual bool appliesToVelocity (int midiVelocity) = 0;

    /** The channel, then the note, then the velocity (velocity 0..1 scaled to 0..127). */
    bool appliesToEvent (int midiChannel, int midiNoteNumber, float velocity)
    {
        return appliesToChannel (midiChannel)
            && appliesToNote (midiNoteNumber)
            && appliesToVelocity ((int) (velocity * 127.0f));
    }
};

} // namespace orvo
