#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

class WavetableSynth;

/** The wavetable of a wavetable synthesiser's sound as one audio buffer, the tables one
    after another: what the script's wavetable export writes as a WAV file.
*/
struct WavetableExport
{
    /** Two channels for a stereo sound, else one, of (number of tables x table size)
        samples. Empty (no channels, no samples) when the index names no wavetable sound or
        a set that failed to load: such a set holds no table data.
    */
    static juce::AudioSampleBuffer getWavetableAsBuffer (WavetableSynth* synth, int soundIndex);
};

} // namespace orvo
