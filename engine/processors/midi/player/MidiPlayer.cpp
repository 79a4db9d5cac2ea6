/*
 * Plays, records and edits MIDI sequences inside a sound generator's MIDI processor chain. Once
 * per block prepareEventBuffer turns the tick range under the playhead into timestamped events,
 * and only then does processEvent see the block's events and put played notes into the overdub
 * tables. The audio side leaves slower work to two timers: one merges the overdub tables into the
 * sequence, the other tells sequence listeners about changes and frees removed sequences. Edits go
 * through EditAction, which swaps in a complete new track and can be undone. The playhead is kept
 * twice, as a normalised position where -1.0 means stopped and as a running tick count that is
 * folded into the loop when the position is worked out again.
 */
#include "engine/processors/midi/player/MidiPlayer.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/expansions/ExpansionHandler.h"

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace
{
    constexpr double ticksPerQuarter = OrvoMidiSequence::ticksPerQuarter;
    constexpr int sustainControllerNumber = 64;
    // Slots are indexed by channel modulo 16, so channels 1 to 15 use their own number and channel
    // 16 uses slot 0.
    constexpr int numSustainSlots = 16;

    // Maps a position onto the sequence: 1.25 gives 0.25, the stopped marker -1.0 gives zero, and
    // a non-number gives 0.
    double fractionalPart (double x) noexcept
    {
        return std::isnan (x) ? 0.0 : std::fmod (x, 1.0);
    }

    // Null objects and objects already in the list are ignored, so adding the same hook twice
    // still calls it once.
    template <typename ObjectType>
    void addWeakReferenceOnce (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* object)
    {
        if (object == nullptr)
            return;

        for (auto& r : list)
            if (r.get() == object)
                return;

        list.add (object);
    }

    // Runs from the back so that a removal doesn't shift the entries still to be visited.
    template <typename ObjectType>
    void removeWeakReferences (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* object)
    {
        for (int i = list.size(); --i >= 0;)
            if (list.getReference (i).get() == object)
                list.remove (i);
    }

    // With the list A, B, C, replacing B by D gives A, D, C, while replacing B by the already
    // listed C gives A, C. A null old object just adds the new one, and a null new object just
    // removes the old one.
    template <typename ObjectType>
    void replaceWeakReference (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* oldObject, ObjectType* newObject)
    {
        const auto isListed = [&list] (ObjectType* object)
        {
            return std::any_of (list.begin(), list.end(), [object] (auto& r) { return r.get() == object; });
        };

        if (oldObject != nullptr && oldObject != newObject && newObject != nullptr && ! isListed (newObject))
        {
            for (auto& r : list)
            {
                if (r.get() == oldObject)
                {
                    // In place: the hooks of other owners keep their order around it.
                    r = newObject;
                    return;
                }
            }
        }

        if (oldObject != nullptr && oldObject != newObject)
            removeWeakReferences (list, oldObject);

        addWeakReferenceOnce (list, newObject);
    }
}

//==============================================================================
MidiPlayer::Updater::Updater (MidiPlayer& owner)
    : SimpleTimer (owner.getMainController()->getGlobalUIUpdater(), true),
      player (owner)
{
}

MidiPlayer::Updater::~Updater()
{
    clearPending();
}

void MidiPlayer::Updater::clearPending()
{
    // Declared outside the locked scope so that, if this was the last reference, the sequence is
    // deleted after the spin lock is released.
    OrvoMidiSequence::Ptr released;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        released = std::move (pendingSequence);
        dirty = false;
    }
}

// An async change is only stored for the next timer tick; a second one before that tick replaces
// the first, so listeners hear of the latest sequence only. A sync change calls the listeners
// right here, with a null sequence reported as cleared. False means that nobody was told and the
// caller has to try again.
bool MidiPlayer::Updater::handleSequenceChange (OrvoMidiSequence::Ptr sequence, dispatch::DispatchType notificationType)
{
    if (notificationType == dispatch::DispatchType::async)
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pendingSequence = sequence;
        dirty = true;
        return true;
    }

    SpinReadWriteLock::ScopedTryReadLock sl (player.sequenceListenerLock);

    // A listener list being changed by another thread makes the call give up instead of waiting.
    // If this thread holds the write lock itself, the walk goes on without a read lock.
    if (! sl.isHeld() && ! player.sequenceListenerLock.isWriteLockedByCurrentThread())
        return false;

    for (auto& l : player.sequenceListeners)
    {
        if (auto* listener = l.get())
        {
            if (sequence != nullptr)
                listener->newSequenceLoaded (sequence);
            else
                listener->sequencesCleared();
        }
    }

    return true;
}

void MidiPlayer::Updater::timerCallback()
{
    // Done on each tick, before the check for a pending change, so that sequences another thread
    // was still using get freed without a new change having to come.
    player.freeUnusedRemovedSequences();

    if (! dirty.load())
        return;

    OrvoMidiSequence::Ptr toDeliver;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        toDeliver = pendingSequence;
    }

    // The pending sequence and the dirty flag are cleared only after a successful delivery; after
    // a failed one both stay, and the next tick repeats the attempt.
    if (handleSequenceChange (toDeliver, dispatch::DispatchType::sync))
    {
        // Declared before the lock and so destroyed after it: the reference is dropped once the
        // spin lock is free again.
        OrvoMidiSequence::Ptr released;
        const juce::SpinLock::ScopedLockType sl (pendingLock);

        // A newer change that came in meanwhile waits for the next tick.
        if (pendingSequence == toDeliver)
        {
            released = std::move (pendingSequence);
            dirty = false;
        }
    }
}

//==============================================================================
MidiPlayer::OverdubUpdater::OverdubUpdater (MidiPlayer& owner)
    : SimpleTimer (owner.getMainController()->getGlobalUIUpdater(), true),
      player (owner)
{
}

void MidiPlayer::OverdubUpdater::requestFlush (double tick) noexcept
{
    // A loop-end tick asked for earlier in the block stays until the flush.
    if (tick != -1.0)
        flushTimestamp.store (tick);

    // Set after the tick is stored, so that a timer callback that sees the flag also finds the
    // tick that belongs to it.
    dirty.store (true);
}

void MidiPlayer::OverdubUpdater::timerCallback()
{
    // The flag is taken down before the flush starts. A request that comes in during the flush
    // raises it again and is served by the next tick instead of being lost.
    if (! dirty.exchange (false))
        return;

    const auto tick = flushTimestamp.exchange (-1.0);
    player.flushOverdubNotes (tick);
}

//==============================================================================
MidiPlayer::MidiPlayer (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id),
      ownedUndoManager (std::make_unique<juce::UndoManager> (undoUnitsPerTransaction, undoTransactionsKept))
{
    // Edits go to this manager until setExternalUndoManager puts another one in its place.
    undoManager = ownedUndoManager.get();

    parameterNames.add (MidiPlayerIds::CurrentPosition);
    parameterNames.add (MidiPlayerIds::CurrentSequence);
    parameterNames.add (MidiPlayerIds::CurrentTrack);
    parameterNames.add (MidiPlayerIds::LoopEnabled);
    parameterNames.add (MidiPlayerIds::LoopStart);
    parameterNames.add (MidiPlayerIds::LoopEnd);
    parameterNames.add (MidiPlayerIds::PlaybackSpeed);

    getDispatcher().setNumAttributes ((juce::uint16) numSpecialParameters);

    mc->addTempoListener (this);
}

MidiPlayer::~MidiPlayer()
{
    // Their ticks use the members, which go before the timers do.
    updater.detachFromUpdater();
    overdubUpdater.detachFromUpdater();

    getMainController()->removeTempoListener (this);

    // The registration exists only while the player is synced, as setSyncToMasterClock adds and
    // removes it together with the flag.
    if (syncToMasterClock)
        getMainController()->removeMusicalUpdateListener (this);

    updater.clearPending();
    // From here weak references to the player read null. An EditAction that outlives it in an
    // external undo manager then finds no player and returns false instead of touching freed
    // memory.
    masterReference.clear();
}

//==============================================================================
juce::Identifier MidiPlayer::getType() const    { return "MidiPlayer"; }
juce::String MidiPlayer::getName() const        { return "MIDI Player"; }
juce::String MidiPlayer::getDescription() const { return "A player for MIDI sequences."; }

