#pragma once

#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "engine/foundation/runtime_target/RuntimeTargetHook.h"

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <array>

namespace orvo
{

class GlobalModulatorContainer;

//==============================================================================
/** Accepts every module type; the container's own chain needs no rule but shows that
    global modulators do not belong there. (The rule that refuses global envelopes lives with
    the envelopes.)
*/
class NoGlobalsConstrainer  : public FactoryType::Constrainer
{
public:
    bool isTypePermitted (const juce::Identifier&) const override   { return true; }
    juce::String getDescription() const override                    { return "No global modulators"; }
};

//==============================================================================
/** The ids of every processor of the type at or below the root, in the tree's order. */
template <class ProcessorType>
juce::StringArray collectProcessorIdsOfType (Processor* root)
{
    juce::StringArray ids;
    ProcessorIterator<ProcessorType> it (root);

    while (auto* p = it.next())
        ids.add (p->getId());

    return ids;
}

//==============================================================================
/** What a global cable is to the container: it sends one normalised value. The routing
    manager's cables implement it; the container holds them by their id as a juce::var.
*/
struct GlobalCableReceiver  : public juce::ReferenceCountedObject
{
    /** Audio thread: sends the value clamped to 0 ... 1. */
    virtual void sendValue (double normalisedValue) = 0;
};

//==============================================================================
/** A modulator of the container that drives processor parameters, with its connections.
    No operation of the system adds one yet: the container's list of them stays empty.
*/
struct GlobalModulatorData
{
    /** One driven parameter: the automation record with the target and its range. */
    struct ParameterConnection  : public MidiControllerAutomationHandler::AutomationData
    {
        ParameterConnection (Processor* target, int parameterIndex, juce::NormalisableRange<double> range, int index);

        /** The automation record as a "ParameterConnection" tree, without a controller. */
        juce::ValueTree exportState() const override;

        int connectionIndex;
        juce::WeakReference<Processor> targetProcessor;
    };

    juce::OwnedArray<ParameterConnection> connections;
    juce::WeakReference<Processor> modulator;
    int kind = 0;
};

//==============================================================================
/** The voice of the container: it renders silence and keeps its event slots readable for
    two more checks after its envelopes end.
*/
class GlobalModulatorContainerVoice  : public ModulatorSynthVoice
{
public:
    explicit GlobalModulatorContainerVoice (ModulatorSynth* ownerSynth) : ModulatorSynthVoice (ownerSynth) {}

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel) override;

    /** Audio thread: writes silence. */
    void computeBlock (int startSample, int numSamples) override;

    /** Counts the slot states down and resets the voice once none of its slots is active. */
    void checkRelease() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalModulatorContainerVoice)
};

/** The container's only sound: every note, channel and velocity. */
class GlobalModulatorContainerSound  : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override                               { return true; }
    bool appliesToChannel (int) override                            { return true; }
    bool appliesToVelocity (int) override                           { return true; }
};

