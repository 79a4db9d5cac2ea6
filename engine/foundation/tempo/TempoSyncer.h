#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The fixed table of note values (whole note down to the sixty-fourth triplet) that tempo-synced
    parameters select by index, with the conversions between a note value, a tempo, samples,
    milliseconds and hertz.

    Modulators, delays, the master clock's grid and the MIDI player use it. A tempo of 0 bpm or
    below counts as 120 bpm; an index outside the table counts as a quarter note (index 5).
*/
class TempoSyncer
{
public:
    /** The number of note values in the table. */
    static constexpr int numTempos = 19;

    /** The index that unknown names and out-of-range indexes fall back to: a quarter note. */
    static constexpr int quarterIndex = 5;

    /** The tempo that a tempo of 0 bpm or below stands for. */
    static constexpr double defaultBpm = 120.0;

    //==============================================================================
    /** The note value's length in quarter notes. */
    static float getTempoFactor (int index) noexcept;

    /** 60 / bpm x factor x sampleRate, in double precision. */
    static double getTempoInSamples (double bpm, double sampleRate, int index) noexcept;

    /** The same with a length in quarter notes instead of a table index. */
    static double getTempoInSamples (double bpm, double sampleRate, float multiplier) noexcept;

    /** (60 / bpm) x factor x 1000, in single precision. */
    static float getTempoInMilliseconds (double bpm, int index) noexcept;

    /** 1 / ((60 / bpm) x factor), in single precision. */
    static float getTempoInHertz (double bpm, int index) noexcept;

    /** "1/4", "1/8T" and so on; "Invalid" outside the table. */
    static juce::String getTempoName (int index);

    /** The 19 names in index order. */
    static juce::StringArray getTempoNames();

    /** The index whose name equals the text exactly (case-sensitive); 5 when none does. */
    static int getTempoIndex (const juce::String& name);

    /** The index whose length in milliseconds at this tempo is nearest to the time; a later
        index wins only when strictly nearer, and 5 is returned when nothing is nearer than
        200,000 ms.
    */
    static int getTempoIndexForTime (double bpm, double milliseconds) noexcept;

    /** The tempo that the conversions use: 120 for 0 bpm or below. */
    static double sanitiseBpm (double bpm) noexcept      { return bpm > 0.0 ? bpm : defaultBpm; }
};

} // namespace orvo
