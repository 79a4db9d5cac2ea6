#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"

#include <array>
#include <atomic>

namespace orvo
{

/** Keys of the MIDI player's attributes and saved state. */
namespace MidiPlayerIds
{
    static const juce::Identifier CurrentPosition ("CurrentPosition");
    static const juce::Identifier CurrentSequence ("CurrentSequence");
    static const juce::Identifier CurrentTrack ("CurrentTrack");
    static const juce::Identifier LoopEnabled ("LoopEnabled");
    static const juce::Identifier LoopStart ("LoopStart");
    static const juce::Identifier LoopEnd ("LoopEnd");
    static const juce::Identifier PlaybackSpeed ("PlaybackSpeed");
    static const juce::Identifier MidiFiles ("MidiFiles");
    static const juce::Identifier FileName ("FileName");
}

//==============================================================================
/** The MIDI processor that plays MIDI sequences inside a sound generator's MIDI chain.

    It keeps a list of sequences, one of them current, and plays the current track of the
    current sequence in its loop range at a playback speed, block by block on the audio
    thread. It records played notes over the running sequence (overdub), and every change of
    a sequence's content goes through an undoable edit. Scripts, the views and, when it is
    synchronised, the master clock's grid drive its transport; it follows the controller's
    tempo as a tempo listener and saves its sequences inside its module state.
*/
class MidiPlayer  : public MidiProcessor,
                    public TempoListener
{
public:
    /** The transport states. */
    enum PlayState
    {
        Stop = 0,
        Play,
        Record
    };

    /** The attribute indexes. */
    enum SpecialParameters
    {
        CurrentPosition = 0,
        CurrentSequence,
        CurrentTrack,
        LoopEnabled,
        LoopStart,
        LoopEnd,
        PlaybackSpeed,
        numSpecialParameters
    };

    /** The "other" change kind that every transport command and selection publishes. */
    static constexpr int transportChangeKind = 4;

    static constexpr double minPlaybackSpeed = 0.01;
    static constexpr double maxPlaybackSpeed = 16.0;

    /** The overdub tables: note pairs and other events; one slot of each is never counted. */
    static constexpr int overdubTableSize = 256;

    /** A held note younger than this (in ticks) at a loop-end flush moves to the start. */
    static constexpr double minimumHeldNoteTicks = 192.0;

    /** How many handed-out events one block remembers to notice a repeat. */
    static constexpr int numRememberedEvents = 16;

    static constexpr int undoUnitsPerTransaction = 30000;
    static constexpr int undoTransactionsKept = 30;

    //==============================================================================
    /** Told of every transport change, at once on the thread that made it. */
    class PlaybackListener
    {
    public:
        virtual ~PlaybackListener()    { masterReference.clear(); }
        virtual void playbackChanged (int timestamp, int playState) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PlaybackListener)
    };

