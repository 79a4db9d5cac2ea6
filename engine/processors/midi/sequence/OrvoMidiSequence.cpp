/*
 * Holds a clip's MIDI tracks, hands their events to a player range by range, and converts them to
 * and from MIDI files, saved state, event lists and rectangles. loadFrom() rescales incoming
 * tracks to one resolution, which the playback, export and display code then relies on. Saved
 * state is a compressed MIDI file plus a signature tree; restoreState() applies the signature
 * after the file, because loading overwrites it. Playback runs on one shared cursor,
 * lastPlayedIndex: the index of the last event handed out, or -1 before the first. The Unlocked
 * methods take no lock themselves and leave that to their caller.
 */
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/tempo/TempoSyncer.h"

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace
{
    using MidiCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<>>;

    constexpr int compressionLevel = 19;
    // These limits keep the tempo division finite. A tempo event of 0 seconds per quarter is
    // raised to 0.0001, which gives 60 / 0.0001 = 600000 bpm, and the upper limit then brings that
    // down to 1000.
    constexpr double minSecondsPerQuarter = 0.0001;
    constexpr double minFileBpm = 1.0;
    constexpr double maxFileBpm = 1000.0;

    // A time signature's denominator is stored as a power of two; 2^7 is a 128th note.
    constexpr int maxSignatureExponent = 7;

    bool isNoteOffOrSilentNoteOn (const juce::MidiMessage& m) noexcept
    {
        // Passing true makes JUCE count a note-on with velocity 0 as a note-off, the form many
        // MIDI files use to end notes.
        return m.isNoteOff (true);
    }
}

//==============================================================================
double OrvoMidiSequence::TimeSignature::getNumQuarterBeats() const noexcept
{
    // Two bars of 6/8 give 2 / 8 * 4 * 6 = 6 quarters. The denominator must not be 0.
    return numBars / denominator * 4.0 * nominator;
}

// Rounding up goes to whole quarters, not whole bars: 6.5 quarters in 4/4 become 7 beats and
// numBars 1.75. The signature is changed as well as the beats being returned.
double OrvoMidiSequence::TimeSignature::calculateNumBars (double lengthInQuarters, bool roundUp) noexcept
{
    const auto quarters = roundUp ? std::ceil (lengthInQuarters) : lengthInQuarters;
    const auto beats = quarters * denominator * 0.25;
    numBars = beats / nominator;
    return beats;
}

double OrvoMidiSequence::TimeSignature::getMinimumLoopLength() const noexcept
{
    // Without a bar count there is no beat to measure a minimum by.
    const auto beatsInSequence = denominator * numBars;
    return beatsInSequence > 0.0 ? 1.0 / beatsInSequence : 0.0;
}

// The end stays put and the start gives way. With two bars of 4/4 the minimum is 1/8, so for a
// loop end of 0.5 a requested start of 0.45 becomes 0.375.
void OrvoMidiSequence::TimeSignature::setLoopStart (double newStart) noexcept
{
    normalisedLoopStart = juce::jmin (newStart, normalisedLoopEnd - getMinimumLoopLength());

    if (normalisedLoopStart > normalisedLoopEnd)
        normalisedLoopEnd = normalisedLoopStart;
}

// Mirror of setLoopStart(): here the start stays put. With two bars of 4/4 and a start of 0.5, a
// requested end of 0.55 becomes 0.625.
void OrvoMidiSequence::TimeSignature::setLoopEnd (double newEnd) noexcept
{
    normalisedLoopEnd = juce::jmax (newEnd, normalisedLoopStart + getMinimumLoopLength());

    if (normalisedLoopStart > normalisedLoopEnd)
        normalisedLoopStart = normalisedLoopEnd;
}

// For display only: the values are rounded, so 1.75 bars read as "2" and the text cannot be used
// to rebuild the signature.
juce::String OrvoMidiSequence::TimeSignature::toString() const
{
    return juce::String (juce::roundToInt (numBars)) + " of "
         + juce::String (juce::roundToInt (nominator)) + "/"
         + juce::String (juce::roundToInt (denominator));
}