// Sequence and track are reported counting from 1, so a current sequence index of -1 reads as 0,
// meaning none. Without a sequence the loop reads as the full range, 0 to 1.
float MidiPlayer::getAttribute (int index) const
{
    switch (index)
    {
        case CurrentPosition:   return (float) getPlaybackPosition();
        case CurrentSequence:   return (float) (currentSequenceIndex + 1);
        case CurrentTrack:      return (float) (currentTrackIndex + 1);
        case LoopEnabled:       return loopEnabled ? 1.0f : 0.0f;
        case LoopStart:
            if (auto s = getCurrentSequence())
                return (float) s->getTimeSignature().normalisedLoopStart;

            return 0.0f;
        case LoopEnd:
            if (auto s = getCurrentSequence())
                return (float) s->getTimeSignature().normalisedLoopEnd;

            return 1.0f;
        case PlaybackSpeed:     return (float) playbackSpeed;
        default:                return 0.0f;
    }
}

void MidiPlayer::applyAttribute (int index, float newValue)
{
    // While this thread reads a block it holds the sequence's read lock, and the loop cases below
    // ask for the write lock of that same sequence. Such writes are kept back until the block is
    // done.
    if (deferWhileReadingBlock (index, newValue))
        return;

    switch (index)
    {
        case CurrentPosition:
        {
            // With 3840 ticks and a loop from 0.25 to 0.75, a value of 0.5 stores 3840 * 0.25 =
            // 960 ticks; the update adds the loop start of 960 and gets 1920 / 3840 = 0.5 again.
            // The loop end itself folds back to the loop start, since 1920 ticks are exactly one
            // pass.
            if (auto s = getCurrentSequence())
            {
                const auto loop = s->getTimeSignature().getNormalisedLoopRange();
                const auto position = juce::jlimit (loop.getStart(), loop.getEnd(), (double) newValue);

                // The tick count runs from the loop start, so that the position lands on the
                // value also in a loop that starts later.
                positionInTicks = s->getLengthInQuarters() * ticksPerQuarter * (position - loop.getStart());
                updatePositionInCurrentSequence();
            }

            break;
        }

        case CurrentSequence:
        {
            // The old loop is read before the index changes, as each sequence brings its own loop
            // range and the comparison below needs both.
            const auto oldSequence = getCurrentSequence();
            const auto oldLoop = oldSequence != nullptr ? oldSequence->getTimeSignature().getNormalisedLoopRange()
                                                        : juce::Range<double> (0.0, 1.0);

            {
                SpinReadWriteLock::ScopedWriteLock sl (sequenceLock);
                // Value 0 selects no sequence and 2 selects index 1. Values past the end select
                // the last sequence: 5 with three sequences gives index 2.
                currentSequenceIndex = juce::jlimit (-1, sequences.size() - 1, (int) (newValue - 1.0f));
            }

            updatePositionInCurrentSequence();

            if (auto s = getCurrentSequence())
            {
                const auto newLoop = s->getTimeSignature().getNormalisedLoopRange();

                if (newLoop != oldLoop)
                {
                    // These are the values the new sequence already has. They are set again
                    // through setAttribute, with a sync notification, because the loop attributes
                    // have changed along with the sequence.
                    setAttribute (LoopEnd, (float) newLoop.getEnd(), dispatch::DispatchType::sync);
                    setAttribute (LoopStart, (float) newLoop.getStart(), dispatch::DispatchType::sync);
                }
            }

            sendSequenceUpdateMessage (dispatch::DispatchType::async);
            break;
        }

        case CurrentTrack:
        {
            // Counts from 1 like the sequence, but there is no "none" here: both 0 and 1 select
            // the first track.
            currentTrackIndex = juce::jmax (0, (int) (newValue - 1.0f));

            if (auto s = getCurrentSequence())
                s->setCurrentTrackIndex (currentTrackIndex);

            break;
        }

        case LoopEnabled:
            loopEnabled = newValue > 0.5f;
            break;

        case LoopStart:
        {
            if (auto s = getCurrentSequence())
            {
                // The write lock keeps block reading, which uses the loop under the read lock,
                // away from the change. Its scope has to end before
                // updatePositionInCurrentSequence, which takes the read lock of the same sequence.
                SpinReadWriteLock::ScopedWriteLock sl (s->getLock());
                s->getTimeSignaturePtr()->setLoopStart (juce::jlimit (0.0, 1.0, (double) newValue));
            }

            updatePositionInCurrentSequence();
            break;
        }

        case LoopEnd:
        {
            if (auto s = getCurrentSequence())
            {
                SpinReadWriteLock::ScopedWriteLock sl (s->getLock());
                s->getTimeSignaturePtr()->setLoopEnd (juce::jlimit (0.0, 1.0, (double) newValue));
            }

            updatePositionInCurrentSequence();
            break;
        }

        case PlaybackSpeed:
        {
            if ((double) newValue != playbackSpeed)
                playbackSpeed = juce::jlimit (minPlaybackSpeed, maxPlaybackSpeed, (double) newValue);

            break;
        }

        default:
            break;
    }
}

// Holds back an attribute set by the thread that is in the middle of a block read, and returns
// true when it did; other threads are never deferred. Each attribute takes one entry, so the table
// can't outgrow the number of attributes: LoopStart set to 0.2 and then to 0.4 leaves one entry
// with 0.4. The table needs no lock, since only the marked thread fills and empties it.
bool MidiPlayer::deferWhileReadingBlock (int index, float newValue) noexcept
{
    if (blockReaderThread.load() != juce::Thread::getCurrentThreadId()
         || ! juce::isPositiveAndBelow (index, (int) numSpecialParameters))
        return false;

    for (int i = 0; i < numDeferredAttributes; ++i)
    {
        if (deferredAttributes[(size_t) i].index == index)
        {
            deferredAttributes[(size_t) i].value = newValue;
            return true;
        }
    }

    deferredAttributes[(size_t) numDeferredAttributes++] = { index, newValue };
    return true;
}

MidiPlayer::ScopedBlockRead::ScopedBlockRead (MidiPlayer& p) noexcept
    : player (p)
{
    player.blockReaderThread.store (juce::Thread::getCurrentThreadId());
}

MidiPlayer::ScopedBlockRead::~ScopedBlockRead()
{
    // The marker has to go first. With it still set, applyAttribute would put each value back into
    // the table and the reset of the count below would drop them all.
    player.blockReaderThread.store (nullptr);

    // Applied after the block has moved on, so that a new position is where the next
    // block starts.
    for (int i = 0; i < player.numDeferredAttributes; ++i)
        player.applyAttribute (player.deferredAttributes[(size_t) i].index, player.deferredAttributes[(size_t) i].value);

    player.numDeferredAttributes = 0;
}

void MidiPlayer::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MidiProcessor::prepareToPlay (newSampleRate, newBlockSize);
    // The ticks per sample depend on the sample rate, so they are worked out again after the base
    // class has taken the new one.
    onTempoChange (getMainController()->getBpm());
}

//==============================================================================
double MidiPlayer::getSamplesPerQuarter() const noexcept
{
    return TempoSyncer::getTempoInSamples (getMainController()->getBpm(), getSampleRate(), TempoSyncer::quarterIndex);
}

double MidiPlayer::getPlaybackTempo (double bpm) noexcept
{
    // Zero, negative and non-number tempos count as 120.
    return bpm > 0.0 ? bpm : 120.0;
}

double MidiPlayer::convertSamplesToTicks (double samples, double bpm, double sampleRate) noexcept
{
    // At 120 BPM and 48000 Hz a quarter has 24000 samples, so 12000 samples give 12000 * 960 /
    // 24000 = 480 ticks. A quarter without a positive length gives 0 instead of a division by
    // zero.
    const auto samplesPerQuarter = TempoSyncer::getTempoInSamples (bpm, sampleRate, TempoSyncer::quarterIndex);
    return samplesPerQuarter > 0.0 ? samples * ticksPerQuarter / samplesPerQuarter : 0.0;
}

double MidiPlayer::convertTicksToSamples (double ticks, double bpm, double sampleRate) noexcept
{
    return TempoSyncer::getTempoInSamples (bpm, sampleRate, TempoSyncer::quarterIndex) * ticks / ticksPerQuarter;
}