//==============================================================================
/** A sound generator that makes no sound: its gain chain "Global Modulators" hosts
    modulators whose values are computed once per block and read elsewhere, by the global
    modulators of other modules and by the modulation matrix.

    It must sit before its readers in the main chain, so that they read the values of the
    block that is being rendered. The value stores are fixed in size while playing: 128 note
    values per voice-start modulator, a block of control-rate values per time-variant
    modulator and per envelope slot.
*/
class GlobalModulatorContainer  : public ModulatorSynth,
                                  public Chain::Handler::Listener,
                                  public MatrixIds::Helpers::MatrixContainer,
                                  public runtime_target::source_list
{
public:
    /** The event slots of an envelope store: the low 8 bits of an event id. */
    static constexpr int numEventSlots = 256;

    /** The sources a runtime table can hold; modulators beyond it are not offered. */
    static constexpr int maxSources = 64;

    /** The slot states of an envelope store. */
    enum SlotState : juce::uint8
    {
        SlotRunning = 0,
        SlotFinished = 1,
        SlotFinishedOneBlockAgo = 2,
        SlotDone = 3
    };

    //==============================================================================
    /** The note values of one voice-start modulator. */
    struct VoiceStartData
    {
        juce::WeakReference<Processor> modulator;
        float values[128] = {};
    };

    /** The last block of one time-variant modulator at control rate. */
    struct TimeVariantData
    {
        juce::WeakReference<Processor> modulator;
        juce::AudioBuffer<float> buffer;
        int validEnd = 0;
        bool bypassFilled = false;
    };

    /** The values of one envelope modulator per event slot. */
    struct EnvelopeData
    {
        juce::WeakReference<Processor> modulator;
        bool isMonophonic = false;
        juce::AudioBuffer<float> latestValues;
        int controlBlockSize = -1;
        bool monoWritten = false;
        juce::AudioBuffer<float> slotValues;
        juce::AudioBuffer<float> spare;
        std::array<int, numEventSlots> slotEnd {};
        std::array<juce::uint8, numEventSlots> slotState {};
    };

    //==============================================================================
    /** What a reader gets for one source and one event. */
    struct SourceQuery
    {
        enum Kind { None = 0, Constant = 16, Signal = 128 };

        int kind = None;
        const float* data = nullptr;
        int length = 0;
        float value = 0.0f;
    };

    /** Reads one source for an event; the record is the source's store. */
    using ReadFunction = SourceQuery (*) (const void* record, const OrvoEvent& e);

    /** Where each source's values live and how to read them, at the control rate. */
    struct SourceTable
    {
        struct Entry
        {
            const void* record = nullptr;
            ReadFunction read = nullptr;
            const juce::uint8* slotStates = nullptr;    ///< an envelope store's slot states, else null
        };

        std::array<Entry, maxSources> entries {};
        double controlSampleRate = -1.0;
        int controlBlockSize = 0;
    };

    /** Receives a copy of the source table whenever it changes. */
    struct SourceTableTarget
    {
        virtual ~SourceTableTarget() = default;

        /** Message thread (the copy the audio thread reads is the receiver's concern). */
        virtual void setSourceTable (const SourceTable& newTable) = 0;
    };

    /** Keeps the "MatrixData" connections clean and hands connected readers the table of
        sources.
    */
    class RuntimeSource  : public runtime_target::source_base
    {
    public:
        static constexpr int maxTargets = 255;

        /** The kind and the one hash under which network nodes find the container. */
        static constexpr int runtimeSourceType = 4;
        static constexpr int runtimeHash = 1;

        int getRuntimeHash() const override     { return runtimeHash; }
        int getType() const override            { return runtimeSourceType; }

        /** A record whose connect adds the target (when it is a SourceTableTarget) and sends it
            the table, and whose disconnect removes it; both answer as connect() and
            disconnect() do.
        */
        runtime_target::connection createConnection() override;

        explicit RuntimeSource (GlobalModulatorContainer& owner);
        ~RuntimeSource();

        /** Adds the target (once) and sends it the current table; false when already there
            or when the list is full.
        */
        bool connect (SourceTableTarget* target);

        /** True when the target was connected. */
        bool disconnect (SourceTableTarget* target);

        /** A network node of the container's kind. */
        using Node = runtime_target::typed_target<runtimeSourceType>;

        /** Binds (add) or unbinds the node through a new record of this source, as the node's
            own request would, and remembers the nodes bound this way: the source unbinds them
            when it goes. A node that unbinds itself (its destructor does) is forgotten.
            Message thread.
        */
        void connectTarget (Node* node, bool add);

        /** The nodes bound through connectTarget(), each once. */
        const juce::Array<Node*>& getConnectedTargets() const noexcept  { return connectedTargets; }

        /** Rebuilds the table from the container's stores and sends it to every target. */
        void refreshSourceTable();

        const SourceTable& getSourceTable() const noexcept      { return sourceTable; }
        int getNumTargets() const noexcept                      { return numTableTargets; }

        juce::ValueTree matrixData { "MatrixData" };

    private:
        void connectionPropertyChanged (juce::ValueTree& connection, const juce::Identifier& id);

        GlobalModulatorContainer& container;
        valuetree::RecursivePropertyListener connectionListener;
        std::array<SourceTableTarget*, maxTargets> tableTargets {};
        int numTableTargets = 0;
        juce::Array<Node*> connectedTargets;
        SourceTable sourceTable;

        JUCE_DECLARE_NON_COPYABLE (RuntimeSource)
    };

    //==============================================================================
    GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices);
    ~GlobalModulatorContainer() override;

    static juce::Identifier getClassType()          { return "GlobalModulatorContainer"; }
    juce::Identifier getType() const override       { return getClassType(); }
    juce::String getName() const override           { return "Global Modulator Container"; }
    juce::String getDescription() const override    { return "A container that processes Modulator instances that can be used at different locations."; }

    bool isReadyToPlay() const override             { return false; }
    void ensureDefaultEnvelope() override           {}

    //==============================================================================
    // Readers. Audio thread: no locks, no allocation.

    /** The voice-start modulator's pending value when it has one, else its value for the
        note; 1 for notes above 127 and for modulators that have no store here.
    */
    float getConstantVoiceValue (const Processor* modulator, int noteNumber) const noexcept;

    /** The time-variant modulator's values of this block from the control index, or null. */
    const float* getModulationValuesForModulator (const Processor* modulator, int startIndex) const noexcept;

    /** The position of the envelope's store, -1 without one. */
    int getEnvelopeIndex (const Processor* modulator) const noexcept;

    /** The envelope's values for the event's slot from the control index; null for an empty
        event of a polyphonic envelope and for a slot with nothing in it.
    */
    const float* getEnvelopeValuesForModulator (int envelopeIndex, int startIndex, const OrvoEvent& e) const noexcept;

    const EnvelopeData* getEnvelopeData (int envelopeIndex) const noexcept  { return envelopeData[envelopeIndex]; }

    /** The slot of an event in the envelope stores (0 for monophonic envelopes). */
    static int getSlotForEvent (const OrvoEvent& e) noexcept                 { return e.getEventId() & (numEventSlots - 1); }

    //==============================================================================
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    void startVoice (ModulatorSynthVoice* v, juce::SynthesiserSound* sound, const OrvoEvent& e) override;
    void computeChainsBeforeVoices (int startSample, int numSamples) override;

    /** A retriggered voice runs its end check at once instead of a kill fade. */
    void markVoiceForKilling (ModulatorSynthVoice* v) override;

    void processorChanged (Chain::Handler::EventType eventType, Processor* processor) override;

    /** Rebuilds the value stores from the gain chain (leaving out a modulator that is about
        to go) and refreshes the runtime table. Message thread.
    */
    void refreshList (const Processor* leavingModulator = nullptr);

    //==============================================================================
    /** Adds the (modulator, cable) pair to the list of the modulator's kind once, or with
        add false removes every pair of the modulator; the container then drives the cable
        from the modulator's output. Message or script thread.
    */
    void connectToGlobalCable (Processor* modulator, const juce::var& cable, bool add);

    /** The number of cable pairs of voice-start, time-variant and envelope modulators. */
    int getNumCables (int kind) const noexcept;

    /** The modulator that drives the parameter; none, as no connection is ever added. */
    Processor* getModulatorForControlledParameter (const Processor*, int) const noexcept     { return nullptr; }

    //==============================================================================
    // Matrix container
    MatrixIds::Helpers::Properties& getMatrixProperties() override         { return matrixProperties; }
    juce::ValueTree getMatrixModulatorConnectionTree() override            { return runtimeSource.matrixData; }
    /** Tells the drag listeners that no source is dragged any more: (-1, empty target, DragEnd). */
    void clearCurrentDrag() override;

    RuntimeSource& getRuntimeSource() noexcept                              { return runtimeSource; }

    /** Offers the nodes that ask the main controller for its sources this container's one. */
    void forEachRuntimeSource (const std::function<void (runtime_target::source_base&)>& f) override     { f (runtimeSource); }

    /** Voice-start values, envelope stores and time-variant stores, in handler order. */
    const juce::OwnedArray<VoiceStartData>& getVoiceStartData() const noexcept     { return voiceStartData; }
    const juce::OwnedArray<TimeVariantData>& getTimeVariantData() const noexcept   { return timeVariantData; }
    int getNumEnvelopeData() const noexcept                                         { return envelopeData.size(); }

    /** What drags on the matrix views do. */
    enum class DragAction { DragStart, DragEnd, Drop, Hover, DisabledHover };

    /** (edit action, target id) of the matrix views. */
    LambdaBroadcaster<int, juce::String> editBroadcaster;

    /** The names of the edit items that the interface script offers in the matrix menus of
        the sliders; choosing item j sends (j, target id) through the edit broadcaster.
    */
    void setMatrixEditItems (const juce::StringArray& names)           { matrixEditItems = names; }
    const juce::StringArray& getMatrixEditItems() const noexcept        { return matrixEditItems; }

    /** (source index, source id) of the selected matrix source. */
    LambdaBroadcaster<int, juce::String> selectionBroadcaster;

    /** (source index, target id, action) of the matrix drags. */
    LambdaBroadcaster<int, juce::String, DragAction> dragBroadcaster;

