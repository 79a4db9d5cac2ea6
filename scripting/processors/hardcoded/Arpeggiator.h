#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/base/Processor.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <concurrentqueue.h>

#include <array>

namespace orvo
{

/** Collects the held keys, builds a note sequence from them over a range of octaves and plays
    it step by step on a tempo-synced timer, with per-step transposition, velocity and length
    from three slider packs, a stride, a step reset, swing, ties, hold, channel routing and MPE.

    Keys, sequences and the running state belong to the audio thread. Control changes made on
    other threads (the interface, a restore, the MPE and bypass notifications) are handed to it
    through a lock-free queue and applied before the next event is handled; only the controls'
    own properties change where the control changes.
*/
class Arpeggiator  : public HardcodedScriptProcessor,
                     public MidiControllerAutomationHandler::MPEData::Listener,
                     public Processor::BypassListener,
                     private LockfreeAsyncUpdater
{
public:
    /** Room reserved for the sounding and chord ids, so that steps never allocate up to this
        many notes.
    */
    static constexpr int maxNumKeys = 200;

    /** The shortest step, in seconds. */
    static constexpr double minimumStepDuration = 0.04;

    /** The "Direction" modes (values of "SequenceComboBox"). */
    enum DirectionMode { Up = 1, Down, UpDown, DownUp, Random, Chords };

    /** A held key: note number and MIDI channel; lists compare keys by note only. */
    struct Key
    {
        juce::uint8 note = 0;
        juce::uint8 channel = 0;
    };

    /** A list of keys with distinct notes in fixed storage: one place per note byte, so it
        never allocates nor refuses a key, and removing keeps the order.
    */
    class KeyList
    {
    public:
        static constexpr int capacity = 256;

        int size() const noexcept                       { return numKeys; }
        bool isEmpty() const noexcept                   { return numKeys == 0; }
        void clearQuick() noexcept                      { numKeys = 0; }

        Key& getReference (int i) noexcept              { return keys[(size_t) i]; }
        const Key& getReference (int i) const noexcept  { return keys[(size_t) i]; }

        Key* begin() noexcept                           { return keys.data(); }
        Key* end() noexcept                             { return keys.data() + numKeys; }
        const Key* begin() const noexcept               { return keys.data(); }
        const Key* end() const noexcept                 { return keys.data() + numKeys; }

        void insert (int index, const Key& k) noexcept;
        void add (const Key& k) noexcept                { insert (numKeys, k); }
        void remove (int index) noexcept;

    private:
        std::array<Key, capacity> keys {};
        int numKeys = 0;
    };

    Arpeggiator (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);
    ~Arpeggiator() override;

    static juce::Identifier getClassType()              { return "Arpeggiator"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "Arpeggiator"; }
    juce::String getDescription() const override        { return "A arpeggiator module"; }

    //==============================================================================
    /** Applies the pending control changes, then dispatches the event. Audio thread. */
    void processEvent (OrvoEvent& e) override;

    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onTimer (int offset) override;
    void onAllNotesOff() override;

    /** The controls' own properties change at once; the rest is applied on the audio thread
        (at once when called there).
    */
    void onControl (Control* c, const juce::var& value) override;

    void onMpeSwitched (bool isEnabled) override;
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

    void bypassStateChanged (Processor* p, bool isBypassed) override;

    //==============================================================================
    int getNumPressedKeys() const noexcept              { return pressedKeys.size(); }
    bool isPlaying() const noexcept                     { return playing; }
    int getCurrentStep() const noexcept                 { return step; }
    const Key& getCurrentKey() const noexcept           { return currentKey; }
    double getStepDuration() const noexcept             { return stepDuration; }
    int getMinimumNoteLength() const noexcept           { return minimumNoteLength.load(); }
    bool isHoldOn() const noexcept                      { return hold; }

private:
    //==============================================================================
    /** A change that waits for the audio thread. */
    struct PendingChange
    {
        enum class Kind { control, mpeSwitched, bypassChanged };

        Kind kind = Kind::control;
        int controlIndex = -1;
        double value = 0.0;
    };

    void applyPendingChanges() noexcept;
    void applyControl (Control* c, double value);
    void applyMpeSwitched (bool isEnabled);
    void applyBypassChanged (bool isBypassed);
    void pushChange (const PendingChange& change);

    /** Sizes the slider packs to the step count. Message thread. */
    void applyStepCount (double value);

    //==============================================================================
    void playNextStep();
    /** Plays the key with the step's velocity; the event id, -1 when refused. */
    int playKey (const Key& key);

    /** The ids of the notes one step started: [first, end). */
    struct IdRange
    {
        int first = 0, end = 0;
    };

    IdRange playStep();
    void sendNoteOffs();
    void resetArpeggio (bool allNotesOff, bool stop);
    bool isTieActive() const;
    bool isFollowingStepRest() const;
    void resetDirectionAndPosition() noexcept;

    bool isBypassButtonOn() const noexcept;
    bool acceptsChannel (int channel) const noexcept;
    float getPackValue (const Control* pack, int index) const noexcept;

    static int indexOfNote (const KeyList& list, int note) noexcept;
    static void addKeySorted (KeyList& list, const Key& k) noexcept;
    static void removeNote (KeyList& list, int note) noexcept;

    void handleAsyncUpdate() override;

    //==============================================================================
    Control* bypassButton = nullptr;
    Control* resetButton = nullptr;
    Control* numStepSlider = nullptr;
    Control* stepReset = nullptr;
    Control* stepSkipSlider = nullptr;
    Control* sortKeysButton = nullptr;
    Control* speedKnob = nullptr;
    Control* sequenceComboBox = nullptr;
    Control* octaveRange = nullptr;
    Control* shuffle = nullptr;
    Control* currentValue = nullptr;
    Control* enableTie = nullptr;
    Control* semiToneSliderPack = nullptr;
    Control* velocitySliderPack = nullptr;
    Control* lengthSliderPack = nullptr;
    Control* channelSelector = nullptr;
    Control* outputChannelSelector = nullptr;
    Control* mpeStartChannel = nullptr;
    Control* mpeEndChannel = nullptr;
    Control* holdButton = nullptr;

    moodycamel::ConcurrentQueue<PendingChange> pendingChanges { 64 };

    KeyList pressedKeys, sortedKeys, holdKeys, sequence, sortedSequence;
    juce::Array<int> soundingIds;
    juce::Array<juce::uint16> chordIds;
    IdRange lastPlayedIds;

    Key currentKey;
    int currentVelocity = 0;
    int noteLength = 0;
    std::atomic<int> minimumNoteLength { 0 };
    double stepDuration = 1.0;
    double bpm = 60.0;

    int position = 0;
    int direction = 1;
    int directionMode = Up;
    bool randomMode = false;
    int step = 0;
    int stepResetCounter = 0;

    bool playing = false;
    bool tiePending = false;
    bool shuffleToggle = false;
    double chordStart = 0.0;

    bool hold = false;
    int inputChannel = 0;
    int outputChannel = 0;
    bool sameChannel = true;
    bool mpeEnabled = false;
    int mpeStart = 2;
    int mpeEnd = 16;

    std::array<juce::uint8, 17> pressure {};
    std::array<juce::uint8, 17> slide {};
    std::array<int, 17> glide {};

    juce::Random random;
    bool listsReserved = false;

    // What the audio thread asks the message thread to do.
    std::atomic<bool> allNotesOffRequested { false };
    std::atomic<bool> stepCountPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Arpeggiator)
};

} // namespace orvo