// The length of one loop pass: a loop from 0.25 to 0.75 in a sequence of 3840 ticks has 1920.
double MidiPlayer::getLoopTicks (const OrvoMidiSequence& s, double lengthTicks) const noexcept
{
    // Called under the sequence's read lock.
    return s.getTimeSignaturePtr()->getNormalisedLoopRange().getLength() * lengthTicks;
}

void MidiPlayer::onTempoChange (double bpm)
{
    // Before the first prepare there is no sample rate to convert with.
    const auto samplesPerQuarter = TempoSyncer::getTempoInSamples (bpm, getSampleRate(), TempoSyncer::quarterIndex);
    // At 120 BPM and 48000 Hz this is 960 / 24000 = 0.04. While it is 0 the playhead stands still.
    ticksPerSample = samplesPerQuarter > 0.0 ? ticksPerQuarter / samplesPerQuarter : 0.0;
}

// Only the end of the transport matters here; the start comes with the first grid event in
// onGridChange, which knows the exact sample.
void MidiPlayer::onTransportChange (bool isPlaying, double)
{
    if (syncToMasterClock && ! isPlaying)
        stop (0);
}

void MidiPlayer::onResync (double ppqPosition)
{
    // The clock position is scaled by both speed factors, because the player covers that many more
    // ticks in the same time. With both at 1, a position of 2 quarters gives 1920 ticks, which the
    // update then folds into the loop.
    positionInTicks = getMainController()->getGlobalPlaybackRatio() * playbackSpeed * ppqPosition * ticksPerQuarter;
    updatePositionInCurrentSequence();
}

void MidiPlayer::onGridChange (int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback)
{
    // Later grid events are ignored: once started, the playhead is advanced by prepareEventBuffer
    // alone.
    if (! syncToMasterClock || ! firstGridEventInPlayback)
        return;

    if (playState == Stop)
    {
        if (recordOnNextPlaybackStart)
            record (timestamp);
        else
            play (timestamp);
    }

    // Playback can begin in the middle of the song, and then the player has to join at that place.
    // This follows the start above because play sets the tick count to 0. With half a quarter per
    // grid step, index 4 at speed 1 gives 0.5 * 4 * 960 = 1920 ticks.
    if (gridIndex != 0)
    {
        const auto quartersPerGrid = (double) TempoSyncer::getTempoFactor (getMainController()->getMasterClock().getClockGrid());
        positionInTicks = quartersPerGrid * gridIndex * ticksPerQuarter * playbackSpeed;
        updatePositionInCurrentSequence();
    }
}

//==============================================================================
void MidiPlayer::updatePositionInCurrentSequence()
{
    // Derives the normalised position from the running tick count. With 3840 ticks and a loop from
    // 0.25 to 0.75, a count of 5000 folds to 5000 - 2 * 1920 = 1160; the loop start of 960 is
    // added and 2120 / 3840 gives about 0.55. A stopped player, an empty sequence and a loop
    // without length all get position 0.
    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    SpinReadWriteLock::ScopedReadLock sl (s->getLock());

    const auto lengthTicks = s->getLengthUnlocked();
    double position = 0.0;

    if (playState != Stop && lengthTicks > 0.0)
    {
        const auto loopTicks = getLoopTicks (*s, lengthTicks);

        if (loopTicks > 0.0)
            position = (std::fmod (positionInTicks, loopTicks) + s->getTimeSignaturePtr()->normalisedLoopStart * lengthTicks) / lengthTicks;
    }

    currentPosition = position;
    s->setLastPlayedIndexFromTick (lengthTicks * currentPosition);
}

void MidiPlayer::prepareEventBuffer (OrvoEventBuffer& buffer, int numSamples)
{
    // A non-number would fail each comparison below, so it is turned into the stopped marker.
    if (std::isnan (currentPosition))
        currentPosition = -1.0;

    // Kept for processEvent, which runs after this method has already moved currentPosition on to
    // the next block.
    positionAtBlockStart = currentPosition.load();

    if (currentSequenceIndex < 0 || currentPosition == -1.0)
        return;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    const auto loop = s->getTimeSignature().getNormalisedLoopRange();

    // The last block ran past the loop end. Recording goes round even with the loop switched off,
    // and notes still held are to be closed one tick before the end: 4 quarters with the loop end
    // at 1.0 give 4 * 960 - 1 = 3839. Plain playback ends here unless it loops.
    if (currentPosition > loop.getEnd())
    {
        if (playState == Record)
        {
            if (numOverdubNotes.load() > 0)
                requestOverdubFlush (s->getLengthInQuarters() * loop.getEnd() * ticksPerQuarter - 1.0);
        }
        else if (! loopEnabled)
        {
            if (syncToMasterClock)
            {
                // Nothing more plays until the clock stops the player.
                recordOnNextPlaybackStart = false;
                return;
            }

            stop (0);
            return;
        }
    }

    // Reached when the position was worked out again while stopped, which leaves it at 0. The
    // marker -1.0 is put back so that the following blocks leave at the early check.
    if (playState == Stop)
    {
        s->resetPlayback();
        timeStampForNextCommand = 0;
        currentPosition = -1.0;
        return;
    }

    s->setCurrentTrackIndex (currentTrackIndex);

    // Folds an overrun back into the loop. It also moves a fresh start, which begins at position
    // 0, to a later loop start. It has to come before the read lock below, as it takes that lock
    // itself.
    if (currentPosition < loop.getStart() || currentPosition > loop.getEnd())
        updatePositionInCurrentSequence();

    // Stored again because the fold may have moved the playhead, and recorded notes are placed
    // relative to this value.
    positionAtBlockStart = currentPosition.load();

    auto* mc = getMainController();
    const auto speedRatio = mc->getGlobalPlaybackRatio() * playbackSpeed;
    // The first block after a start covers just the samples behind the command: at 0.04 ticks per
    // sample, a start at sample 128 of 512 covers 384 samples, that is 15.36 ticks.
    const auto ticks = speedRatio * ticksPerSample * (numSamples - timeStampForNextCommand);
    const auto samplesPerQuarter = getSamplesPerQuarter();

    // The events are used after the sequence hands them out: the read lock stays held until
    // the block is written, so an edit can't delete the track under them. Declared first, the
    // block-read marker ends after the lock and applies what came in during the read.
    const ScopedBlockRead blockRead (*this);
    SpinReadWriteLock::ScopedReadLock sl (s->getLock());

    const auto lengthTicks = s->getLengthUnlocked();

    // An empty sequence has nothing to play, and its length is a divisor below.
    if (lengthTicks == 0.0)
        return;

    const auto loopTicks = getLoopTicks (*s, lengthTicks);
    const auto start = std::fmod (currentPosition, 1.0) * lengthTicks;
    const auto delta = ticks / lengthTicks;
    const auto end = start + ticks;
    // With the loop on, the range may reach past the end, and events from the loop's beginning are
    // then placed by toTimestamp. With it off, the range is cut at the sequence length and never
    // ends before its start.
    const auto rangeEnd = loopEnabled ? juce::jmax (end, start) : juce::jmax (juce::jmin (end, lengthTicks), start);
    const juce::Range<double> range (start, rangeEnd);

    const auto toTimestamp = [&] (double tick)
    {
        // An event from the loop's beginning lies before the start tick, so one loop pass is
        // added. With a loop of 1920 ticks from 960 and a start at 2870, an event at 965 is -1905
        // + 1920 = 15 ticks away, which at 120 BPM, 48000 Hz and speed 1 is 375 samples. At double
        // speed the same distance takes 187.
        auto d = tick - start;

        if (d < 0.0)
            d += loopTicks;

        return timeStampForNextCommand + (int) (d / speedRatio * samplesPerQuarter / ticksPerQuarter);
    };

    auto& idHandler = mc->getEventIdHandler();
    const auto channel = currentTrackIndex + 1;

    std::array<const juce::MidiMessageSequence::MidiEventHolder*, numRememberedEvents> handedOut {};
    int numHandedOut = 0;

    // A loop shorter than the block can hand out the same events again and again: besides
    // the remembered ones, no block takes more events than a buffer holds.
    for (int numTaken = 0; numTaken < OrvoEventBuffer::bufferSize; ++numTaken)
    {
        auto* holder = s->getNextEventUnlocked (range);

        if (holder == nullptr)
            break;

        // Meeting an event for the second time means that the reading has gone round the whole
        // loop within this block.
        if (std::find (handedOut.begin(), handedOut.begin() + numHandedOut, holder) != handedOut.begin() + numHandedOut)
            break;

        if (numHandedOut < numRememberedEvents)
            handedOut[(size_t) numHandedOut++] = holder;

        const auto& m = holder->message;

        OrvoEvent e (m);
        e.setTimeStamp (toTimestamp (m.getTimeStamp()));
        e.setArtificial();
        e.setChannel (channel);

        if (e.isController())
        {
            if (e.getControllerNumber() == sustainControllerNumber)
            {
                // Remembered before the automation handler gets the event, so a pedal that it
                // consumes is tracked too. releaseHeldSustainPedals relies on these values when
                // the player stops.
                sustainValues[(size_t) (e.getChannel() % numSustainSlots)] = e.getControllerValue();
                anySustainPedalDown = std::any_of (sustainValues.begin(), sustainValues.end(), [] (juce::uint8 v) { return v != 0; });
            }

            // A controller that the automation handler consumes doesn't enter the buffer.
            if (automationHandlerConsumesControllerEvents)
                if (auto* automation = mc->getMacroManager().getMidiControlAutomationHandler())
                    if (automation->processControllerEvent (e))
                        continue;

            buffer.addEvent (e);
        }
        else if (e.isPitchBend())
        {
            buffer.addEvent (e);
        }
        else if (e.isNoteOn())
        {
            // A bypassed player stays silent but keeps its place: the event is read and the
            // playhead moves on, so switching the bypass off goes on in time. Controllers and
            // pitch bends still pass.
            if (isBypassed())
                continue;

            // The note-on has to be known to the id handler before the note-off asks the same
            // handler for its id below.
            idHandler.pushArtificialNoteOn (e);
            buffer.addEvent (e);

            // Each note-off is sent along with its note-on; note-offs met on their own match no
            // branch and are dropped. That way a note that has begun gets its end even if the
            // player stops or the track is replaced before that time.
            if (auto* offHolder = holder->noteOffObject)
            {
                OrvoEvent off (offHolder->message);
                off.setArtificial();
                off.setChannel (channel);
                off.setTimeStamp (toTimestamp (offHolder->message.getTimeStamp()));
                off.setEventId (idHandler.getEventIdForNoteOff (off));

                // In a block of 512 samples, a note-off at 511 goes out now, while one at 512 or
                // later is left to the chain that owns the player.
                if (off.getTimeStamp() < numSamples)
                    buffer.addEvent (off);
                else
                    addEventToOwnerChain (off);
            }
        }
    }

    // The start offset counts for one block only; the next one begins at its first sample.
    timeStampForNextCommand = 0;
    // Both forms of the playhead advance by the same distance. Neither is folded here, so the next
    // call can see that the loop end was passed.
    currentPosition += delta;
    positionInTicks += ticks;

    // Asks for the finished notes of each recorded block to be merged; the -1.0 says that held
    // notes stay open.
    if (playState == Record)
        requestOverdubFlush (-1.0);
}