private:
    friend class GlobalModulatorContainerVoice;

    juce::StringArray matrixEditItems;

    struct CableEntry
    {
        juce::WeakReference<Processor> modulator;
        juce::var cable;
    };

    static constexpr int maxCables = 64;

    /** A fixed list the audio thread walks under the read lock. */
    struct CableList
    {
        std::array<CableEntry, maxCables> entries;
        int size = 0;
    };

    /** Sends the envelope cables from the most recent voice. Audio thread. */
    void sendEnvelopeCables (GlobalModulatorContainerVoice& v, int startSample);

    /** The per-event handler of the gain chain while voice-start cables exist. */
    void sendVoiceStartCable (Modulator* m, const OrvoEvent& e);

    static void send (const juce::var& cable, double value);

    /** The slot a voice writes for an envelope store: 0 when monophonic, -1 for an empty event. */
    static int slotForVoice (const EnvelopeData& d, const OrvoEvent& e) noexcept;

    /** The gain chain calls it after each polyphonic envelope computed a voice's values. */
    void storeEnvelopeValues (int voiceIndex, EnvelopeModulator* envelope, const float* values,
                              int firstControlIndex, int numControlValues) noexcept;

    /** The end check of a voice; true when it may stay. */
    bool keepsVoiceAlive (GlobalModulatorContainerVoice& v);

    juce::OwnedArray<VoiceStartData> voiceStartData;
    juce::OwnedArray<TimeVariantData> timeVariantData;
    juce::OwnedArray<EnvelopeData> envelopeData;

    MatrixIds::Helpers::Properties matrixProperties;
    RuntimeSource runtimeSource;

    mutable SpinReadWriteLock cableLock;
    CableList voiceStartCables, timeVariantCables, envelopeCables;

    juce::OwnedArray<GlobalModulatorData> parameterData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalModulatorContainer)
};

} // namespace orvo
