#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/notification/SuspendableTimer.h"
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "scripting/objects/ScriptingMidiProcessor.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "MidiPlayer": a handle to one MIDI player module.

    Scripts load pooled MIDI files, create empty sequences, read a sequence as a list of message
    holders and write an edited list back (undoably when the player has an undo manager), draw
    notes as rectangles, drive the transport and listen to sequence changes, play-state changes
    and recorded events. The handle never owns the player: once the module is deleted (or when
    the handle was made for an id that names no player) every method gives its neutral result.
    Sequences are addressed one-based; -1 is the current one.
*/
class ScriptedMidiPlayer  : public MidiPlayerBaseType,
                            public ConstScriptingObject,
                            public SuspendableTimer
{
public:
    static constexpr int ticksPerQuarter = OrvoMidiSequence::ticksPerQuarter;
    static constexpr int repaintIntervalMs = 50;

    /** The engine is the one the callbacks run in; a null player makes a handle without one. */
    ScriptedMidiPlayer (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, MidiPlayer* player);
    ~ScriptedMidiPlayer() override;

    static juce::Identifier getStaticObjectName();
    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    bool objectExists() const override                          { return getPlayer() != nullptr; }

    /** The playback position with two decimals while there is a current sequence, else empty. */
    juce::String getDebugValue() const override;

    //==============================================================================
    // Sequence listener hooks (message thread)
    void newSequenceLoaded (OrvoMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;

    /** The repaint tick: repaints the connected panel when the position moved. */
    void timerCallback() override;

    //==============================================================================
    /** True when there is a player with a current sequence. */
    bool isSequenceValid() const;

    /** The sequence at the one-based index (-1: the current one), or null. */
    OrvoMidiSequence::Ptr findSequence (int indexOneBased) const;

    /** The position in the current sequence reduced modulo 1; 0 without one. Audio-safe. */
    double getPlaybackPosition() const;
    void setPlaybackPosition (double newPosition);
    double getLastPlayedNotePosition() const;
    int getPlayState() const;
    bool isSequenceEmpty (int indexOneBased) const;
    int getNumTracks() const;
    int getNumSequences() const;
    juce::var getTimeSignatureFromSequence (int indexOneBased) const;
    juce::var getMidiFileList() const;

    //==============================================================================
    juce::var getEventListFromSequence (int indexOneBased);
    void flushMessageListToSequence (const juce::var& messageList, int indexOneBased);
    void flushMessageList (const juce::var& messageList);
    juce::var getNoteRectangleList (const juce::var& targetBounds) const;
    juce::var convertEventListToNoteRectangles (const juce::var& eventList, const juce::var& targetBounds) const;

    //==============================================================================
    bool play (int timestamp);
    bool stop (int timestamp);
    bool record (int timestamp);
    void setSequence (int indexOneBased);
    void setTrack (int indexOneBased);
    void reset();
    void clearAllSequences();
    void setSyncToMasterClock (bool shouldSync);
    void setGlobalPlaybackRatio (double ratio);
    void setAutomationHandlerConsumesControllerEvents (bool shouldConsume);
    void connectToMetronome (const juce::var& metronomeId);
    void setUseTimestampInTicks (bool shouldUseTicks) noexcept     { useTicks = shouldUseTicks; }

    //==============================================================================
    void create (int nominator, int denominator, int numBars);
    bool setFile (const juce::var& fileName, bool clearExistingSequences, bool selectNewSequence);
    bool saveAsMidiFile (const juce::var& file, int trackIndex);
    bool setTimeSignatureToSequence (int indexOneBased, const juce::var& timeSignatureObject);

    void undo();
    void redo();
    void setUseGlobalUndoManager (bool shouldUseGlobalUndoManager);

    /** A "MidiProcessor" handle on the same player, undefined without a player. */
    juce::var asMidiProcessor();

    /** What a MIDI processor handle uses for "asMidiPlayer": objects whose callbacks run in
        the engine.
    */
    static ScriptingMidiProcessor::MidiPlayerFactory makeFactory (OrvoJavascriptEngine* engine);

    //==============================================================================
    void setSequenceCallback (const juce::var& updateFunction);
    void setPlaybackCallback (const juce::var& playbackCallback, const juce::var& synchronous);
    void setRecordEventCallback (const juce::var& recordEventCallback);
    void connectToPanel (const juce::var& panel);
    void setRepaintOnPositionChange (bool shouldRepaintPanel);

    /** The text of the last refused or failed call, empty when none failed. */
    juce::String getLastErrorReport() const                         { return lastErrorReport; }

private:
    class PlaybackUpdater;
    class ScriptEventRecordProcessor;
    class LastReferenceKeeper;

    /** Ends a synchronous hook's hold on the handle. When it is the last one (the script let go
        of the handle meanwhile), the handle is not deleted there, inside the player's walk of
        the hook that is running: the reference goes to the message thread instead.
    */
    void releaseFromHook (juce::var& self) noexcept;

    /** For a hook that has just taken its reference: when no other is left, lets go of it
        (releaseFromHook) and returns true, and the hook calls nothing.
    */
    bool isOnlyHeldBy (juce::var& self) noexcept;

    /** Called at deletion: when this thread walks the player's hooks, this handle's hooks are
        silenced and left to the message thread to remove and delete.
    */
    void handOverHooksWhileWalked();

    void reportScriptError (const juce::String& message)            { lastErrorReport = message; }
    /** True when called from one of this handle's synchronous hooks, or from any hook of its
        player, on this thread: then the change is posted to the message thread instead.
    */
    bool deferWhileInHook (std::function<void (ScriptedMidiPlayer&)> change);

    void callUpdateCallback();
    void repaintConnectedPanel();
    MainController* getMainController() const;
    OrvoMidiSequence::TimestampFormat getTimestampFormat() const noexcept;

    juce::WeakReference<OrvoJavascriptEngine> engine;
    std::unique_ptr<ScriptEventRecordProcessor> recordProcessor;
    std::unique_ptr<PlaybackUpdater> playbackUpdater;
    std::unique_ptr<LastReferenceKeeper> lastReferenceKeeper;
    WeakCallbackHolder updateCallback;
    bool useTicks = false;
    bool repaintOnPositionChange = false;
    double lastPlaybackPosition = 0.0;
    juce::WeakReference<ConstScriptingObject> connectedPanel;
    juce::String lastErrorReport;

    // Set first in the destructor: a hook that took its reference while another thread let go
    // of the last one must not delete the handle a second time.
    std::atomic<bool> deletionBegun { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedMidiPlayer)
};

} // namespace ScriptingObjects
} // namespace orvo