//==============================================================================
void MidiPlayer::processEvent (OrvoEvent& e)
{
    if (isBypassed())
        return;

    if (e.isAllNotesOff())
    {
        // A synced player keeps running, as its stop belongs to the clock, and only gives up a
        // recording that was waiting for the next start.
        if (syncToMasterClock)
            recordOnNextPlaybackStart = false;
        else
            stop (e.getTimeStamp());
    }

    // What the player sends is marked artificial, so the sequence doesn't record its own playback
    // again.
    if (playState != Record || e.isArtificial() || e.isIgnored())
        return;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    const auto blockStartTick = s->getLengthInQuarters() * ticksPerQuarter * fractionalPart (positionAtBlockStart);
    const auto samplesPerQuarter = getSamplesPerQuarter();

    // The record processors work on this copy, so what they change or ignore affects the recording
    // but not the event that the chain goes on to play.
    auto copy = e;
    copy.setChannel (currentTrackIndex + 1);
    // From here the timestamp counts ticks in the sequence, not samples in the block. At position
    // 0.5 of 3840 ticks, sample 240 at 120 BPM and 48000 Hz becomes 1920 + 240 * 960 / 24000 =
    // 1929.6, stored as 1929.
    copy.setTimeStamp ((int) (blockStartTick + e.getTimeStamp() * ticksPerQuarter / samplesPerQuarter));

    if (copy.isNoteOn())
    {
        callRecordProcessors (copy);

        if (copy.isIgnored())
            return;

        SpinReadWriteLock::ScopedWriteLock sl (overdubLock);
        const auto numNotes = numOverdubNotes.load();

        // A note-on that is already in the table and still waiting for its note-off is not entered
        // again.
        for (int i = 0; i < numNotes; ++i)
            if (overdubNotes[(size_t) i].noteOn == copy && overdubNotes[(size_t) i].noteOff.isEmpty())
                return;

        overdubNotes[(size_t) numNotes] = { copy, {} };
        // The count stops at one below the table size, so the index written above stays inside the
        // table. A note arriving at that point lands in the spare last place, which isn't counted
        // and so never reaches the sequence.
        numOverdubNotes = juce::jmin (numNotes + 1, overdubTableSize - 1);
    }
    else if (copy.isNoteOff())
    {
        callRecordProcessors (copy);
        // A record processor can't drop a note-off: without it, the note recorded before would
        // stay open in the table.
        copy.ignoreEvent (false);

        SpinReadWriteLock::ScopedReadLock sl (overdubLock);
        const auto numNotes = numOverdubNotes.load();

        for (int i = 0; i < numNotes; ++i)
        {
            // Paired by event id and not by note number, so two overlapping notes of the same
            // pitch each get their own end.
            if (overdubNotes[(size_t) i].noteOn.getEventId() == copy.getEventId())
            {
                overdubNotes[(size_t) i].noteOff = copy;
                break;
            }
        }
    }
    else
    {
        callRecordProcessors (copy);

        if (copy.isIgnored())
            return;

        SpinReadWriteLock::ScopedReadLock sl (overdubLock);
        const auto numEvents = numOverdubEvents.load();
        overdubEvents[(size_t) numEvents] = copy;
        numOverdubEvents = juce::jmin (numEvents + 1, overdubTableSize - 1);
    }
}

namespace
{
    /** The players whose hook lists this thread walks, innermost first: nodes on the stack. */
    struct HookWalkNode
    {
        const MidiPlayer* player;
        const HookWalkNode* outer;
    };

    // The innermost walk of the current thread, or null outside a walk. Each thread has its own,
    // so reading it needs no lock.
    thread_local const HookWalkNode* hookWalksOfThisThread = nullptr;

    bool walksHooksOnThisThread (const MidiPlayer* player) noexcept
    {
        for (auto* n = hookWalksOfThisThread; n != nullptr; n = n->outer)
            if (n->player == player)
                return true;

        return false;
    }
}

// Holds the hook list's read lock while the hooks are called. A hook may start another walk of the
// same player, for example by stopping it from playbackChanged; the inner walk then sees the outer
// one in the thread's list and leaves the lock to it. Nodes live on the stack, so walks have to
// end in reverse order on the thread they began on.
class MidiPlayer::ScopedHookWalk
{
public:
    explicit ScopedHookWalk (const MidiPlayer& p) noexcept
        : node { &p, hookWalksOfThisThread },
          lock (walksHooksOnThisThread (&p) ? nullptr : &p.hookListLock)
    {
        // Without a successful enterRead there is nothing to give back, so the destructor must not
        // call exitRead.
        if (lock != nullptr && ! lock->enterRead())
            lock = nullptr;

        // Linked after the check in the initialiser list; the other way round, the walk would find
        // itself and never take the lock.
        hookWalksOfThisThread = &node;
    }

    ~ScopedHookWalk() noexcept
    {
        hookWalksOfThisThread = node.outer;

        if (lock != nullptr)
            lock->exitRead();
    }

private:
    HookWalkNode node;
    SpinReadWriteLock* lock;

    JUCE_DECLARE_NON_COPYABLE (ScopedHookWalk)
};