    /** Told on the message thread when the current sequence changed or the list was cleared. */
    class SequenceListener
    {
    public:
        virtual ~SequenceListener()    { masterReference.clear(); }
        virtual void newSequenceLoaded (OrvoMidiSequence::Ptr newSequence) = 0;
        virtual void sequencesCleared() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SequenceListener)
    };

    /** May change or ignore each played event before recording stores it. Audio thread. */
    class EventRecordProcessor
    {
    public:
        virtual ~EventRecordProcessor()    { masterReference.clear(); }
        virtual void processRecordEvent (OrvoEvent& e) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EventRecordProcessor)
    };

    //==============================================================================
    /** One undoable change of a sequence's content: the new event list and the old one. */
    class EditAction  : public juce::UndoableAction
    {
    public:
        /** A sequence index of -1 means the current sequence (1-based otherwise). */
        EditAction (juce::WeakReference<MidiPlayer> player, const juce::Array<OrvoEvent>& newContent,
                    double sampleRate, double bpm, OrvoMidiSequence::TimestampFormat format, int sequenceIndex);

        bool perform() override;
        bool undo() override;

        /** Converts the list into a sorted, matched track that replaces the target's current one. */
        static void writeArrayToSequence (OrvoMidiSequence::Ptr target, juce::Array<OrvoEvent> list,
                                          double bpm, double sampleRate, int format);

    private:
        OrvoMidiSequence::Ptr findTarget() const;
        bool writeList (const juce::Array<OrvoEvent>& list);

        OrvoMidiSequence::TimeSignature oldSignature;
        juce::WeakReference<MidiPlayer> player;
        juce::Array<OrvoEvent> newEvents;
        juce::Array<OrvoEvent> oldEvents;
        double sampleRate, bpm;
        int sequenceIndex;
        int timestampFormat;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditAction)
    };

    //==============================================================================
    /** Delivers sequence changes to the sequence listeners on the message thread. */
    class Updater  : public PooledUIUpdater::SimpleTimer
    {
    public:
        explicit Updater (MidiPlayer& owner);
        ~Updater() override;

        /** Async: keeps the sequence for the next tick. Otherwise delivers at once, unless
            the listener lock is busy on another thread (false: nothing was delivered).
        */
        bool handleSequenceChange (OrvoMidiSequence::Ptr sequence, dispatch::DispatchType notificationType);

        void timerCallback() override;

        /** Drops the sequence that waits for delivery. */
        void clearPending();

    private:
        MidiPlayer& player;
        juce::SpinLock pendingLock;
        std::atomic<bool> dirty { false };
        OrvoMidiSequence::Ptr pendingSequence;

        JUCE_DECLARE_NON_COPYABLE (Updater)
    };

    /** Merges the recorded events into the current sequence on the message thread. */
    class OverdubUpdater  : public PooledUIUpdater::SimpleTimer
    {
    public:
        explicit OverdubUpdater (MidiPlayer& owner);

        void timerCallback() override;

        /** Asks for a flush; a tick other than -1 is the time at which held notes end. */
        void requestFlush (double tick) noexcept;

    private:
        MidiPlayer& player;
        std::atomic<double> flushTimestamp { -1.0 };
        std::atomic<bool> dirty { false };

        JUCE_DECLARE_NON_COPYABLE (OverdubUpdater)
    };

    //==============================================================================
    MidiPlayer (MainController* mc, const juce::String& id);
    ~MidiPlayer() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override      { return nullptr; }
    juce::Identifier getType() const override;
    juce::String getName() const override;
    juce::String getDescription() const override;

    float getAttribute (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** Stores the specs, then takes the controller's tempo. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    bool handlesWholeBuffer() const override                              { return true; }

    /** Plays the events of the block's tick range into the buffer. Audio thread: no
        allocation; the sequence is read under its read lock. Attribute changes that reach
        the player on this thread while it reads (a learned controller of one of its events)
        are applied right after the read, since some of them write under the same lock.
    */
    void prepareEventBuffer (OrvoEventBuffer& buffer, int numSamples) override;

    /** Stops at an all-notes-off and, while recording, stores the played event. Audio thread. */
    void processEvent (OrvoEvent& e) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& tree) override;

    //==============================================================================
    void onTempoChange (double bpm) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;
    void onGridChange (int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback) override;

    //==============================================================================
    /** Appends the sequence; with select it becomes the current one. */
    void addSequence (OrvoMidiSequence::Ptr newSequence, bool select = true);

    /** Removes every sequence (and the owned undo history). A sequence that a reader still
        holds is freed later, off the audio thread, once nothing refers to it.
    */
    void clearSequences (bool notifyListeners = true);

    /** Loads a MIDI file from the pool of the reference (an expansion's or the project's)
        and adds it as the current sequence; nothing when it can't be loaded.
    */
    void loadMidiFile (const PooledFileReference& reference);

    /** Writes the current track into a MIDI file of the MIDI files folder at the track
        index: into a new file, over the track at the index of an existing file, or appended
        to it. False when there is nothing to write or the file could not be written.
    */
    bool saveAsMidiFile (const juce::String& fileName, int trackIndex);

    OrvoMidiSequence::Ptr getCurrentSequence() const;

    /** Calls the function with the current sequence, or null, while the list is read-locked,
        and answers its result. It takes no reference: a thread that clears the list meanwhile
        waits for it, so the caller never drops the last reference and never frees a sequence.
        Audio-thread safe; the function must not change the list.
    */
    template <typename Function>
    auto readCurrentSequence (Function&& function) const
    {
        SpinReadWriteLock::ScopedReadLock sl (sequenceLock);
        return function (static_cast<const OrvoMidiSequence*> (sequences.getObjectPointer (currentSequenceIndex)));
    }

    /** The sequence at the (0-based) index, or null. */
    OrvoMidiSequence::Ptr getSequenceWithIndex (int index) const;

    int getNumSequences() const;
    int getPlayState() const noexcept                                   { return playState.load(); }

    /** The normalised position in the current sequence (0 when stopped). */
    double getPlaybackPosition() const noexcept;

    //==============================================================================
    /** True when there is a current sequence. */
    bool play (int timestamp);
    bool stop (int timestamp);

    /** Starts recording (with or without a sequence); always false. */
    bool record (int timestamp);

    /** The transport of scripts: while synchronised to the master clock, play waits for the
        clock, stop only cancels a waiting record request and record when stopped only arms it.
    */
    bool scriptedPlay (int timestamp);
    bool scriptedStop (int timestamp);
    bool scriptedRecord (int timestamp);

    void setSyncToMasterClock (bool shouldBeSynced);
    bool isSyncedToMasterClock() const noexcept                         { return syncToMasterClock.load(); }

    /** With true, controllers that the MIDI controller automation uses don't reach the synth. */
    void setAutomationHandlerConsumesControllerEvents (bool shouldConsume) noexcept    { automationHandlerConsumesControllerEvents = shouldConsume; }

    //==============================================================================
    void addPlaybackListener (PlaybackListener* l);
    void removePlaybackListener (PlaybackListener* l);
    void addEventRecordProcessor (EventRecordProcessor* p);
    void removeEventRecordProcessor (EventRecordProcessor* p);

    /** Puts the new hook in the old one's place in one step (at the end when the old one is
        not there; a null new one only removes the old one): no event or transport change
        falls between the two and reaches neither. Once it returns, the old one is out of use.
    */
    void replacePlaybackListener (PlaybackListener* oldListener, PlaybackListener* newListener);
    void replaceEventRecordProcessor (EventRecordProcessor* oldProcessor, EventRecordProcessor* newProcessor);

    /** True while the calling thread is inside a call of this player's playback listeners or
        record processors: adding or removing one there would wait for that very walk.
    */
    bool isWalkingHooksOnCurrentThread() const noexcept;

    void addSequenceListener (SequenceListener* l);
    void removeSequenceListener (SequenceListener* l);

    /** Tells the sequence listeners about the current sequence (async: at the next tick). */
    void sendSequenceUpdateMessage (dispatch::DispatchType notificationType);

    //==============================================================================
    /** Applies a new event list to a sequence (1-based index, -1: the current one) as an
        undoable edit.
    */
    void flushEdit (const juce::Array<OrvoEvent>& newEvents,
                    OrvoMidiSequence::TimestampFormat format = OrvoMidiSequence::SequenceDefault,
                    int sequenceIndex = -1);

    /** Replaces the current sequence's content with that of its file, as an undoable edit. */
    void resetCurrentSequence();

    /** Drops the owned undo manager for good and uses the given one (null: no undo). */
    void setExternalUndoManager (juce::UndoManager* externalUndoManager);
    juce::UndoManager* getUndoManager() const noexcept                  { return undoManager; }

    //==============================================================================
    /** Asks the overdub updater to merge; a tick other than -1 closes held notes there. */
    void requestOverdubFlush (double tick) noexcept;

    /** Merges the recorded events into the current sequence. Message thread. */
    void flushOverdubNotes (double tick);

    /** Drops the recorded events and the held notes that wait for a merge, so that a cleared
        loop does not get them back at the next flush.
    */
    void discardPendingOverdub() noexcept;

    /** The recorded notes that have ended and the other recorded events, not merged yet, with
        their timestamps in ticks: each note-on followed by its note-off, then the others.
        Message thread; the audio thread waits at most for the copy.
    */
    juce::Array<OrvoEvent> getRecordedEvents();

    int getNumPendingOverdubNotes() const noexcept                      { return numOverdubNotes.load(); }
    int getNumPendingOverdubEvents() const noexcept                     { return numOverdubEvents.load(); }

    /** Maps the tick count into the loop and moves the sequence's cursor there. */
    void updatePositionInCurrentSequence();

    double getTicksPerSample() const noexcept                           { return ticksPerSample; }

    //==============================================================================
    /** The tempo the player plays at: the given one when it is above 0, else 120 BPM. */
    static double getPlaybackTempo (double bpm) noexcept;

    /** Samples as ticks (960 to a quarter note) at the tempo and sample rate; 0 when a quarter
        note has no length there.
    */
    static double convertSamplesToTicks (double samples, double bpm, double sampleRate) noexcept;

    /** Ticks (960 to a quarter note) as samples at the tempo and sample rate. */
    static double convertTicksToSamples (double ticks, double bpm, double sampleRate) noexcept;