juce::ValueTree OrvoMidiSequence::TimeSignature::exportState() const
{
    juce::ValueTree v (MidiSequenceIds::TimeSignature);
    v.setProperty (MidiSequenceIds::NumBars, numBars, nullptr);
    v.setProperty (MidiSequenceIds::Nominator, nominator, nullptr);
    v.setProperty (MidiSequenceIds::Denominator, denominator, nullptr);
    v.setProperty (MidiSequenceIds::LoopStart, normalisedLoopStart, nullptr);
    v.setProperty (MidiSequenceIds::LoopEnd, normalisedLoopEnd, nullptr);
    v.setProperty (MidiSequenceIds::Tempo, bpm, nullptr);
    return v;
}

// Properties missing from the tree fall back to 4/4, 120 bpm, the full loop range and a bar count
// of 0, which the length methods treat as "not set".
void OrvoMidiSequence::TimeSignature::restoreState (const juce::ValueTree& tree)
{
    numBars = tree.getProperty (MidiSequenceIds::NumBars, 0.0);
    nominator = tree.getProperty (MidiSequenceIds::Nominator, 4.0);
    denominator = tree.getProperty (MidiSequenceIds::Denominator, 4.0);

    const double start = tree.getProperty (MidiSequenceIds::LoopStart, 0.0);
    normalisedLoopStart = start;

    if (normalisedLoopEnd < start)
        normalisedLoopEnd = start;

    // The end is applied last and wins over a contradicting start: a stored start of 0.8 with an
    // end of 0.5 leaves both at 0.5. The one-beat minimum of the setters is not applied to stored
    // values.
    const double end = tree.getProperty (MidiSequenceIds::LoopEnd, 1.0);
    normalisedLoopEnd = end;

    if (normalisedLoopStart > end)
        normalisedLoopStart = end;

    bpm = tree.getProperty (MidiSequenceIds::Tempo, 120.0);
}

juce::var OrvoMidiSequence::TimeSignature::getAsJSON() const
{
    auto state = exportState();
    auto* obj = new juce::DynamicObject();

    // Copies whatever exportState() wrote, so a property added there shows up in the JSON without
    // a change here.
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);
        obj->setProperty (name, state.getProperty (name));
    }

    // The var takes a reference to the counted object and so becomes its owner; no delete is
    // needed.
    return juce::var (obj);
}

//==============================================================================
OrvoMidiSequence::OrvoMidiSequence() = default;
OrvoMidiSequence::~OrvoMidiSequence() = default;

// Goes through the full save and load path, so the copy shares the id and has what the saved form
// carries. The timestamp format, the selected track and the cursor are not part of that form and
// start at their defaults.
OrvoMidiSequence::Ptr OrvoMidiSequence::clone() const
{
    Ptr copy (new OrvoMidiSequence());
    copy->restoreState (exportState());
    return copy;
}

//==============================================================================
double OrvoMidiSequence::getLengthUnlocked() const
{
    // The order sets the priority: a fixed length hides the bars, and the bars hide the events. A
    // negative value means no fixed length, so 0 is a real fixed length. Eight quarters give 8 *
    // 960 = 7680 ticks.
    if (artificialLengthInQuarters >= 0.0)
        return artificialLengthInQuarters * ticksPerQuarter;

    if (signature.numBars != 0.0)
        return signature.getNumQuarterBeats() * ticksPerQuarter;

    double maxLength = 0.0;

    for (auto* t : tracks)
        maxLength = juce::jmax (maxLength, t->getEndTime());

    return maxLength;
}