bool MidiPlayer::isWalkingHooksOnCurrentThread() const noexcept
{
    return walksHooksOnThisThread (this);
}

void MidiPlayer::callRecordProcessors (OrvoEvent& e)
{
    // The processors run in list order on the same event, so each sees the changes of those before
    // it. Entries whose object is gone are skipped.
    const ScopedHookWalk walk (*this);

    for (auto& p : eventRecordProcessors)
        if (auto* processor = p.get())
            processor->processRecordEvent (e);
}

// Only raises flags, so the audio thread can call it; the merge itself runs in the timer callback.
void MidiPlayer::requestOverdubFlush (double tick) noexcept
{
    overdubUpdater.requestFlush (tick);
}

void MidiPlayer::discardPendingOverdub() noexcept
{
    // The write lock keeps the audio thread out of both tables while they are emptied.
    SpinReadWriteLock::ScopedWriteLock sl (overdubLock);
    numOverdubNotes = 0;
    numOverdubEvents = 0;
}

juce::Array<OrvoEvent> MidiPlayer::getRecordedEvents()
{
    // Fixed arrays take the copies, so that nothing is allocated while the audio thread may be
    // waiting for the lock. The result lists finished notes in pairs and then the other events,
    // unsorted and with timestamps in ticks. Notes still held are left out, and the tables stay as
    // they are.
    std::array<OrvoEvent, overdubTableSize> otherEvents;
    std::array<NotePair, overdubTableSize> finishedNotes;
    int numOther = 0, numFinished = 0;

    {
        // The write lock: the audio thread completes note-offs under the read lock.
        SpinReadWriteLock::ScopedWriteLock sl (overdubLock);

        numOther = numOverdubEvents.load();
        std::copy (overdubEvents.begin(), overdubEvents.begin() + numOther, otherEvents.begin());

        const auto numNotes = numOverdubNotes.load();

        for (int i = 0; i < numNotes; ++i)
            if (! overdubNotes[(size_t) i].noteOff.isEmpty())
                finishedNotes[(size_t) numFinished++] = overdubNotes[(size_t) i];
    }

    juce::Array<OrvoEvent> list;
    list.ensureStorageAllocated (numFinished * 2 + numOther);

    for (int i = 0; i < numFinished; ++i)
    {
        list.add (finishedNotes[(size_t) i].noteOn);
        list.add (finishedNotes[(size_t) i].noteOff);
    }

    for (int i = 0; i < numOther; ++i)
        list.add (otherEvents[(size_t) i]);

    return list;
}

void MidiPlayer::flushOverdubNotes (double tick)
{
    // Merges what was recorded into the current sequence as one edit. A tick of -1.0 takes just
    // the notes that have ended; any other value is the loop end, where held notes are closed too.
    if ((numOverdubNotes.load() == 0 && numOverdubEvents.load() == 0))
        return;

    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    // Requested in ticks, the unit of the recorded events, so both can be joined without a
    // conversion.
    auto list = s->getEventList (44100.0, 120.0, OrvoMidiSequence::Ticks);

    // Copied out under the lock, appended to the list after it: the audio thread waits
    // only for the copy.
    std::array<OrvoEvent, overdubTableSize> otherEvents;
    std::array<NotePair, overdubTableSize> finishedNotes;
    int numOther = 0, numFinished = 0;

    {
        SpinReadWriteLock::ScopedWriteLock sl (overdubLock);

        numOther = numOverdubEvents.load();
        std::copy (overdubEvents.begin(), overdubEvents.begin() + numOther, otherEvents.begin());
        numOverdubEvents = 0;

        auto numNotes = numOverdubNotes.load();

        for (int i = 0; i < numNotes; ++i)
        {
            auto& pair = overdubNotes[(size_t) i];

            // The loop end was reached with the key still down. A note held long enough gets a
            // note-off at that tick, with the id and transpose amount of its note-on: started at
            // 1920 and closed at 3839, it lasts 1919 ticks. One that began too shortly before the
            // end is taken as the first note of the next pass: it moves to tick 0 and stays open
            // until its real note-off.
            if (pair.noteOff.isEmpty() && tick != -1.0)
            {
                if (tick - pair.noteOn.getTimeStamp() >= minimumHeldNoteTicks)
                {
                    OrvoEvent off (OrvoEvent::Type::NoteOff, pair.noteOn.getNoteNumber(), 0, pair.noteOn.getChannel());
                    off.setEventId (pair.noteOn.getEventId());
                    off.setTransposeAmount (pair.noteOn.getTransposeAmount());
                    off.setTimeStamp ((int) tick);
                    pair.noteOff = off;
                }
                else
                {
                    pair.noteOn.setTimeStamp (0);
                }
            }

            if (! pair.noteOff.isEmpty())
                finishedNotes[(size_t) numFinished++] = pair;
        }

        // Removes the finished pairs by moving the last one into the gap. The index stays where it
        // is, because the moved pair has to be checked as well: with A and C finished and B open,
        // A is replaced by C, C by B, and B alone remains.
        for (int i = 0; i < numNotes;)
        {
            if (overdubNotes[(size_t) i].noteOff.isEmpty())
            {
                ++i;
                continue;
            }

            overdubNotes[(size_t) i] = overdubNotes[(size_t) (numNotes - 1)];
            overdubNotes[(size_t) (numNotes - 1)] = {};
            --numNotes;
        }

        numOverdubNotes = numNotes;
    }

    for (int i = 0; i < numOther; ++i)
        list.add (otherEvents[(size_t) i]);

    for (int i = 0; i < numFinished; ++i)
    {
        list.add (finishedNotes[(size_t) i].noteOn);
        list.add (finishedNotes[(size_t) i].noteOff);
    }

    // With nothing but held notes there is no edit, and so no empty undo step.
    if (numOther > 0 || numFinished > 0)
        flushEdit (list, OrvoMidiSequence::Ticks, -1);
}

//==============================================================================
void MidiPlayer::sendPlaybackChange (int timestamp)
{
    // Read once, so that all listeners get the same state even if one of them changes it during
    // the walk. Callers therefore set playState before they call this.
    const auto state = playState.load();
    const ScopedHookWalk walk (*this);

    for (auto& l : playbackListeners)
        if (auto* listener = l.get())
            listener->playbackChanged (timestamp, state);
}

void MidiPlayer::releaseHeldSustainPedals (int timestamp)
{
    // Once the player has stopped, the pedal-up later in the sequence is no longer played, and
    // notes held by the pedal would go on sounding. Each pedal left down gets a release instead.
    if (! anySustainPedalDown)
        return;

    for (int slot = 0; slot < numSustainSlots; ++slot)
    {
        if (sustainValues[(size_t) slot] == 0)
            continue;

        // Slot 0 holds channel 16 (channel mod 16): the release goes to the pedal's channel.
        OrvoEvent release (OrvoEvent::Type::Controller, sustainControllerNumber, 0, slot == 0 ? numSustainSlots : slot);
        release.setTimeStamp (timestamp);
        release.setArtificial();
        addEventToOwnerChain (release);
        sustainValues[(size_t) slot] = 0;
    }

    anySustainPedalDown = false;
}

bool MidiPlayer::play (int timestamp)
{
    notifyOtherChange (transportChangeKind, dispatch::DispatchType::async);

    auto s = getCurrentSequence();

    if (s == nullptr)
        return false;

    if (playState == Record)
    {
        // Leaving a recording for playback changes the state only: the playhead runs on without a
        // jump.
        playState = Play;
        sendPlaybackChange (timestamp);
        return true;
    }

    // Any other call starts from the beginning, also when the player is already playing. A loop
    // that starts later is reached in the next block, which finds the position before the loop
    // start and folds it.
    currentPosition = 0.0;
    s->resetPlayback();
    playState = Play;
    timeStampForNextCommand = timestamp;
    sendPlaybackChange (timestamp);
    positionInTicks = 0.0;
    return true;
}