private:
    struct NotePair
    {
        OrvoEvent noteOn, noteOff;
    };

    /** Holds the hook lists' read side for a walk of them, unless this thread walks them
        already: a hook may change the transport or record, which walks them again, and a
        writer waiting meanwhile would shut out the inner walk while the outer one holds it.
    */
    class ScopedHookWalk;

    void sendPlaybackChange (int timestamp);
    void releaseHeldSustainPedals (int timestamp);
    double getSamplesPerQuarter() const noexcept;
    void callRecordProcessors (OrvoEvent& e);
    double getLoopTicks (const OrvoMidiSequence& s, double lengthTicks) const noexcept;

    MidiFilePool& getMainMidiFilePool();

    /** Gives every sequence without a file reference an empty one, in order. */
    void padFileReferences();

    /** Frees the removed sequences that nothing but the removed list refers to any more.
        Does nothing on an audio thread.
    */
    void freeUnusedRemovedSequences();

    /** Marks the calling thread as reading the block's sequence for its scope; at its end the
        attribute changes that came in meanwhile are applied.
    */
    struct ScopedBlockRead
    {
        explicit ScopedBlockRead (MidiPlayer& p) noexcept;
        ~ScopedBlockRead();

        MidiPlayer& player;
    };

    /** Keeps an attribute change for later when it comes from the thread that reads the
        block; answers whether it was kept.
    */
    bool deferWhileReadingBlock (int index, float newValue) noexcept;

    /** Writes the file completely next to the target, then puts it in the target's place. */
    static bool writeMidiFileSafely (const juce::MidiFile& file, const juce::File& target);


    //==============================================================================
    bool anySustainPedalDown = false;
    std::array<juce::uint8, 16> sustainValues {};

    juce::Array<juce::WeakReference<EventRecordProcessor>> eventRecordProcessors;
    OverdubUpdater overdubUpdater { *this };
    std::array<NotePair, overdubTableSize> overdubNotes {};
    std::atomic<int> numOverdubNotes { 0 };
    std::array<OrvoEvent, overdubTableSize> overdubEvents {};
    std::atomic<int> numOverdubEvents { 0 };
    SpinReadWriteLock overdubLock;

    std::atomic<bool> recordOnNextPlaybackStart { false };
    Updater updater { *this };
    std::atomic<bool> syncToMasterClock { false };
    mutable SpinReadWriteLock sequenceLock;
    juce::Array<juce::WeakReference<PlaybackListener>> playbackListeners;

    // Guards playbackListeners and eventRecordProcessors: read while they are called.
    mutable SpinReadWriteLock hookListLock;
    std::atomic<bool> automationHandlerConsumesControllerEvents { false };

    std::unique_ptr<juce::UndoManager> ownedUndoManager;
    juce::UndoManager* undoManager = nullptr;

    juce::Array<PooledFileReference> forcedReferences;

    SpinReadWriteLock sequenceListenerLock;
    juce::Array<juce::WeakReference<SequenceListener>> sequenceListeners;

    juce::ReferenceCountedArray<OrvoMidiSequence> sequences;

    // The sequences taken out of the list. The audio thread may still hold one it took before:
    // the list keeps them, so that dropping that reference never frees a sequence there.
    juce::SpinLock removedSequencesLock;
    juce::ReferenceCountedArray<OrvoMidiSequence> removedSequences;

    std::atomic<int> playState { Stop };
    // Written by the transport, the edits and the audio thread: atomic, so that no thread
    // ever reads a torn value.
    std::atomic<double> positionInTicks { 0.0 };
    std::atomic<double> currentPosition { -1.0 };
    std::atomic<double> positionAtBlockStart { 0.0 };
    std::atomic<int> currentSequenceIndex { -1 };
    std::atomic<int> currentTrackIndex { 0 };
    std::atomic<bool> loopEnabled { true };
    std::atomic<int> timeStampForNextCommand { 0 };
    std::atomic<double> ticksPerSample { 0.0 };
    std::atomic<double> playbackSpeed { 1.0 };

    // The thread inside the block's read of the sequence, and the attribute changes it made
    // there (one per attribute, the latest value, in the order of their first arrival).
    struct DeferredAttribute
    {
        int index = 0;
        float value = 0.0f;
    };

    std::atomic<juce::Thread::ThreadID> blockReaderThread { nullptr };
    std::array<DeferredAttribute, numSpecialParameters> deferredAttributes {};
    int numDeferredAttributes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiPlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPlayer)
};

} // namespace orvo