double OrvoMidiSequence::getLengthInQuartersUnlocked() const
{
    if (artificialLengthInQuarters >= 0.0)
        return artificialLengthInQuarters;

    if (signature.numBars != 0.0)
        return signature.getNumQuarterBeats();

    // Unlike getLengthUnlocked(), this last resort looks at the first track alone, so the two can
    // differ for a multi-track clip that has neither a fixed length nor bars.
    if (auto* first = tracks.getFirst())
        return first->getEndTime() / ticksPerQuarter;

    return 0.0;
}

double OrvoMidiSequence::getLength() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return getLengthUnlocked();
}

double OrvoMidiSequence::getLengthInQuarters() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return getLengthInQuartersUnlocked();
}

double OrvoMidiSequence::getLengthInSeconds (double bpm) const
{
    // Eight quarters at 120 bpm last 8 * 60 / 120 = 4 seconds. The tempo is the caller's, not the
    // one stored in the signature, and must not be 0.
    return getLengthInQuarters() * 60.0 / bpm;
}

OrvoMidiSequence::TimeSignature OrvoMidiSequence::getTimeSignature() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return signature;
}

void OrvoMidiSequence::setLengthInQuarters (double newLength)
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);
    artificialLengthInQuarters = newLength;
    // The bar count follows the new length so that both describe the same span: 6 quarters in 3/4
    // give 6 * 4 * 0.25 / 3 = 2 bars.
    signature.numBars = newLength * signature.denominator * 0.25 / signature.nominator;
}

void OrvoMidiSequence::setLengthFromTimeSignature (const TimeSignature& newSignature)
{
    SpinReadWriteLock::ScopedWriteLock sl (lock);
    signature = newSignature;
    setLengthInQuarters (signature.getNumQuarterBeats());
}

//==============================================================================
const juce::MidiMessageSequence* OrvoMidiSequence::getTrackUnlocked (int trackIndex) const
{
    // JUCE's array operator returns null for an index outside the range, so an empty clip or a bad
    // index yields null here and callers test for it.
    return tracks[trackIndex == -1 ? currentTrackIndex : trackIndex];
}

int OrvoMidiSequence::getNumEvents() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);

    if (auto* t = getTrackUnlocked (-1))
        return t->getNumEvents();

    return 0;
}

const juce::MidiMessageSequence* OrvoMidiSequence::getReadPointer (int trackIndex) const
{
    // No lock is taken here. A writer may exchange and delete the track, so the caller has to hold
    // getLock() for as long as it uses the pointer.
    return getTrackUnlocked (trackIndex);
}

juce::MidiMessageSequence* OrvoMidiSequence::getWritePointer (int trackIndex)
{
    return tracks[trackIndex == -1 ? currentTrackIndex : trackIndex];
}

void OrvoMidiSequence::setCurrentTrackIndex (int newIndex)
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // That means -1 is refused here and does not stand for the current track as it does in the
    // pointer getters.
    if ((unsigned int) newIndex >= (unsigned int) tracks.size() || newIndex == currentTrackIndex)
        return;

    SpinReadWriteLock::ScopedReadLock sl (lock);

    const bool hadCursor = lastPlayedIndex != -1;
    double lastTime = 0.0;

    if (hadCursor)
        if (auto* oldTrack = getTrackUnlocked (-1))
            lastTime = oldTrack->getEventTime (lastPlayedIndex);

    currentTrackIndex = juce::jlimit (0, tracks.size() - 1, newIndex);

    // An event at exactly the old time counts as played in the new track.
    if (hadCursor)
        lastPlayedIndex = tracks.getUnchecked (currentTrackIndex)->getNextIndexAtTime (lastTime);
}

void OrvoMidiSequence::createEmptyTrack()
{
    // The track is built before the lock is taken, which keeps object construction out of the time
    // readers have to wait.
    auto newTrack = std::make_unique<juce::MidiMessageSequence>();

    SpinReadWriteLock::ScopedWriteLock sl (lock);
    tracks.add (newTrack.release());
    currentTrackIndex = tracks.size() - 1;
    // The old cursor was an index into another track and means nothing in the new one.
    lastPlayedIndex = -1;
}