bool MidiPlayer::record (int timestamp)
{
    notifyOtherChange (transportChangeKind, dispatch::DispatchType::async);

    // The transport may run on the audio thread, where posting the start would allocate: the
    // timer is woken without a message there.
    if (! overdubUpdater.isTimerRunning())
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            overdubUpdater.start();
        else
            overdubUpdater.requestStart();
    }

    // Only a stopped player begins at the start; a recording that begins during playback carries
    // on from the current position.
    if (playState == Stop)
    {
        currentPosition = 0.0;
        positionInTicks = 0.0;

        if (auto s = getCurrentSequence())
            s->resetPlayback();
    }

    playState = Record;
    sendPlaybackChange (timestamp);
    timeStampForNextCommand = timestamp;
    // Has to follow the change of state, since a stopped player would get position 0 here instead
    // of its place in the loop.
    updatePositionInCurrentSequence();
    return false;
}

bool MidiPlayer::stop (int timestamp)
{
    notifyOtherChange (transportChangeKind, dispatch::DispatchType::async);

    // Off the message thread (an all-notes-off on the audio thread) a stop would post a message,
    // which allocates: the timer ticks on there, idle until the next recording.
    if (overdubUpdater.isTimerRunning() && juce::MessageManager::existsAndIsLockedByCurrentThread())
        overdubUpdater.stop();

    auto s = getCurrentSequence();

    if (s == nullptr)
        return false;

    // Comes after the check for a sequence: without one the call ends above, leaving state and
    // position unchanged.
    releaseHeldSustainPedals (timestamp);

    s->resetPlayback();
    playState = Stop;
    timeStampForNextCommand = timestamp;
    // The marker that makes prepareEventBuffer leave at once. Read from outside it appears as
    // position 0.
    currentPosition = -1.0;
    sendPlaybackChange (timestamp);
    return true;
}

bool MidiPlayer::scriptedPlay (int timestamp)
{
    // A synced player is started by the clock, not by scripts. The one thing a script may do is to
    // turn a running recording into playback.
    if (syncToMasterClock && playState != Record)
        return false;

    return play (timestamp);
}

bool MidiPlayer::scriptedStop (int timestamp)
{
    if (! syncToMasterClock)
        return stop (timestamp);

    // The clock decides when a synced player stops, so the script only withdraws a recording that
    // was waiting to start.
    recordOnNextPlaybackStart = false;
    return false;
}

bool MidiPlayer::scriptedRecord (int timestamp)
{
    if (! syncToMasterClock || playState != Stop)
        return record (timestamp);

    // Picked up by onGridChange, which records instead of playing when the clock starts next.
    recordOnNextPlaybackStart = true;
    return false;
}

void MidiPlayer::setSyncToMasterClock (bool shouldBeSynced)
{
    // The listener is added or removed on a real change only, so repeated calls don't register it
    // twice.
    if (syncToMasterClock != shouldBeSynced)
    {
        syncToMasterClock = shouldBeSynced;

        if (shouldBeSynced)
            getMainController()->addMusicalUpdateListener (this);
        else
            getMainController()->removeMusicalUpdateListener (this);
    }

    // Stops on each call, also when the setting stays the same.
    stop (0);
}

double MidiPlayer::getPlaybackPosition() const noexcept
{
    return fractionalPart (currentPosition);
}

//==============================================================================
void MidiPlayer::addSequence (OrvoMidiSequence::Ptr newSequence, bool select)
{
    {
        // The new sequence and its selection are made under one lock, so a reader never gets an
        // index that doesn't fit the list.
        SpinReadWriteLock::ScopedWriteLock sl (sequenceLock);
        sequences.add (newSequence);

        if (select)
            currentSequenceIndex = sequences.size() - 1;
    }

    // Callers that load from a file add its reference before they come here, so the lists already
    // match and nothing is padded for them.
    padFileReferences();

    if (select)
        notifyOtherChange (transportChangeKind, dispatch::DispatchType::async);

    sendSequenceUpdateMessage (dispatch::DispatchType::async);
    freeUnusedRemovedSequences();
}

void MidiPlayer::padFileReferences()
{
    // References pair with sequences by index: a sequence made without a file gets an empty
    // one, or the files of the sequences after it would be taken for the wrong sequences.
    while (forcedReferences.size() < getNumSequences())
        forcedReferences.add ({});
}

void MidiPlayer::clearSequences (bool notifyListeners)
{
    // The actions in the player's own history name sequences by number, and these numbers are
    // about to lose their meaning. An external manager may hold other steps as well and is left
    // alone.
    if (ownedUndoManager != nullptr && undoManager == ownedUndoManager.get())
        ownedUndoManager->clearUndoHistory();

    juce::ReferenceCountedArray<OrvoMidiSequence> removed;

    {
        SpinReadWriteLock::ScopedWriteLock sl (sequenceLock);
        removed.swapWith (sequences);
        currentSequenceIndex = -1;
    }

    {
        // The old sequences are parked here instead of being freed at once. Another thread may
        // still be using one, and this reference keeps that thread from dropping the last one and
        // deleting it there.
        const juce::SpinLock::ScopedLockType sl (removedSequencesLock);
        removedSequences.addArray (removed);
    }

    // These local references have to go first: freeUnusedRemovedSequences frees only what has a
    // reference count of 1, and with them the count would be at least 2.
    removed.clear();
    freeUnusedRemovedSequences();
    // References pair with sequences by index, so they are emptied together.
    forcedReferences.clear();

    if (notifyListeners)
    {
        SpinReadWriteLock::ScopedReadLock sl (sequenceListenerLock);

        for (auto& l : sequenceListeners)
            if (auto* listener = l.get())
                listener->sequencesCleared();
    }
}

