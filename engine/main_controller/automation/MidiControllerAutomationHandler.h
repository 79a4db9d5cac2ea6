#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class MainController;
class Processor;

/** The names of the stored form of the MIDI controller assignments. */
namespace MidiAutomationIds
{
    static const juce::Identifier Controller ("Controller");
    static const juce::Identifier Channel ("Channel");
    static const juce::Identifier Processor ("Processor");
    static const juce::Identifier MacroIndex ("MacroIndex");
    static const juce::Identifier Start ("Start");
    static const juce::Identifier End ("End");
    static const juce::Identifier FullStart ("FullStart");
    static const juce::Identifier FullEnd ("FullEnd");
    static const juce::Identifier Skew ("Skew");
    static const juce::Identifier Interval ("Interval");
    static const juce::Identifier Converter ("Converter");
    static const juce::Identifier Attribute ("Attribute");
    static const juce::Identifier Inverted ("Inverted");
}

//==============================================================================
/** Binds incoming MIDI controller messages to module attributes or macro slots.

    It keeps the assignments in a table indexed by MIDI channel and controller number, runs
    MIDI learn, applies the controller values of every audio block on the audio thread and
    stores the assignments as the "MidiAutomation" part of user presets and of the module
    tree. It also owns the instrument's MPE data. There is one per main controller, in its
    macro section; the interface controls, the MIDI-learn panel and scripts edit it, and its
    change messages tell them when the assignments changed.
*/
class MidiControllerAutomationHandler  : public UserPresetStateManager,
                                         public SafeChangeBroadcaster
{
public:
    class MPEData;

    /** The number of controller numbers and the rows of the table: one per MIDI channel and
        one for messages of any channel.
    */
    static constexpr int numControllerNumbers = 128;
    static constexpr int numChannelRows = 16;
    static constexpr int anyChannelRow = 16;
    static constexpr int numRows = 17;

    //==============================================================================
    /** The source of an assignment: a MIDI channel (or any channel) and a controller number. */
    struct ControllerKey
    {
        static constexpr juce::uint8 anyChannel = 255;
        static constexpr juce::uint8 noController = 254;

        ControllerKey() = default;
        ControllerKey (juce::uint8 midiChannelIndex, int number) noexcept
            : channel (midiChannelIndex), ccNumber ((juce::int16) number) {}

        /** The key from the integer form scripts use: channel in bits 0..7, number in bits 16..31. */
        static ControllerKey fromInt (int packed) noexcept
        {
            return { (juce::uint8) (packed & 0xff), (int) (juce::int16) ((juce::uint32) packed >> 16) };
        }

        int toInt() const noexcept      { return (int) channel | (int) ((juce::uint32) (juce::uint16) ccNumber << 16); }

        bool operator== (const ControllerKey& other) const noexcept   { return channel == other.channel && ccNumber == other.ccNumber; }
        bool operator!= (const ControllerKey& other) const noexcept   { return ! operator== (other); }

        /** 0..15 a MIDI channel (0 is MIDI channel 1), 255 any channel, 254 no controller. */
        juce::uint8 channel = noController;
        juce::int16 ccNumber = 0;
    };

    //==============================================================================
    /** One assignment: which controller drives which attribute (or macro slot), and how the
        controller value maps into the attribute's range.
    */
    class AutomationData  : public RestorableObject
    {
    public:
        AutomationData();

        /** All members back to their defaults, except the last value. */
        void reset();

        /** Equal target: the same processor and attribute. */
        bool operator== (const AutomationData& other) const noexcept;

        /** A "Controller" tree; the main controller must be set before. */
        juce::ValueTree exportState() const override;

        /** Reads a "Controller" tree; the main controller must be set before, it finds the
            processor by id in the module tree. The entry becomes used; its last value stays.
        */
        void restoreState (const juce::ValueTree& v) override;

        MainController* mainController = nullptr;
        juce::WeakReference<Processor> processor;
        int attribute = -1;
        juce::NormalisableRange<double> parameterRange;
        juce::NormalisableRange<double> fullRange;
        float lastValue = -1.0f;
        int macroIndex = -1;
        ControllerKey controller;
        bool inverted = false;
        bool used = false;
        ValueToTextConverter converter;

        // A custom slot value that the audio thread could not deliver yet (never stored).
        float pendingSlotValue = 0.0f;
        bool slotValuePending = false;
    };

    //==============================================================================
    explicit MidiControllerAutomationHandler (MainController* mc);
    ~MidiControllerAutomationHandler() override;

    //==============================================================================
    /** The assignments as a "MidiAutomation" tree (or a copy of a pending state). */
    juce::ValueTree exportState() const override;

    /** Replaces every assignment by those of a "MidiAutomation" tree; other trees are ignored.
        The new table is built first and swapped in under the audio lock, so the audio thread
        sees the old assignments or the new ones, never a mixture.
    */
    void restoreState (const juce::ValueTree& v) override;

    juce::Identifier getStateId() const override                { return UserPresetIds::MidiAutomation; }
    void resetState() override                                  { clearAssignments (juce::sendNotification); }

    //==============================================================================
    /** Arms MIDI learn for an attribute (macroIndex -1) or a macro slot. Takes the audio lock. */
    void prepareMidiLearn (Processor* p, int attributeIndex, juce::NormalisableRange<double> range,
                           const ValueToTextConverter& converter, int macroIndex = -1);

    /** Files the armed learn as an assignment of the key; ignored when the popup set lacks the
        key's number. Takes the audio lock (re-entrant, so the audio thread may call it).
    */
    void completeMidiLearn (ControllerKey key, juce::NotificationType notification);

    /** Disarms MIDI learn. Takes the audio lock. */
    void cancelMidiLearn();

    bool isLearning() const noexcept                            { return learningArmed.load(); }

    /** True while learning is armed for this attribute. */
    bool isLearning (Processor* p, int attributeIndex) const;

    /** Removes every assignment of the attribute. A thread that may not take the audio lock
        (a worker holding the message-manager lock) and cannot get it without waiting leaves
        the change to the message thread, which makes it shortly after.
    */
    void removeControllerAssignment (Processor* p, int attributeIndex, juce::NotificationType n);

    /** (255, number) of the first assignment of the attribute; (254, 0) when there is none. */
    ControllerKey findControllerForParameter (Processor* p, int attributeIndex) const;

    /** Recomputes whether any assignment is used, under the audio lock (deferred like
        removeControllerAssignment when that lock may not be had).
    */
    void refreshAssignedFlag();

    /** Removes every assignment and ends learning. The table is swapped out under the audio lock. */
    void clearAssignments (juce::NotificationType n);

    //==============================================================================
    /** Applies the controller messages of a block and takes out those that drove an
        assignment (while the consume flag is on); completes an armed learn with the first
        allowed controller message.

        A custom automation slot's value is set under the slot list's lock, which is only
        tried: a value that finds it busy is delivered at the start of the next call, unless
        a newer value of the same assignment was delivered before.

        Audio thread, under the audio lock: no wait; it allocates only when a learn appends
        an entry or a buffer must grow.
    */
    void processMidiBuffer (juce::MidiBuffer& buffer);

    /** Applies one controller event of the MIDI player; answers whether it drove an assignment
        that consumes. Never learns. Audio thread, under the audio lock.
    */
    bool processControllerEvent (const OrvoEvent& e);

    //==============================================================================
    /** The number of entries of the any-channel row (0 when nothing is assigned). */
    int getNumAssignments() const;

    /** The index-th entry in the order of the any-channel row; a default entry past the end. */
    AutomationData getAssignmentCopy (int index) const;

    /** The position of the first entry whose key matches, or -1. */
    int indexOfController (ControllerKey key) const;

    /** Changes the parameter range of the index-th entry; false past the end. */
    bool setAssignmentRange (int index, const juce::NormalisableRange<double>& range);

    /** Changes the inversion of the index-th entry; false past the end. */
    bool setAssignmentInverted (int index, bool shouldBeInverted);

    //==============================================================================
    /** The controller numbers a control's menu offers; when not empty, learning accepts only these. */
    void setControllerNumbersInPopup (const juce::BigInteger& numbers);
    bool hasControllerNumbersInPopup() const noexcept;

    /** True when the popup set is empty or holds the number. */
    bool isControllerNumberInPopup (int number) const noexcept;

    /** Whether a control may be assigned the controller number directly. */
    bool canAssignController (int number) const;

    void setControllerNames (const juce::StringArray& names);

    /** The display name of a controller number: its name, or "CC#" and the number. */
    juce::String getControllerName (int number) const;

    /** The word menus use for a controller ("Learn " + prefix). */
    void setControllerNamePrefix (const juce::String& prefix);
    juce::String getControllerNamePrefix() const;

    /** When set, learning a controller removes its other assignments. */
    void setExclusiveMode (bool shouldBeExclusive) noexcept     { exclusiveMode.store (shouldBeExclusive); }
    bool isExclusiveMode() const noexcept                       { return exclusiveMode.load(); }

    /** When set (the default), controller messages that drove an assignment leave the buffer. */
    void setConsumeAutomatedControllers (bool shouldConsume) noexcept    { consumeAutomatedControllers.store (shouldConsume); }
    bool shouldConsumeAutomatedControllers() const noexcept     { return consumeAutomatedControllers.load(); }

    //==============================================================================
    /** Keeps a stored form to restore later (applyPendingState); until then exportState()
        answers a copy of it.
    */
    void setPendingState (const juce::ValueTree& v);
    void applyPendingState();

    //==============================================================================
    MPEData& getMPEData() noexcept                              { return *mpeData; }
    const MPEData& getMPEData() const noexcept                  { return *mpeData; }

    static constexpr const char* defaultControllerNamePrefix = "MIDI CC";

    /** The scratch buffer's room, reserved at construction: a block of system-exclusive
        dumps up to this size still has its driving controllers taken out.
    */
    static constexpr int scratchBufferBytes = 65536;

private:
    using AssignmentList = juce::Array<AutomationData>;

    /** The assignments: rows 0..15 for MIDI channels 1..16, row 16 for any channel; the
        column is the controller number.
    */
    struct AssignmentTable
    {
        std::array<std::array<AssignmentList, numControllerNumbers>, numRows> rows;

        AssignmentList* getList (ControllerKey key) noexcept;
        AssignmentList& anyChannel (int number) noexcept       { return rows[anyChannelRow][(size_t) number]; }
        const AssignmentList& anyChannel (int number) const noexcept { return rows[anyChannelRow][(size_t) number]; }
    };

    bool applyAssignment (AutomationData& a, const OrvoEvent& e);

    /** On the audio thread the table lock is only tried: false when a save holds it. */
    bool completeMidiLearn (ControllerKey key, juce::NotificationType notification, bool onAudioThread);

    /** Sets the slot of a custom automation assignment, or keeps the value for a later block
        when the slot list is busy. Audio thread.
    */
    void sendToCustomSlot (AutomationData& a, float value);

    /** Delivers the slot values that an earlier block had to keep. Audio thread. */
    void sendPendingSlotValues();
    bool applyEvent (const OrvoEvent& e);
    ControllerKey createKey (int midiChannel, int number) const noexcept;
    const AutomationData* getAssignment (int index) const;
    AutomationData* getAssignment (int index);
    bool computeAssignedFlag() const noexcept;

    /** Swaps in a new table (and ends learning) under the audio lock, or on the message
        thread when this thread may not take that lock; then notifies.
    */
    void replaceTable (std::unique_ptr<AssignmentTable> newTable, juce::NotificationType n);
    static bool keyMatches (ControllerKey stored, ControllerKey key) noexcept;

    /** Runs the change under the audio lock when the calling thread may have it; otherwise
        answers false and the caller hands the change to the message thread.
    */
    bool runWithAudioLock (const std::function<void()>& change);

    /** Posts the call to the message thread; dropped when the handler is gone by then. */
    void retryOnMessageThread (std::function<void (MidiControllerAutomationHandler&)> f);

    std::atomic<bool> channelSpecificMode { false };
    std::atomic<bool> exclusiveMode { false };
    std::atomic<bool> consumeAutomatedControllers { true };

    juce::CriticalSection nameLock;
    juce::StringArray controllerNames;
    juce::String controllerNamePrefix { defaultControllerNamePrefix };

    // The popup set lives in two words that the audio thread reads without a lock.
    std::array<std::atomic<juce::uint64>, 2> popupNumbers;

    /** Held by every change of the table (inside the audio lock) and by a save, which so
        never takes the audio lock; the audio thread only tries it.
    */
    mutable juce::CriticalSection tableLock;

    /** The key of a learn that waits for the table lock (its integer form), or none. */
    static constexpr int noDeferredLearn = -1;
    std::atomic<int> deferredLearnKey { noDeferredLearn };

    mutable SpinReadWriteLock pendingStateLock;
    juce::ValueTree pendingState;

    MainController* mainController;
    std::unique_ptr<MPEData> mpeData;

    std::atomic<bool> anyAssigned { false };
    std::atomic<bool> learningArmed { false };

    // Set when an assignment of the table keeps a slot value; read and written under the
    // audio lock.
    std::atomic<bool> slotValuesPending { false };

    juce::MidiBuffer scratchBuffer;

    std::unique_ptr<AssignmentTable> table;
    AutomationData learnData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiControllerAutomationHandler)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControllerAutomationHandler)
};

} // namespace orvo