void OrvoMidiSequence::trimInactiveTracks()
{
    juce::OwnedArray<juce::MidiMessageSequence> kept;
    // Reserves the one slot needed below, so that adding the kept track does not allocate while
    // the lock is held.
    kept.ensureStorageAllocated (1);

    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);

        if (juce::isPositiveAndBelow (currentTrackIndex, tracks.size()))
            kept.add (tracks.removeAndReturn (currentTrackIndex));

        // With tracks A, B, C and B current, 'kept' holds B and 'tracks' holds A and C before the
        // swap; afterwards the clip owns just B. If the current index was out of range, 'kept' is
        // empty and the clip ends up without tracks.
        kept.swapWith (tracks);
        currentTrackIndex = 0;
        lastPlayedIndex = -1;
    }

    // 'kept' now holds the removed tracks: they are deleted here, outside the lock.
}

void OrvoMidiSequence::swapCurrentSequence (juce::MidiMessageSequence* newTrack)
{
    // Declared outside the locked block so that the replaced track is deleted after the lock has
    // been released.
    std::unique_ptr<juce::MidiMessageSequence> oldTrack;

    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);

        if (juce::isPositiveAndBelow (currentTrackIndex, tracks.size()))
        {
            // Handing in the track that is already current changes nothing; without this test
            // oldTrack would delete the very track that stays in use.
            if (tracks.getUnchecked (currentTrackIndex) != newTrack)
            {
                oldTrack.reset (tracks.getUnchecked (currentTrackIndex));
                // The false stops the array from deleting the old track, which oldTrack owns by
                // now.
                tracks.set (currentTrackIndex, newTrack, false);
            }
        }
        else
        {
            tracks.add (newTrack);
        }
    }
}

//==============================================================================
void OrvoMidiSequence::setLastPlayedIndexFromTick (double tick)
{
    if (auto* t = getTrackUnlocked (-1))
        lastPlayedIndex = t->getNextIndexAtTime (tick) - 1;
}

void OrvoMidiSequence::setPlaybackPosition (double normalisedPosition)
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    // A position of 0.5 in a clip of 7680 ticks looks for the first event from tick 3840 on.
    setLastPlayedIndexFromTick (getLengthUnlocked() * normalisedPosition);
}

juce::MidiMessageSequence::MidiEventHolder* OrvoMidiSequence::getNextEvent (juce::Range<double> rangeInTicks)
{
    SpinReadWriteLock::ScopedReadLock sl (lock);
    return getNextEventUnlocked (rangeInTicks);
}

