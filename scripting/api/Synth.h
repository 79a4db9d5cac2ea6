#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "language/interpreter/ScriptingObject.h"
#include "scripting/objects/ScriptingMidiProcessor.h"

#include <array>
#include <atomic>
#include <optional>

namespace orvo
{

class MidiProcessor;
class ModulatorSynth;
class ProcessorWithExternalData;

namespace ScriptingApi
{

class Message;

/** The script's "Synth" object: the sound generator that owns the script processor.

    Scripts play and release artificial notes, send controllers and fades, run the owner's four
    synth timers, read the key state and query the owner. Events go to the owner's MIDI chain
    through the script's MIDI processor (ScriptEngineOwner::getScriptMidiProcessor()), timed
    relative to the event that the running callback handles (read from the Message object).
    The note, controller, timer and key-state methods run in MIDI callbacks on the audio
    thread: they allocate nothing and take no lock on their valid paths.
*/
class Synth  : public ConstScriptingObject
{
public:
    /** What the script MIDI processor lends its Synth object: its front-interface flag, its
        deferred-callbacks mode and its own message-thread timer, which replaces the owner's
        timer slots while the callbacks are deferred. Other script processors lend nothing.
    */
    struct ScriptMidiProcessorControls
    {
        virtual ~ScriptMidiProcessorControls() = default;

        virtual void setFrontInterface (bool shouldBeFront) = 0;
        virtual void setCallbacksDeferred (bool shouldBeDeferred) = 0;
        virtual bool areCallbacksDeferred() const = 0;

        /** The processor's message-thread timer; an interval of 0 ms is a stopped timer. */
        virtual void startOwnTimer (int intervalMs) = 0;
        virtual void stopOwnTimer() = 0;
        virtual int getOwnTimerInterval() const = 0;
    };

    Synth (ScriptEngineOwner* owner, Message* currentMessage, ModulatorSynth* ownerSynth);
    ~Synth() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** Follows the keys from the events the script processor is shown: artificial and ignored
        events are skipped, note-ons and note-offs count the held keys, all-notes-off clears
        them, controller 64 sets the sustain flag. Audio thread.
    */
    void updateKeyState (const OrvoEvent& e) noexcept;

    int getNumPressedKeys() const noexcept              { return numPressedKeys.load(); }
    bool isKeyDown (int noteNumber) const noexcept;
    bool isSustainPedalDown() const noexcept            { return sustainPedalDown.load(); }

    /** Sets the sustain state; the script MIDI processor does it for controller 64 (down
        above 64). Audio thread.
    */
    void setSustainPedalDown (bool isDown) noexcept     { sustainPedalDown.store (isDown); }

    //==============================================================================
    /** Injects an artificial note-on and answers its event id; -1 and a report of the first
        failing check (channel, note, velocity, timestamp, MIDI processor).
    */
    int addNoteOnInternal (int channel, int noteNumber, int velocity, int timestamp, int startOffset);

    /** A note-off for the note; the id of the note-on that addNoteOn made for it, or the id the
        event-id handler finds for the note.
    */
    void addNoteOff (int channel, int noteNumber, int timestamp);

    /** A controller event; number 128 is the pitch wheel (value 0..16383) and 129 aftertouch. */
    void addController (int channel, int number, int value, int timestamp);
    /** A volume fade for the artificial note-on of that id; refused ("NoteOn with ID<id> wasn't
        found") while the event-id handler holds no such note.
    */
    void addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume);
    void addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch);
    bool attachNote (int originalNoteId, int artificialNoteId);
    void setFixNoteOnAfterNoteOff (bool shouldBeFixed);

    void noteOff (int noteNumber);
    void noteOffDelayedByEventId (int eventId, int timestamp);
    void sendController (int number, int value);
    int addMessageFromHolder (const juce::var& holder);

    //==============================================================================
    /** With deferred callbacks the processor's own message-thread timer runs; a MIDI callback on
        the audio thread hands its start or stop to the message thread (no lock, no allocation),
        and until then the timer queries answer the interval asked for.
    */
    void startTimer (double seconds);
    void stopTimer();
    bool isTimerRunning() const;
    double getTimerInterval() const;