void MidiPlayer::freeUnusedRemovedSequences()
{
    // A clear made on an audio thread (by a script) leaves them to the message thread.
    if (getMainController()->getKillStateHandler().getCurrentThread() == KillStateHandler::AudioThread)
        return;

    juce::ReferenceCountedArray<OrvoMidiSequence> unused;

    {
        const juce::SpinLock::ScopedLockType sl (removedSequencesLock);

        // With no other reference left, no thread can take a new one: it is out of the list.
        for (int i = removedSequences.size(); --i >= 0;)
            if (removedSequences.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                unused.add (removedSequences.removeAndReturn (i));
    }

    // Freed here, outside the lock.
}

OrvoMidiSequence::Ptr MidiPlayer::getCurrentSequence() const
{
    // The reference is taken under the lock and keeps the sequence alive for the caller after a
    // clear. An index of -1 or past the end gives null.
    SpinReadWriteLock::ScopedReadLock sl (sequenceLock);
    return sequences[currentSequenceIndex];
}

OrvoMidiSequence::Ptr MidiPlayer::getSequenceWithIndex (int index) const
{
    SpinReadWriteLock::ScopedReadLock sl (sequenceLock);
    return sequences[index];
}

int MidiPlayer::getNumSequences() const
{
    SpinReadWriteLock::ScopedReadLock sl (sequenceLock);
    return sequences.size();
}

//==============================================================================
// The audio thread walks both lists while recording and at transport changes; a hook that
// was removed is out of use once its removal returns, so that its owner may delete it.
void MidiPlayer::addPlaybackListener (PlaybackListener* l)
{
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    addWeakReferenceOnce (playbackListeners, l);
}

void MidiPlayer::removePlaybackListener (PlaybackListener* l)
{
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    removeWeakReferences (playbackListeners, l);
}

void MidiPlayer::addEventRecordProcessor (EventRecordProcessor* p)
{
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    addWeakReferenceOnce (eventRecordProcessors, p);
}

void MidiPlayer::removeEventRecordProcessor (EventRecordProcessor* p)
{
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    removeWeakReferences (eventRecordProcessors, p);
}

void MidiPlayer::replacePlaybackListener (PlaybackListener* oldListener, PlaybackListener* newListener)
{
    // One lock covers both halves of the exchange, so a walk meets either the old hook or the new
    // one, not a moment without both.
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    replaceWeakReference (playbackListeners, oldListener, newListener);
}

void MidiPlayer::replaceEventRecordProcessor (EventRecordProcessor* oldProcessor, EventRecordProcessor* newProcessor)
{
    SpinReadWriteLock::ScopedWriteLock sl (hookListLock);
    replaceWeakReference (eventRecordProcessors, oldProcessor, newProcessor);
}

void MidiPlayer::addSequenceListener (SequenceListener* l)
{
    SpinReadWriteLock::ScopedWriteLock sl (sequenceListenerLock);
    addWeakReferenceOnce (sequenceListeners, l);
}

void MidiPlayer::removeSequenceListener (SequenceListener* l)
{
    SpinReadWriteLock::ScopedWriteLock sl (sequenceListenerLock);
    removeWeakReferences (sequenceListeners, l);
}

void MidiPlayer::sendSequenceUpdateMessage (dispatch::DispatchType notificationType)
{
    updater.handleSequenceChange (getCurrentSequence(), notificationType);
}

//==============================================================================
juce::ValueTree MidiPlayer::exportState() const
{
    auto v = MidiProcessor::exportState();

    // Stored through getAttribute and so counting from 1, with 0 for no sequence, which is the
    // form that applyAttribute expects on restore.
    v.setProperty (MidiPlayerIds::CurrentSequence, getAttribute (CurrentSequence), nullptr);
    v.setProperty (MidiPlayerIds::CurrentTrack, getAttribute (CurrentTrack), nullptr);
    v.setProperty (MidiPlayerIds::LoopEnabled, getAttribute (LoopEnabled), nullptr);
    v.setProperty (MidiPlayerIds::PlaybackSpeed, getAttribute (PlaybackSpeed), nullptr);

    juce::ValueTree files (MidiPlayerIds::MidiFiles);

    {
        SpinReadWriteLock::ScopedReadLock sl (sequenceLock);

        for (int i = 0; i < sequences.size(); ++i)
        {
            auto child = sequences.getUnchecked (i)->exportState();
            // The file name is found by the index that the sequence has. A sequence made without a
            // file was given an empty reference to keep this pairing.
            child.setProperty (MidiPlayerIds::FileName, forcedReferences[i].getReferenceString(), nullptr);
            files.addChild (child, -1, nullptr);
        }
    }

    v.addChild (files, -1, nullptr);
    return v;
}

void MidiPlayer::restoreState (const juce::ValueTree& tree)
{
    MidiProcessor::restoreState (tree);

    // The old sequences go first, or the restored ones would be added behind them. Listeners
    // aren't told here; selecting the sequence below sends them one update for the whole change.
    clearSequences (false);

    for (const auto& child : tree.getChildWithName (MidiPlayerIds::MidiFiles))
    {
        OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
        s->restoreState (child);
        // Added before the sequence. In the other order addSequence would pad an empty reference,
        // and this one would end up one place too far back.
        forcedReferences.add (PooledFileReference (getMainController(), child.getProperty (MidiPlayerIds::FileName).toString(),
                                                   FileHandlerBase::MidiFiles));
        addSequence (s, false);
    }

    // The sequences have to be in place by now, because the index is limited to the length of the
    // list. The track comes after it, since it is passed on to the sequence selected here.
    applyAttribute (CurrentSequence, tree.getProperty (MidiPlayerIds::CurrentSequence, 0.0f));
    applyAttribute (CurrentTrack, tree.getProperty (MidiPlayerIds::CurrentTrack, 0.0f));
    applyAttribute (LoopEnabled, tree.getProperty (MidiPlayerIds::LoopEnabled, 0.0f));
    applyAttribute (PlaybackSpeed, tree.getProperty (MidiPlayerIds::PlaybackSpeed, 1.0f));
}

//==============================================================================
MidiFilePool& MidiPlayer::getMainMidiFilePool()
{
    return getMainController()->getSampleManager().getFileHandler().getPoolCollection().getMidiFilePool();
}

void MidiPlayer::loadMidiFile (const PooledFileReference& reference)
{
    auto* pool = &getMainMidiFilePool();

    // A reference that belongs to an expansion is loaded from that expansion's pool, the others
    // from the main one.
    if (auto* e = getMainController()->getExpansionHandler().getExpansionForWildcardReference (reference.getReferenceString()))
        pool = &e->getPoolCollection().getMidiFilePool();

    auto entry = pool->loadFromReference (reference, MidiFilePool::LoadAndCacheWeak);

    // A failed load leaves the sequences, their references and the selection as they were.
    if (! entry.isValid())
        return;

    // Brings the references up to the number of sequences, so that the one added next gets the
    // index that the new sequence will have.
    padFileReferences();
    forcedReferences.add (reference);

    OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
    s->loadFrom (*entry.getData());
    addSequence (s, true);
}

bool MidiPlayer::writeMidiFileSafely (const juce::MidiFile& file, const juce::File& target)
{
    // The old file stays in place until the new one is completely written.
    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    return AtomicFileWriter::write (target, [&file] (juce::OutputStream& out)
    {
        // Type 1 stores the tracks side by side as parts that play together.
        return file.writeTo (out, 1);
    }).wasOk();
}

bool MidiPlayer::saveAsMidiFile (const juce::String& fileName, int trackIndex)
{
    // Writes the current track into the given place of a MIDI file and keeps the file's other
    // tracks. With two tracks in the file, place 1 replaces the second, while place 4 adds fillers
    // at 2 and 3 and makes five tracks.
    auto s = getCurrentSequence();

    if (s == nullptr || trackIndex < 0)
        return false;

    juce::MidiMessageSequence track;
    OrvoMidiSequence::TimeSignature signature;
    double lengthTicks = 0.0;

    {
        // Everything needed is copied under the read lock, so the sequence isn't locked while
        // files are read and written.
        SpinReadWriteLock::ScopedReadLock sl (s->getLock());
        const auto* current = s->getReadPointer (currentTrackIndex);

        if (current == nullptr)
            return false;

        track = *current;
        signature = *s->getTimeSignaturePtr();
        lengthTicks = s->getLengthUnlocked();
    }

    auto timeSignature = juce::MidiMessage::timeSignatureMetaEvent (juce::roundToInt (signature.nominator),
                                                                     juce::roundToInt (signature.denominator));
    timeSignature.setTimeStamp (0.0);

    // An end-of-track must come last, or other programs drop the events after it.
    auto endOfTrack = juce::MidiMessage::endOfTrack();
    endOfTrack.setTimeStamp (juce::jmax (lengthTicks, track.getEndTime()));

    track.addEvent (timeSignature);
    track.addEvent (endOfTrack);
    track.sort();
    track.updateMatchedPairs();

    const PooledFileReference reference (getMainController(), fileName, FileHandlerBase::MidiFiles);
    auto* pool = &getMainMidiFilePool();

    if (reference.getMode() == PooledFileReference::ExpansionPath)
        if (auto* e = getMainController()->getExpansionHandler().getExpansionForWildcardReference (reference.getReferenceString()))
            pool = &e->getPoolCollection().getMidiFilePool();

    const auto target = reference.getFile();

    if (target == juce::File())
        return false;

    juce::MidiFile newFile;
    newFile.setTicksPerQuarterNote (OrvoMidiSequence::ticksPerQuarter);
    bool ok = false;

    if (target.existsAsFile())
    {
        // The tracks to keep are read from the file itself. If that fails, the method returns
        // before anything is written, and the existing file stays as it is.
        auto entry = pool->loadFromReference (reference, MidiFilePool::ForceReloadStrong);

        if (! entry.isValid())
            return false;

        const auto& existing = *entry.getData();

        // Every track of the new file is at 960 ticks per quarter, like its header: the
        // existing tracks are scaled from their file's resolution.
        const auto existingFormat = (int) existing.getTimeFormat();
        // A file with 480 ticks per quarter gives a factor of 2, so its tick 240 becomes 480. A
        // format that isn't positive counts frames instead of quarters, and its times are kept
        // unchanged.
        const auto scale = existingFormat > 0 ? (double) OrvoMidiSequence::ticksPerQuarter / existingFormat : 1.0;

        const auto scaled = [scale] (const juce::MidiMessageSequence& t)
        {
            juce::MidiMessageSequence copy (t);

            for (auto* e : copy)
                e->message.setTimeStamp (e->message.getTimeStamp() * scale);

            return copy;
        };

        const auto numExisting = existing.getNumTracks();

        if (trackIndex < numExisting)
        {
            for (int i = 0; i < numExisting; ++i)
                newFile.addTrack (i == trackIndex ? track : scaled (*existing.getTrack (i)));
        }
        else
        {
            for (int i = 0; i < numExisting; ++i)
                newFile.addTrack (scaled (*existing.getTrack (i)));

            for (int i = numExisting; i < trackIndex; ++i)
            {
                juce::MidiMessageSequence filler;
                // 8192 is the centre of the pitch wheel, so the filler has an event without
                // altering the sound.
                filler.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0.0);
                filler.addEvent (timeSignature);
                filler.addEvent (endOfTrack);
                newFile.addTrack (filler);
            }

            newFile.addTrack (track);
        }

        ok = writeMidiFileSafely (newFile, target);
        // The kept tracks were copied into the new file, so the pool can drop its data here;
        // nothing below may go back to the existing file's tracks.
        pool->clearData();
        pool->loadAllFilesFromProjectFolder();
    }
    else
    {
        // Filler tracks carry the sequence's own tempo.
        auto tempo = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / TempoSyncer::sanitiseBpm (signature.bpm)));
        tempo.setTimeStamp (0.0);

        for (int i = 0; i < trackIndex; ++i)
        {
            juce::MidiMessageSequence filler;
            filler.addEvent (tempo);
            newFile.addTrack (filler);
        }

        newFile.addTrack (track);
        ok = writeMidiFileSafely (newFile, target);
    }

    // Loads the file as it now is on disk, so that the pool doesn't go on with older content. The
    // result still tells only whether the write succeeded.
    pool->loadFromReference (reference, MidiFilePool::ForceReloadStrong);
    return ok;
}