juce::MidiMessageSequence::MidiEventHolder* OrvoMidiSequence::getNextEventUnlocked (juce::Range<double> rangeInTicks)
{
    auto* track = tracks[currentTrackIndex];

    if (track == nullptr)
        return nullptr;

    const auto numEvents = track->getNumEvents();
    auto nextIndex = lastPlayedIndex + 1;

    // After the last event the search starts over at the first one. The cursor is reset even when
    // nothing turns out to be due in this range.
    if (nextIndex >= numEvents)
    {
        lastPlayedIndex = -1;
        nextIndex = 0;
    }

    const auto start = rangeInTicks.getStart();
    const auto end = rangeInTicks.getEnd();
    const auto length = getLengthUnlocked();
    const auto loopEnd = signature.normalisedLoopEnd * length;

    // The second test is strict: a block ending exactly at the loop end takes the plain path
    // below, since its end is exclusive. A block starting exactly there has nothing left before
    // the loop end and is matched against the wrapped part.
    if (start <= loopEnd && loopEnd < end)
    {
        // The block crosses the loop end: what is left before it, then the wrapped part.
        const auto loopStart = signature.normalisedLoopStart * length;
        // With a loop of 0 to 3840 and a block of 3800 to 3900, the wrapped part is 0 to 3900 -
        // 3840 = 60. Events at 3820 and at 30 both fall in this block.
        const auto wrappedEnd = juce::jmax (end - loopEnd + loopStart, loopStart);
        const auto upper = juce::jmax (loopEnd, start);

        if (auto* e = track->getEventPointer (nextIndex))
        {
            const auto t = e->message.getTimeStamp();

            if ((start <= t && t < upper) || (loopStart <= t && t < wrappedEnd))
            {
                lastPlayedIndex = nextIndex;
                return e;
            }

            // The next event lies inside the loop but in neither part of this block, so it is not
            // due yet. Jumping to the loop start here would skip it.
            if (t < loopEnd)
                return nullptr;
        }

        // The next event lies at or beyond the loop end, so playback goes on from the loop start
        // instead of the following index.
        auto index = track->getNextIndexAtTime (loopStart);

        // Leading note-offs found here end notes that began before the loop start, so they are
        // passed over. The first event of another kind, such as a controller, stops the skipping.
        while (index < numEvents && isNoteOffOrSilentNoteOn (track->getEventPointer (index)->message))
            ++index;

        if (auto* e = track->getEventPointer (index))
        {
            const auto t = e->message.getTimeStamp();

            if (loopStart <= t && t < wrappedEnd)
            {
                lastPlayedIndex = index;
                return e;
            }
        }

        return nullptr;
    }

    if (auto* e = track->getEventPointer (nextIndex))
    {
        const auto t = e->message.getTimeStamp();

        if (start <= t && t < end)
        {
            lastPlayedIndex = nextIndex;
            return e;
        }
    }

    return nullptr;
}

juce::MidiMessageSequence::MidiEventHolder* OrvoMidiSequence::getMatchingNoteOffForCurrentEvent()
{
    SpinReadWriteLock::ScopedReadLock sl (lock);

    // A cursor of -1 gives a null event, so nothing is returned before playback starts. For events
    // other than a matched note-on, noteOffObject is itself null.
    if (auto* track = tracks[currentTrackIndex])
        if (auto* e = track->getEventPointer (lastPlayedIndex))
            return e->noteOffObject;

    return nullptr;
}

double OrvoMidiSequence::getLastPlayedNotePosition() const
{
    SpinReadWriteLock::ScopedReadLock sl (lock);

    const auto lengthInTicks = getLengthInQuartersUnlocked() * ticksPerQuarter;

    // Guards the division below. For an event at tick 1920 in a clip of 7680 ticks the result is
    // 0.25.
    if (lengthInTicks <= 0.0)
        return 0.0;

    if (auto* track = getTrackUnlocked (-1))
        if (auto* e = track->getEventPointer (lastPlayedIndex))
            return e->message.getTimeStamp() / lengthInTicks;

    return 0.0;
}

