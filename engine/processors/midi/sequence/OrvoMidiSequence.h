#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/RestorableObject.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace orvo
{

/** Keys of the saved form of a MIDI sequence. */
namespace MidiSequenceIds
{
    static const juce::Identifier MidiFile ("MidiFile");
    static const juce::Identifier ID ("ID");
    static const juce::Identifier Data ("Data");
    static const juce::Identifier TimeSignature ("TimeSignature");
    static const juce::Identifier NumBars ("NumBars");
    static const juce::Identifier Nominator ("Nominator");
    static const juce::Identifier Denominator ("Denominator");
    static const juce::Identifier LoopStart ("LoopStart");
    static const juce::Identifier LoopEnd ("LoopEnd");
    static const juce::Identifier Tempo ("Tempo");
}

//==============================================================================
/** The engine's MIDI clip: one or more tracks at 960 ticks per quarter note, a time signature
    with a normalised loop range, an id and a playback cursor.

    The MIDI player keeps a list of these and asks the current one, block by block, for the
    events inside a range of ticks; edits replace a whole track at once. Tracks are JUCE
    sequences whose note-ons point to their note-offs. The audio thread only reads (through
    getNextEvent(), getLength() and the cursor); writers build new tracks outside the lock
    and hold the write lock only to exchange them.
*/
class OrvoMidiSequence  : public juce::ReferenceCountedObject,
                          public RestorableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OrvoMidiSequence>;

    /** The resolution of every track. */
    static constexpr int ticksPerQuarter = 960;

    /** The format of event lists: samples, ticks, or the sequence's own choice. */
    enum TimestampFormat
    {
        Samples = 0,
        Ticks = 1,
        SequenceDefault = 2
    };

    //==============================================================================
    /** The bar count, metre, tempo and normalised loop range of a sequence. */
    struct TimeSignature  : public RestorableObject
    {
        TimeSignature() = default;
        TimeSignature (const TimeSignature&) = default;
        TimeSignature& operator= (const TimeSignature&) = default;
        ~TimeSignature() override = default;

        /** The length in quarter notes that the bars give. */
        double getNumQuarterBeats() const noexcept;

        /** Sets numBars from a length in quarters (rounded up when asked) and returns the
            length in beats of the denominator.
        */
        double calculateNumBars (double lengthInQuarters, bool roundUp) noexcept;

        /** Moves the loop start, keeping the loop at least one beat of the bars long. */
        void setLoopStart (double newStart) noexcept;

        /** Moves the loop end, keeping the loop at least one beat of the bars long. */
        void setLoopEnd (double newEnd) noexcept;

        /** The shortest loop allowed as a fraction of the length: one beat, or nothing when
            no bar count is set.
        */
        double getMinimumLoopLength() const noexcept;

        juce::Range<double> getNormalisedLoopRange() const noexcept    { return { normalisedLoopStart, normalisedLoopEnd }; }

        /** "bars of nominator/denominator", e.g. "2 of 3/4". */
        juce::String toString() const;

        juce::ValueTree exportState() const override;
        void restoreState (const juce::ValueTree& tree) override;

        /** An object with the properties of exportState(). */
        juce::var getAsJSON() const;

        double numBars = 0.0;
        double nominator = 4.0;
        double denominator = 4.0;
        double bpm = 120.0;
        double normalisedLoopStart = 0.0;
        double normalisedLoopEnd = 1.0;
    };

    //==============================================================================
    OrvoMidiSequence();
    ~OrvoMidiSequence() override;

    /** A new sequence restored from this one's saved form. */
    Ptr clone() const;

    //==============================================================================
    juce::Identifier getId() const noexcept                    { return id; }
    void setId (const juce::Identifier& newId)                 { id = newId; }

    /** A copy of the signature, taken under the read lock. */
    TimeSignature getTimeSignature() const;

    /** The signature itself: readers hold the read lock, writers the write lock. */
    TimeSignature* getTimeSignaturePtr() noexcept              { return &signature; }
    const TimeSignature* getTimeSignaturePtr() const noexcept  { return &signature; }

    int getTimestampFormat() const noexcept                    { return timestampFormat; }
    void setTimestampFormat (int newFormat) noexcept           { timestampFormat = newFormat; }

    /** The lock that guards the tracks. */
    SpinReadWriteLock& getLock() noexcept                      { return lock; }

    //==============================================================================
    /** The length in ticks: the fixed length, else the bars, else the longest track. */
    double getLength() const;

    /** The length in quarters: the fixed length, else the bars, else the first track. */
    double getLengthInQuarters() const;

    double getLengthInSeconds (double bpm) const;

    /** Fixes the length regardless of the events and sets the bar count from it. */
    void setLengthInQuarters (double newLength);

    /** Copies the signature and fixes the length at its bars. */
    void setLengthFromTimeSignature (const TimeSignature& newSignature);

    //==============================================================================
    int getNumTracks() const noexcept                          { return tracks.size(); }

    /** The number of events of the current track (0 when there is none). */
    int getNumEvents() const;

    /** The track at the index (-1: the current one), or null. */
    const juce::MidiMessageSequence* getReadPointer (int trackIndex = -1) const;
    juce::MidiMessageSequence* getWritePointer (int trackIndex = -1);

    int getCurrentTrackIndex() const noexcept                  { return currentTrackIndex; }

    /** Switches the track and keeps the cursor at the same time in the new one. */
    void setCurrentTrackIndex (int newIndex);

    /** Appends an empty track and makes it current. */
    void createEmptyTrack();

    /** Deletes every track but the current one. */
    void trimInactiveTracks();

    /** Replaces the current track (or appends the new one past the end); takes ownership. */
    void swapCurrentSequence (juce::MidiMessageSequence* newTrack);

    //==============================================================================
    /** Forgets the last handed-out event. Audio thread. */
    void resetPlayback() noexcept                              { lastPlayedIndex = -1; }

    /** Moves the cursor before the first event at or after the normalised position. */
    void setPlaybackPosition (double normalisedPosition);

    /** The next event due in the range of ticks, or null; wraps at the loop end. Call it
        again with the same range until it returns null. Audio thread: read lock only.
    */
    juce::MidiMessageSequence::MidiEventHolder* getNextEvent (juce::Range<double> rangeInTicks);

    /** getNextEvent() for a caller that already holds the read lock of getLock() and keeps it
        while it uses the returned events, so that a track swapped meanwhile is not deleted
        under it. Audio thread: no lock, no allocation.
    */
    juce::MidiMessageSequence::MidiEventHolder* getNextEventUnlocked (juce::Range<double> rangeInTicks);

    /** getLength() and getLengthInQuarters() for a caller that holds the read lock. */
    double getLengthUnlocked() const;
    double getLengthInQuartersUnlocked() const;

    /** The note-off that the last handed-out event is matched with, or null. */
    juce::MidiMessageSequence::MidiEventHolder* getMatchingNoteOffForCurrentEvent();

    /** The last handed-out event's position as a fraction of the length (0 for none). */
    double getLastPlayedNotePosition() const;

    int getLastPlayedIndex() const noexcept                    { return lastPlayedIndex; }

    /** Moves the cursor before the first event of the current track at or after the tick. Called
        under this sequence's read lock (or with it not shared).
    */
    void setLastPlayedIndexFromTick (double tick);

    //==============================================================================
    /** Imports a standard MIDI file: its tracks at 960 ticks per quarter without meta
        or system-exclusive events, its tempo, metre and bar count.
    */
    void loadFrom (const juce::MidiFile& file);

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& tree) override;

    /** Writes every track as a type 1 MIDI file into a new file in the temporary folder; an
        empty file object when it could not be written completely (nothing is left behind).
    */
    juce::File writeToTempFile();

    /** The current track as note pairs (one id each), controllers and pitch bends, sorted. */
    juce::Array<OrvoEvent> getEventList (double sampleRate, double bpm, TimestampFormat format) const;

    /** The notes of the current track as rectangles in the unit square (notes from the top),
        scaled by the bounds' size.
    */
    juce::RectangleList<float> getRectangleList (juce::Rectangle<float> targetBounds) const;

private:
    /** A type 1 file at 960 ticks per quarter holding the tracks, optionally each closed
        by an end-of-track event at the bars' length.
    */
    juce::MidiFile createMidiFile (bool addEndOfTrackAtBars) const;

    const juce::MidiMessageSequence* getTrackUnlocked (int trackIndex) const;

    int timestampFormat = Samples;
    TimeSignature signature;
    mutable SpinReadWriteLock lock;
    juce::Identifier id;
    juce::OwnedArray<juce::MidiMessageSequence> tracks;
    int currentTrackIndex = 0;
    std::atomic<int> lastPlayedIndex { -1 };
    double artificialLengthInQuarters = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoMidiSequence)
};

} // namespace orvo