    void setClockSpeed (int clockSpeed);
    void setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, float newValue);
    int getModulatorIndex (int chainId, const juce::String& id) const;
    int getNumChildSynths() const;

    /** Sets macro 1..8 of the owner, which must be the synth chain. */
    void setMacroControl (int macroIndex, float newValue);

    /** During onInit: the ids of the modules below the owner, but the script's own, whose type
        name is the argument; undefined outside onInit.
    */
    juce::var getIdList (const juce::String& typeName) const;

    ModulatorSynth* getOwnerSynth() const noexcept      { return owner; }

    /** Connects the script MIDI processor; until then addToFront() and deferCallbacks() do
        nothing and the timers use the owner's slots.
    */
    void setScriptMidiProcessorControls (ScriptMidiProcessorControls* c) noexcept   { controls = c; }

    /** Marks the script processor as the instrument's front interface (script MIDI processors only). */
    void addToFront (bool shouldBeFront);

    /** Moves the MIDI callbacks to the script thread or back, stopping the timer of the other
        mode; the script restarts it itself.
    */
    void deferCallbacks (bool makeAsynchronous);

    //==============================================================================
    /** A refused call's report: the text is kept (no copy, so audio-safe) and the call goes on
        with its fall-back result; nothing is thrown or shown.
    */
    void reportScriptError (const char* text) const noexcept    { lastErrorReport.store (text); }

    /** The text of the last report, empty when none was made. */
    juce::String getLastErrorReport() const                     { auto* t = lastErrorReport.load(); return t != nullptr ? juce::String (t) : juce::String(); }

    //==============================================================================
    /** A "MidiPlayer" handle on the module of that id anywhere in the module tree; one without a
        player (and a lookup report) when no module has the id or the module is no MIDI player.
    */
    juce::var getMidiPlayer (const juce::String& playerId);

    /** A controller of the wavetable synth with the id anywhere in the module tree; for any
        other module (after reporting " was not found" or " is not a wavetable synth" behind
        the id) a controller without synth. Undefined in a MIDI callback on the audio thread.
    */
    juce::var getWavetableController (const juce::String& processorId);

    /** What a MIDI processor handle made here uses for "asMidiPlayer": MIDI player objects
        whose callbacks run in this object's engine.
    */
    ScriptingObjects::ScriptingMidiProcessor::MidiPlayerFactory makeMidiPlayerFactory() const;

    /** The text of the last failed module lookup, empty when none failed. */
    juce::String getLastLookupReport() const                    { return lastLookupReport; }

    /** The engine that runs the script's callbacks (the Message object's), null without one. */
    OrvoJavascriptEngine* getScriptEngine() const noexcept;

private:
    MidiProcessor* getMidiProcessor() const;

    /** The first module with external data below the owner whose id is the text (with at
        least one object of neededKind when given); null, with a lookup report naming the
        call, outside onInit or when none matches.
    */
    ProcessorWithExternalData* findDataModule (const char* callName, const juce::String& id,
                                               std::optional<kurn::ExternalData::DataType> neededKind = {});

    /** Reports the text with the id, composed in the object's own buffer: the audio thread
        allocates nothing. A later report of this kind rewrites it.
    */
    void reportNoteOnNotFound (int eventId) const noexcept;

    /** A Controller event, or the PitchBend or Aftertouch event that numbers 128 and 129 stand for. */
    static OrvoEvent makeControllerEvent (int number, int value, int channel) noexcept;

    /** The timestamp of the event the running callback handles; 0 outside a callback. */
    int getCurrentTimestamp() const noexcept;

    bool areCallbacksDeferred() const               { return controls != nullptr && controls->areCallbacksDeferred(); }

    /** Whether the call runs on an audio thread (a MIDI callback or an offline render). */
    bool isCalledFromAudioThread() const noexcept;

    /** Starts (interval above 0) or stops (0) the processor's own timer: at once off the audio
        thread, else through the starter on the message thread.
    */
    void setOwnTimerInterval (int intervalMs);

    /** The own timer's interval, or the one a pending start or stop asks for. */
    int getOwnTimerInterval() const;

    /** Carries an own-timer change made on the audio thread to the message thread: the audio
        thread stores the interval and asks the controller's pooled updater for one tick, which
        applies it and stops the starter again. The Synth object may go on another thread: it
        lets go of the starter under its lock, and the starter itself goes on the message thread,
        so that no tick runs into a deleted object.
    */
    struct OwnTimerStarter  : public PooledUIUpdater::SimpleTimer
    {
        static constexpr int noRequest = -1;

        OwnTimerStarter (Synth& s, PooledUIUpdater* updater) : SimpleTimer (updater, false), synth (&s) {}

        /** Audio thread: no lock, no allocation. */
        void request (int intervalMs) noexcept;

        void timerCallback() override;

        /** Called by the Synth object as it goes: hands the starter to the message thread. */
        static void release (std::unique_ptr<OwnTimerStarter> starter);

        juce::CriticalSection synthLock;
        Synth* synth = nullptr;
        std::atomic<int> pendingInterval { noRequest };
    };

    Message* message;
    ModulatorSynth* owner;
    ScriptMidiProcessorControls* controls = nullptr;

    std::atomic<int> numPressedKeys { 0 };
    // One bit per note number, written by the audio thread and read by any script thread.
    std::array<std::atomic<juce::uint64>, 2> keysDown {};
    std::atomic<bool> sustainPedalDown { false };
    std::array<juce::uint16, 128> noteOnIds {};
    mutable std::atomic<const char*> lastErrorReport { nullptr };
    mutable std::array<char, 48> noteOnNotFoundText {};
    std::unique_ptr<OwnTimerStarter> ownTimerStarter;
    juce::String lastLookupReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};

} // namespace ScriptingApi
} // namespace orvo