//==============================================================================
void OrvoMidiSequence::loadFrom (const juce::MidiFile& file)
{
    juce::MidiMessageSequence tempoEvents, signatureEvents;
    file.findAllTempoEvents (tempoEvents);
    file.findAllTimeSigEvents (signatureEvents);

    // Worked out on a copy: the audio thread reads the signature under the lock.
    auto newSignature = getTimeSignature();

    // Each event overwrites the one before, so a file with several tempos ends up with its last
    // one. Without tempo events the clip keeps the tempo it had.
    for (auto* e : tempoEvents)
    {
        const auto secondsPerQuarter = juce::jmax (e->message.getTempoSecondsPerQuarterNote(), minSecondsPerQuarter);
        newSignature.bpm = juce::jlimit (minFileBpm, maxFileBpm, 60.0 / secondsPerQuarter);
    }

    int numerator = 4, denominator = 4;

    // Read by hand: JUCE shifts by the stored exponent unchecked and reads a second byte that a
    // short event lacks. A signature no score can hold is skipped.
    for (auto* e : signatureEvents)
    {
        const auto& m = e->message;

        if (m.getMetaEventLength() < 2)
            continue;

        const auto* data = m.getMetaEventData();

        // The two bytes 6 and 3 stand for 6/8, as 1 << 3 is 8. The last valid signature wins;
        // without one the clip becomes 4/4.
        if (data[0] > 0 && data[1] <= maxSignatureExponent)
        {
            numerator = data[0];
            denominator = 1 << data[1];
        }
    }

    newSignature.nominator = numerator;
    newSignature.denominator = denominator;

    // SMPTE timing has no quarter note to scale by: its raw values are kept.
    const auto timeFormat = (int) file.getTimeFormat();
    // A file at 480 ticks per quarter gets a scale of 2, so its tick 240 becomes 480.
    const auto scale = timeFormat > 0 ? (double) ticksPerQuarter / timeFormat : 1.0;

    juce::MidiFile normalised;
    normalised.setTicksPerQuarterNote (ticksPerQuarter);

    for (int i = 0; i < file.getNumTracks(); ++i)
    {
        juce::MidiMessageSequence copy (*file.getTrack (i));
        copy.deleteSysExMessages();

        // The index moves on only when an event is kept, because deleting one shifts the next
        // event into its place.
        for (int j = 0; j < copy.getNumEvents();)
        {
            auto& m = copy.getEventPointer (j)->message;

            if (m.isMetaEvent())
            {
                // The time must be read before the event is deleted, and it is still in the file's
                // ticks, hence the scale. At 480 per quarter, tick 3700 becomes 7400 / 960 = 7.7,
                // rounded up to 8 quarters, or two bars of 4/4.
                if (m.isEndOfTrackMetaEvent())
                    newSignature.numBars = std::ceil (scale * m.getTimeStamp() / ticksPerQuarter)
                                          * newSignature.denominator * 0.25 / newSignature.nominator;

                copy.deleteEvent (j, false);
                continue;
            }

            m.setTimeStamp (m.getTimeStamp() * scale);
            ++j;
        }

        // Tracks holding nothing but meta or system-exclusive events are dropped, so track indices
        // can differ from those in the file.
        if (copy.getNumEvents() > 0)
            normalised.addTrack (copy);
    }

    // Fallback when there is no bar count yet: a last event at tick 7000 is 7.3 quarters, rounded
    // up to 8, which is two bars of 4/4.
    if (newSignature.numBars == 0.0)
        newSignature.numBars = std::ceil (normalised.getLastTimestamp() / ticksPerQuarter)
                              * newSignature.denominator * 0.25 / newSignature.nominator;

    // The copies are made before the lock is taken, leaving just the exchange of arrays and the
    // signature for the locked block.
    juce::OwnedArray<juce::MidiMessageSequence> newTracks;

    for (int i = 0; i < normalised.getNumTracks(); ++i)
        newTracks.add (new juce::MidiMessageSequence (*normalised.getTrack (i)));

    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);
        tracks.swapWith (newTracks);
        signature = newSignature;
    }

    // 'newTracks' holds the old tracks now; they are deleted outside the lock.
}

juce::MidiFile OrvoMidiSequence::createMidiFile (bool addEndOfTrackAtBars) const
{
    juce::MidiFile file;

    // The tracks are in ticks at this resolution: the header says so, so that every reader
    // of the data (ours and other programs') gets the same times.
    file.setTicksPerQuarterNote (ticksPerQuarter);

    SpinReadWriteLock::ScopedReadLock sl (lock);

    for (auto* t : tracks)
    {
        juce::MidiMessageSequence copy (*t);

        if (addEndOfTrackAtBars)
        {
            // An end-of-track must be the last event of a track, or other readers drop what
            // comes after it: it never goes before the last event.
            const auto barsEnd = signature.numBars != 0.0 ? signature.getNumQuarterBeats() * ticksPerQuarter : 0.0;
            auto endOfTrack = juce::MidiMessage::endOfTrack();
            // Bars ending at tick 7680 with a last event at 7700 put the end-of-track at 7700.
            // Without a bar count it falls on the last event.
            endOfTrack.setTimeStamp (juce::jmax (barsEnd, copy.getEndTime()));
            copy.addEvent (endOfTrack);
        }

        file.addTrack (copy);
    }

    return file;
}