void MidiPlayer::resetCurrentSequence()
{
    auto s = getCurrentSequence();

    if (s == nullptr)
        return;

    const auto reference = forcedReferences[currentSequenceIndex];
    auto entry = getMainMidiFilePool().loadFromReference (reference, MidiFilePool::LoadAndCacheWeak);

    if (! entry.isValid())
        return;

    OrvoMidiSequence::Ptr fromFile (new OrvoMidiSequence());
    fromFile->loadFrom (*entry.getData());

    // The events of the file are asked for in the format the current sequence uses, because the
    // edit below reads them in that format. Going through flushEdit makes the reset an edit like
    // the others, which can be undone.
    const auto list = fromFile->getEventList (getSampleRate(), getMainController()->getBpm(),
                                              (OrvoMidiSequence::TimestampFormat) s->getTimestampFormat());
    flushEdit (list, OrvoMidiSequence::SequenceDefault, -1);
}

//==============================================================================
void MidiPlayer::flushEdit (const juce::Array<OrvoEvent>& newEvents, OrvoMidiSequence::TimestampFormat format, int sequenceIndex)
{
    auto action = std::make_unique<EditAction> (this, newEvents, getSampleRate(), getMainController()->getBpm(),
                                                format, sequenceIndex);

    if (undoManager != nullptr)
    {
        // Each edit becomes an undo step of its own in the player's manager. With an external
        // manager, its owner decides where a step begins.
        if (ownedUndoManager != nullptr)
            undoManager->beginNewTransaction();

        // The undo manager takes over the action, hence the release. Without a manager the action
        // runs once and is deleted with the method, so the edit can't be undone.
        undoManager->perform (action.release());
    }
    else
    {
        action->perform();
    }
}

void MidiPlayer::setExternalUndoManager (juce::UndoManager* externalUndoManager)
{
    // The player's own history ends here. With a null external manager, later edits are written
    // directly and can't be undone.
    ownedUndoManager.reset();
    undoManager = externalUndoManager;
}

//==============================================================================
MidiPlayer::EditAction::EditAction (juce::WeakReference<MidiPlayer> p, const juce::Array<OrvoEvent>& newContent,
                                    double rate, double tempo, OrvoMidiSequence::TimestampFormat format, int index)
    : player (p),
      newEvents (newContent),
      sampleRate (rate),
      bpm (tempo),
      sequenceIndex (index),
      timestampFormat ((int) format)
{
    // The current sequence is pinned by its number, counting from 1, so a later undo writes to the
    // sequence that was edited even if another one is selected by then. With the second sequence
    // selected, -1 becomes 2, and findTarget turns that into index 1.
    if (auto* pl = player.get())
        if (sequenceIndex == -1)
            sequenceIndex = (int) pl->getAttribute (CurrentSequence);

    if (auto target = findTarget())
    {
        // The state for undo is taken before the edit, in the same format, rate and tempo that the
        // write uses, so both directions convert with the same numbers.
        oldEvents = target->getEventList (sampleRate, bpm, format);
        oldSignature = target->getTimeSignature();
    }
}

OrvoMidiSequence::Ptr MidiPlayer::EditAction::findTarget() const
{
    if (auto* pl = player.get())
    {
        if (sequenceIndex == -1)
            return pl->getCurrentSequence();

        return pl->getSequenceWithIndex (sequenceIndex - 1);
    }

    return nullptr;
}

bool MidiPlayer::EditAction::perform()  { return writeList (newEvents); }
bool MidiPlayer::EditAction::undo()     { return writeList (oldEvents); }

bool MidiPlayer::EditAction::writeList (const juce::Array<OrvoEvent>& list)
{
    // The player can be gone by the time of an undo; the action then reports failure without doing
    // anything.
    auto* pl = player.get();

    if (pl == nullptr)
        return false;

    auto target = findTarget();

    if (target == nullptr)
        return false;

    writeArrayToSequence (target, list, bpm, sampleRate, timestampFormat);
    // Written after the new track, on perform and undo alike: the events change, but the length
    // stays the one from before the edit.
    target->setLengthFromTimeSignature (oldSignature);

    // Only the selected sequence affects the playhead and the listeners; an edit to another one
    // changes nothing they follow.
    if ((int) pl->getAttribute (CurrentSequence) == sequenceIndex)
    {
        pl->updatePositionInCurrentSequence();
        pl->sendSequenceUpdateMessage (dispatch::DispatchType::async);
    }

    return true;
}

// Takes the list by value because channels and transpose amounts are changed on the way. The
// action's own lists stay as they were for the next undo or redo.
void MidiPlayer::EditAction::writeArrayToSequence (OrvoMidiSequence::Ptr target, juce::Array<OrvoEvent> list,
                                                   double bpm, double sampleRate, int format)
{
    if (target == nullptr)
        return;

    const auto effectiveFormat = format == OrvoMidiSequence::SequenceDefault ? target->getTimestampFormat() : format;
    const auto samplesPerQuarter = TempoSyncer::getTempoInSamples (bpm, sampleRate, TempoSyncer::quarterIndex);
    const auto length = target->getLength();

    auto track = std::make_unique<juce::MidiMessageSequence>();

    for (int i = 0; i < list.size(); ++i)
    {
        auto& e = list.getReference (i);

        if (e.isEmpty())
            continue;

        double t = e.getTimeStamp();

        // With 24000 samples per quarter, sample 12000 becomes 12000 / 24000 * 960 = 480 ticks.
        // Timestamps in ticks are taken as they are.
        if (effectiveFormat == OrvoMidiSequence::Samples)
            t = t / samplesPerQuarter * ticksPerQuarter;

        // Events behind the end are pulled back to it: 4000 in a sequence of 3840 ticks becomes
        // 3840. A length of 0 sets no limit, so that an empty sequence can take its first events.
        if (length != 0.0)
            t = juce::jmin (t, length);

        // MIDI channels run from 1 to 16, so an event without one goes to the first.
        if (e.getChannel() == 0)
            e.setChannel (1);

        // The note-off must name the same sounding note as its transposed note-on.
        if (e.isNoteOn() && e.getTransposeAmount() != 0)
        {
            // The note-off has to stand later in the list than its note-on, as in the pairs that
            // flushOverdubNotes adds: entries are converted one by one, and the amount is set
            // before the loop gets there.
            for (auto& other : list)
            {
                if (other.isNoteOff() && other.getEventId() == e.getEventId())
                {
                    other.setTransposeAmount (e.getTransposeAmount());
                    break;
                }
            }
        }

        auto m = e.toMidiMessage();
        m.setTimeStamp (t);
        track->addEvent (m);
    }

    // The pairs are matched after sorting, as matching looks for the note-off behind each note-on.
    // prepareEventBuffer takes the note-offs from these links, and without them no played note
    // would get its end.
    track->sort();
    track->updateMatchedPairs();
    // The track is finished before it is handed over, and the sequence takes ownership of it.
    target->swapCurrentSequence (track.release());
}

} // namespace orvo