juce::ValueTree OrvoMidiSequence::exportState() const
{
    juce::ValueTree v (MidiSequenceIds::MidiFile);
    v.setProperty (MidiSequenceIds::ID, id.toString(), nullptr);
    v.addChild (signature.exportState(), -1, nullptr);

    juce::MemoryOutputStream out;
    // No end-of-track is placed at the bars, since the bar count travels in the signature child.
    // createMidiFile() takes the read lock itself.
    createMidiFile (false).writeTo (out, 1);

    juce::MemoryBlock compressed;
    MidiCompressor compressor (2, compressionLevel);

    if (compressor.compress (out.getMemoryBlock(), compressed).wasOk())
        v.setProperty (MidiSequenceIds::Data, compressed.toBase64Encoding(), nullptr);

    return v;
}

void OrvoMidiSequence::restoreState (const juce::ValueTree& tree)
{
    const auto idString = tree.getProperty (MidiSequenceIds::ID).toString();

    // A tree without an id leaves the current one in place.
    if (idString.isNotEmpty())
        id = juce::Identifier (idString);

    juce::MemoryBlock compressed;

    // The size before the dot comes from the stored state: JUCE's decoder allocates it unchecked.
    if (! Base64Helpers::decodeMemoryBlock (tree.getProperty (MidiSequenceIds::Data).toString(), compressed))
        return;

    juce::MemoryBlock data;
    MidiCompressor compressor (2, compressionLevel);

    // Data that cannot be unpacked or parsed ends the restore with the tracks and signature
    // untouched, though the id has already been replaced.
    if (compressor.expand (compressed, data).failed())
        return;

    // The false makes the stream read the block in place, so 'data' has to outlive it.
    juce::MemoryInputStream in (data, false);
    juce::MidiFile file;

    // The true pairs each note-on with its note-off. getEventList() and getRectangleList() leave
    // out notes without that link.
    if (! file.readFrom (in, true))
        return;

    loadFrom (file);

    // Must come after loadFrom(): the stored MIDI data carries no tempo or metre of its own, so
    // loading it sets 4/4, and this puts back the saved values and loop range.
    auto signatureTree = tree.getChildWithName (MidiSequenceIds::TimeSignature);

    if (signatureTree.isValid())
    {
        TimeSignature restored;
        restored.restoreState (signatureTree);
        setLengthFromTimeSignature (restored);
    }
}

juce::File OrvoMidiSequence::writeToTempFile()
{
    // The id comes from stored state: with its separators it could name a file anywhere.
    auto name = juce::File::createLegalFileName (id.toString()).trim();

    // The id may be unset or consist entirely of characters that are stripped from file names.
    if (name.isEmpty())
        name = "temp";
    auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ".mid");

    const auto file = createMidiFile (true);

    // Created first, so that the name stays taken while the content is written beside it.
    if (! target.create().wasOk())
        return {};

    const auto written = AtomicFileWriter::write (target, [&file] (juce::OutputStream& out)
    {
        return file.writeTo (out, 1);
    });

    if (written.failed())
    {
        // Removes the placeholder made by create() above.
        target.deleteFile();
        return {};
    }

    return target;
}

//==============================================================================
juce::Array<OrvoEvent> OrvoMidiSequence::getEventList (double sampleRate, double bpm, TimestampFormat format) const
{
    juce::Array<OrvoEvent> list;

    const auto samplesPerQuarter = TempoSyncer::getTempoInSamples (bpm, sampleRate, TempoSyncer::quarterIndex);
    const auto effectiveFormat = format == SequenceDefault ? timestampFormat : (int) format;

    SpinReadWriteLock::ScopedReadLock sl (lock);

    auto* track = getTrackUnlocked (-1);

    if (track == nullptr)
        return list;

    list.ensureStorageAllocated (track->getNumEvents());

    // Events are kept at least one tick inside the clip: with a length of 7680, a note-off at 7680
    // moves to 7679. For a length of 0 this is -1, and clampTick then puts everything at 0.
    const auto lastTick = getLengthUnlocked() - 1.0;

    const auto clampTick = [lastTick] (double t) { return juce::jmax (0.0, juce::jmin (t, lastTick)); };

    const auto toTimestamp = [&] (double tick)
    {
        if (effectiveFormat == Samples)
            tick *= samplesPerQuarter / ticksPerQuarter;

        // A long file's sample times pass what an int holds; the event clamps to its range.
        return (int) juce::jmin (tick, (double) OrvoEvent::maxTimeStamp);
    };

    juce::uint16 nextId = 0;

    for (auto* holder : *track)
    {
        const auto& m = holder->message;

        // Note-offs enter the list through their note-on, not on their own, so an unmatched
        // note-on or note-off is left out rather than left hanging.
        if (m.isNoteOn() && holder->noteOffObject != nullptr)
        {
            OrvoEvent on (m), off (holder->noteOffObject->message);
            // Taken before the length test, so dropped notes leave gaps in the ids. Being 16 bits
            // wide, the counter returns to 0 after 65536 notes.
            const auto pairId = nextId++;

            const auto onTick = clampTick (m.getTimeStamp());
            const auto offTick = clampTick (holder->noteOffObject->message.getTimeStamp());

            // Drops notes of no length, including those starting at or after the clip's end, where
            // both times clamp to the same last tick.
            if (onTick == offTick)
                continue;

            on.setEventId (pairId);
            off.setEventId (pairId);
            on.setTimeStamp (toTimestamp (onTick));
            off.setTimeStamp (toTimestamp (offTick));
            list.add (on);
            list.add (off);
        }
        else if (m.isController() || m.isPitchWheel())
        {
            OrvoEvent e (m);
            e.setTimeStamp (toTimestamp (clampTick (m.getTimeStamp())));
            list.add (e);
        }
    }

    // Each note-off was added right behind its note-on and so may precede earlier events.
    // Stability keeps the order of equal times: a note-off at 480 stays ahead of a later note's
    // note-on at 480.
    std::stable_sort (list.begin(), list.end(), [] (const OrvoEvent& a, const OrvoEvent& b)
    {
        return a.getTimeStamp() < b.getTimeStamp();
    });

    return list;
}

juce::RectangleList<float> OrvoMidiSequence::getRectangleList (juce::Rectangle<float> targetBounds) const
{
    juce::RectangleList<float> list;

    SpinReadWriteLock::ScopedReadLock sl (lock);

    const auto length = getLengthUnlocked();

    // Avoids dividing by 0 below.
    if (length == 0.0)
        return list;

    if (auto* track = getTrackUnlocked (-1))
    {
        for (auto* holder : *track)
        {
            const auto& m = holder->message;

            if (! m.isNoteOn() || holder->noteOffObject == nullptr)
                continue;

            const auto x = (float) (m.getTimeStamp() / length);
            const auto xEnd = (float) (holder->noteOffObject->message.getTimeStamp() / length);

            // Events are in time order, so once one starts at or past the end, the rest do too. A
            // note that starts inside but ends outside is not clipped and reaches beyond 1.
            if (x >= 1.0f)
                break;

            const auto w = xEnd - x;
            // Note 127 is the top row at 0, and note 60 sits at 67 / 128.
            const auto y = (float) (127 - m.getNoteNumber()) / 128.0f;

            if (w <= 0.0f)
                continue;

            list.add ({ x, y, w, 1.0f / 128.0f });
        }
    }

    // The position of the bounds is ignored. With an empty size the list stays in the unit square
    // instead of collapsing to nothing.
    if (targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f)
        list.transformAll (juce::AffineTransform::scale (targetBounds.getWidth(), targetBounds.getHeight()));

    return list;
}

} // namespace orvo
