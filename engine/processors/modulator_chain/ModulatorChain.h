#pragma once

#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

#include <atomic>
#include <bitset>
#include <functional>
#include <vector>

namespace orvo
{

class TimeVariantModulator;
class VoiceStartModulator;

//==============================================================================
/** An ordered list of modulators of the three kinds, combined in one modulation mode: the
    source of every modulation target (a sound generator's gain and pitch, an effect's
    frequency or mix, the extra inputs of compiled networks).

    The chain is itself an envelope modulator, so towards whoever renders it a chain behaves
    like one polyphonic envelope, and it is a Chain whose children are its modulators. The
    processor that owns a chain keeps it in a ChainSlot, which turns it into value buffers
    block by block; the ModulatorChainHandler adds, removes and sorts the modulators and keeps
    the fixed active lists that the audio thread walks.
*/
class ModulatorChain  : public Chain,
                        public EnvelopeModulator
{
public:
    /** The size of every per-voice table; voice indexes stay below it. */
    static constexpr int maxVoiceAmount = 256;

    /** Networks tell notes apart by the low 8 bits of their event ids. */
    static constexpr int numEventSlots = 256;

    /** The kinds of chain a ChainDescription asks for. */
    enum ChainType
    {
        NormalChain = 0,
        VoiceStartChain = 1     ///< only voice-start modulators, no value buffers
    };

    /** The state bytes of event slots that networks read. */
    enum EventSlotState : juce::uint8
    {
        EventSlotPlaying = 0,
        EventSlotEnded = 3
    };

    //==============================================================================
    /** What a module constructor fills in before it creates a chain slot. */
    struct ChainDescription
    {
        ChainDescription (Processor* ownerProcessor, const juce::String& chainId, int chainType, int chainMode)
            : owner (ownerProcessor), id (chainId), type (chainType), mode (chainMode)
        {}

        Processor* owner;
        juce::String id;
        int type;
        int mode;
    };

    struct ChainSlot;

    //==============================================================================
    /** The offsets that the offset-mode children of a combined-mode chain add; they are kept
        apart from the scaled values. Created by prepareToPlay() in combined mode only.
    */
    struct CombinedOffsets
    {
        /** Sizes both buffers for a block and zeroes them. Allocates: call when preparing. */
        void setBlockSize (int blockSize);

        /** Zeroes both buffers and both single offsets. */
        void clear() noexcept;

        bool hasVoiceStartOffsets = false;
        bool hasMonophonicOffsets = false;
        bool hasPolyphonicOffsets = false;

        juce::HeapBlock<float> monophonicOffsets;
        juce::HeapBlock<float> voiceOffsets;
        int numControlValues = 0;

        float voiceStartOffset = 0.0f;
        float firstMonophonicOffset = 0.0f;

        JUCE_LEAK_DETECTOR (CombinedOffsets)
    };

    //==============================================================================
    /** A fixed list of modulator pointers with a count that never allocates, so the audio
        thread can walk it without a lock. It holds at most Capacity - 1 entries, so a reader
        always meets a null entry or the count.
    */
    template <int Capacity>
    struct ActiveList
    {
        static constexpr int maxNumEntries = Capacity - 1;

        /** Appends the modulator; false (and nothing changed) when it is listed already or
            the list is full.
        */
        bool insert (Modulator* m) noexcept
        {
            if (m == nullptr || contains (m) || isFull())
                return false;

            entries[count++] = m;
            return true;
        }

        /** Moves the last entry into the freed place. */
        bool remove (Modulator* m) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                if (entries[i] == m)
                {
                    entries[i] = entries[count - 1];
                    entries[--count] = nullptr;
                    return true;
                }
            }

            return false;
        }

        bool contains (const Modulator* m) const noexcept
        {
            for (int i = 0; i < count; ++i)
                if (entries[i] == m)
                    return true;

            return false;
        }

        void clear() noexcept
        {
            std::fill (std::begin (entries), std::end (entries), nullptr);
            count = 0;
        }

        bool isFull() const noexcept                { return count >= maxNumEntries; }
        int size() const noexcept                   { return count; }
        bool isEmpty() const noexcept               { return count == 0; }
        Modulator* operator[] (int i) const noexcept { return entries[i]; }

        Modulator* const* begin() const noexcept    { return entries; }
        Modulator* const* end() const noexcept      { return entries + count; }

        /** Orders the entries by a key (their index in the chain). */
        template <typename KeyFunction>
        void sort (KeyFunction&& key)
        {
            std::sort (entries, entries + count, [&key] (Modulator* a, Modulator* b) { return key (a) < key (b); });
        }

        Modulator* entries[Capacity] = {};
        int count = 0;
    };

    //==============================================================================
    /** The chain's Chain::Handler: every addition, removal and bypass change of a modulator
        goes through it, and it keeps the active lists and activity flags the audio thread
        reads (bypassed modulators are not listed).
    */
    class ModulatorChainHandler  : public Chain::Handler,
                                   public Processor::BypassListener
    {
    public:
        /** The capacity of the lists of one kind and of the list of every kind. */
        static constexpr int listCapacity = 64;
        static constexpr int allListCapacity = 192;

        using TableConverterFunction = std::function<juce::String (float)>;

        explicit ModulatorChainHandler (ModulatorChain* handledChain);
        ~ModulatorChainHandler() override;

        //==============================================================================
        /** Adds a modulator before the sibling (at the end without one). The chain takes
            ownership. When the chain cannot list one more active modulator of that kind the
            add is refused: the chain stays unchanged, the modulator is deleted and the error
            is kept for getLastAddResult(). Message, script or loading thread.
        */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;

        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;

        int getNumProcessors() const override;

        /** Deletes every modulator at once. */
        void clear() override;

        /** Moves a child between the active lists when its bypass state changes. */
        void bypassStateChanged (Processor* p, bool isBypassed) override;

        //==============================================================================
        /** Ok when the modulator can be added; an error when its kind's active list is full. */
        juce::Result canAdd (const Processor* newProcessor) const;

        /** The result of the last add (an error when it was refused). */
        juce::Result getLastAddResult() const       { return lastAddResult; }

        bool hasActiveVoiceStart() const noexcept       { return activeVoiceStartFlag; }
        bool hasActivePolyEnvelopes() const noexcept    { return activePolyEnvelopesFlag; }
        bool hasActiveTimeVariant() const noexcept      { return activeTimeVariantFlag; }
        bool hasActiveMonoEnvelopes() const noexcept    { return activeMonoEnvelopesFlag; }
        bool hasAnyActive() const noexcept              { return anyActiveFlag; }

        void setTableConverterFunction (const TableConverterFunction& f)    { tableConverterFunction = f; }
        TableConverterFunction getTableConverterFunction() const            { return tableConverterFunction; }

        /** True for envelopes that render once for all voices. */
        static bool isMonophonicEnvelope (const Modulator* m) noexcept;

        //==============================================================================
        TableConverterFunction tableConverterFunction;

        ActiveList<listCapacity> activeVoiceStart;
        ActiveList<listCapacity> activeTimeVariant;
        ActiveList<listCapacity> activePolyEnvelopes;
        ActiveList<allListCapacity> activeAll;
        ActiveList<listCapacity> activeMonoEnvelopes;

    private:
        /** The kind's active list of the modulator (envelopes by the monophonic test). */
        ActiveList<listCapacity>* getActiveListFor (const Modulator* m) noexcept;
        const ActiveList<listCapacity>* getActiveListFor (const Modulator* m) const noexcept;

        /** Hears the bypass changes of one child. A dispatch listener holds a limited number of
            registrations, so every child gets one of its own that forwards to the handler.
        */
        struct ChildBypassListener  : public Processor::BypassListener
        {
            ChildBypassListener (ModulatorChainHandler& h, Modulator& m);
            ~ChildBypassListener() override;

            void bypassStateChanged (Processor* p, bool isBypassed) override   { handler.bypassStateChanged (p, isBypassed); }

            ModulatorChainHandler& handler;
            Modulator& child;
        };

        void startListeningTo (Modulator* m);
        void stopListeningTo (Modulator* m);

        void insertIntoActiveLists (Modulator* m) noexcept;
        void removeFromActiveLists (Modulator* m) noexcept;

        /** Recomputes the flags, sorts the lists into chain order and resets the offsets. */
        void refreshLists();

        bool activeVoiceStartFlag = false;
        bool activePolyEnvelopesFlag = false;
        bool activeTimeVariantFlag = false;
        bool activeMonoEnvelopesFlag = false;
        bool anyActiveFlag = false;

        ModulatorChain* chain;
        juce::Result lastAddResult = juce::Result::ok();
        std::vector<std::unique_ptr<ChildBypassListener>> childBypassListeners;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorChainHandler)
    };

    //==============================================================================
    /** Exposes the chain's values to node networks block by block: the connection buffer the
        chain slots write into, and the event-slot tables that tell networks which note a
        voice plays and whether it ended.
    */
    class RuntimeTargetSource  : public runtime_target::source_base
    {
    public:
        /** The kind of runtime source that modulation signals are. */
        static constexpr int modulationSourceType = 5;

        explicit RuntimeTargetSource (ModulatorChain& owner);

        /** 90002 for a sound generator's gain chain, 90001 for its pitch chain, -1 when the
            chain is not a child of its parent, 5000 otherwise.
        */
        int getRuntimeHash() const override;
        int getType() const override                { return modulationSourceType; }

        /** A record whose connect and disconnect functions count the network in or out (and
            size the connection buffer for the controller's largest block, in control values);
            its first payload word is this source. Not for the audio thread.
        */
        runtime_target::connection createConnection() override;

        /** Copies the values (or the constant, when values is null) into the connection buffer
            from the first control index, when networks are connected and the range fits.
            Audio thread: never waits; a block that meets a connection change skips its write.
        */
        void writeToConnection (const float* values, float constant, int firstControlIndex, int numControlValues) noexcept;

        bool isConnected() const noexcept           { return numConnections.load() > 0; }
        int getNumConnections() const noexcept      { return numConnections.load(); }

        /** Raises or lowers (not below 0) the number of connected networks and sizes the
            connection buffer: empty without connections, else numControlValues long.

            A new buffer is made before, and the old one freed after, a short exchange under
            the connection lock, so that the audio thread never waits for an allocation and
            never writes into freed memory. Allocates: never on the audio thread.
        */
        void changeConnection (bool add, int numControlValues);

        /** The connection buffer's length in control values (0 without a connection). */
        int getConnectionLength() const noexcept    { return connectionLength.load(); }

        /** Limits the length to the buffer. Audio thread: skipped during a connection change. */
        void setConnectionLength (int numControlValues) noexcept;

        /** The connection buffer, null without one. It is exchanged by changeConnection: read it
            under getConnectionLock() (a try lock on the audio thread), or where no connection
            can change meanwhile.
        */
        const float* getConnectionValues() const noexcept
        {
            return connectionCapacity > 0 ? connectionValues.get() : nullptr;
        }

        /** The lock under which the connection buffer is exchanged. */
        juce::SpinLock& getConnectionLock() const noexcept     { return connectionLock; }

        bool isUnchanged() const noexcept           { return unchanged.load(); }

        /** Event-slot bookkeeping, read by the networks. Audio thread. */
        void setLastNoteOnEventSlot (int slot) noexcept     { lastEventSlot = slot; }
        int getLastNoteOnEventSlot() const noexcept         { return lastEventSlot; }
        void startVoice (int voiceIndex) noexcept;
        void markVoiceEnded (int voiceIndex) noexcept;
        int getEventSlotForVoice (int voiceIndex) const noexcept    { return voiceEventSlots[(size_t) voiceIndex]; }
        juce::uint8 getEventSlotState (int slot) const noexcept      { return eventSlotStates[(size_t) slot]; }

        /** The state bytes of all event slots, for readers that keep a pointer. */
        const juce::uint8* getEventSlotStates() const noexcept      { return eventSlotStates.data(); }

        /** The chain whose values this source offers. */
        ModulatorChain& getChain() const noexcept   { return chain; }

    private:
        ModulatorChain& chain;

        // Changers take the change lock for the whole change (one at a time); the buffer, its
        // capacity, the length and the count change under the spin lock, which the audio
        // thread only ever tries.
        juce::CriticalSection connectionChangeLock;
        mutable juce::SpinLock connectionLock;
        std::atomic<int> numConnections { 0 };
        juce::HeapBlock<float> connectionValues;
        int connectionCapacity = 0;
        std::atomic<int> connectionLength { 0 };
        std::atomic<bool> unchanged { true };

        std::array<int, maxVoiceAmount> voiceEventSlots;
        std::array<juce::uint8, numEventSlots> eventSlotStates {};
        int lastEventSlot = -1;

        JUCE_DECLARE_NON_COPYABLE (RuntimeTargetSource)
    };

    class ExtraModulatorRuntimeTargetSource;
    struct SelfQueryFunction;
    template <int ChainIndex> struct GetModulationOutput;
    struct SpecialQueryFunctions;

    //==============================================================================
    /** Builds an empty, hidden chain for the owner. */
    ModulatorChain (MainController* mc, const juce::String& chainId, int voiceAmount, int mode, Processor* parent);
    ~ModulatorChain() override;

    //==============================================================================
    // Chain
    Processor* getParentProcessor() override                { return parentProcessor; }
    const Processor* getParentProcessor() const override    { return parentProcessor; }
    Chain::Handler* getHandler() override                   { return &handler; }
    const Chain::Handler* getHandler() const override       { return &handler; }
    void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) override;
    FactoryType* getFactoryType() const override            { return factoryType.get(); }

    ModulatorChainHandler& getModulatorChainHandler() noexcept    { return handler; }

    //==============================================================================
    // Processor
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override   { return nullptr; }
    juce::Identifier getType() const override;
    juce::String getName() const override;
    juce::String getDescription() const override;
    float getAttribute (int) const override                 { return -1.0f; }
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override;
    juce::Colour getColour() const override;
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void resetVoiceHook (bool flag, int voiceIndex) override;

    //==============================================================================
    // Modulation
    /** Replaces the factory type; a real mode change also goes to the children (or, for the
        combined mode, re-prepares the chain).
    */
    void setMode (int newMode, juce::NotificationType n) override;

    /** Stores the value and passes it on to every child. */
    void setAuxiliaryValue (float newValue) override;

    //==============================================================================
    // Voices and events (audio thread: no locks, no allocation)
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void allNotesOff() override;
    void handleEvent (const OrvoEvent& e) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createState (int) const override        { return nullptr; }

    /** Resets the voice in the polyphonic envelopes, and in the monophonic ones only when no
        other voice sounds: their one state is shared by every voice.
    */
    void resetVoiceEnvelopes (int voiceIndex, bool otherVoicesSound);

    /** A chain's values are computed by its slot, never by rendering it as a time modulator. */
    void calculateBlock (int, int) override                 {}

    /** The combined start value of the active voice-start modulators for the voice. */
    float getVoiceStartValue (int voiceIndex) const;

    //==============================================================================
    /** Sets (or, with the mode's neutral value, clears) a constant that replaces the neutral
        value as the initial value; in pitch mode the value is in semitones.
    */
    void setConstantModulationValue (float newValue);

    /** The constant value when set, else the mode's neutral value. */
    float getInitialValue() const noexcept;

    bool hasConstantModulationValue() const noexcept        { return hasConstantValue; }

    /** The combined start value of the monophonic envelopes at the last voice start. */
    float getMonophonicStartValue() const noexcept          { return monophonicStartValue; }

    /** The voice-start chain accepts only voice-start modulators. */
    void setIsVoiceStartChain (bool isVoiceStartOnly);
    bool isVoiceStartOnlyChain() const noexcept             { return isVoiceStartChain; }

    using PostEventFunction = std::function<void (Modulator*, const OrvoEvent&)>;

    /** Called after each modulator has handled an event; empty by default. */
    void setPostEventFunction (const PostEventFunction& f)  { postEventFunction = f; }

    /** True when the kind arrays hold exactly the children and every envelope has the
        chain's voice count.
    */
    bool checkModulatorStructure() const;

    //==============================================================================
    // Activity queries: all false while the chain is bypassed.
    bool isActive() const noexcept;
    bool hasActiveVoiceStartMods() const noexcept;
    bool hasActiveTimeVariantMods() const noexcept;
    bool hasActivePolyEnvelopes() const noexcept;
    bool hasActiveMonoEnvelopes() const noexcept;
    bool hasActiveEnvelopes() const noexcept;
    bool hasOnlyVoiceStartMods() const noexcept;
    bool hasTimeModulation() const noexcept;
    bool hasMonophonicTimeModulation() const noexcept;
    bool hasVoiceModulation() const noexcept;
    bool hasActivePolyMods() const noexcept;

    //==============================================================================
    /** The value editors and sliders show: the value of the last started voice. */
    float getOutputValue() const noexcept                   { return outputValue.load(); }
    void setOutputValue (float v) noexcept                  { outputValue.store (v); }

    /** A factor its owner stores with the chain (a macro source its latest value), 1 until then. */
    float getScaleFactor() const noexcept                   { return scaleFactor.load(); }
    void setScaleFactor (float f) noexcept                  { scaleFactor.store (f); }

    /** How far the chain moves a slider's value and the range its modulators reach. Message thread. */
    ModulationDisplayValue getModulationDisplayValue (double sliderValue, juce::NormalisableRange<double> range) const;

    /** Starts a drag (recording the intensity of every modulator, bypassed or not, in the
        chain's order) or moves each recorded one by delta x 0.333 within its mode's limits.
        Only recorded positions move, so a drag is started on the same chain first. False, and
        nothing changes, when the chain is bypassed or inactive. Message thread.
    */
    bool onModulationDrag (bool start, double delta);

    RuntimeTargetSource& getRuntimeTargetSource() noexcept  { return runtimeTargetSource; }

    /** The combined-mode offsets, null outside combined mode or before preparing. */
    CombinedOffsets* getCombinedOffsets() noexcept          { return offsets.get(); }

    /** When set, a voice whose envelopes ended marks its event slot as ended for networks. */
    void setMarksEndedEventSlots (bool shouldMark) noexcept { marksEndedEventSlots = shouldMark; }
    bool shouldMarkEndedEventSlots() const noexcept         { return marksEndedEventSlots; }

    /** The neutral value of a mode: 0 for pan and offset, 1 otherwise. */
    static float getNeutralValueForMode (int mode) noexcept;

    /** The index of the modulator among the children, -1 when absent. */
    int indexOfModulator (const Modulator* m) const noexcept { return allModulators.indexOf (const_cast<Modulator*> (m)); }

    /** The children of each kind, bypassed or not, and all of them in the user's order. */
    const juce::Array<Modulator*>& getVoiceStartModulators() const noexcept     { return voiceStartModulators; }
    const juce::Array<Modulator*>& getEnvelopeModulators() const noexcept       { return envelopeModulators; }
    const juce::Array<Modulator*>& getTimeVariantModulators() const noexcept    { return timeVariantModulators; }
    const juce::Array<Modulator*>& getAllModulators() const noexcept            { return allModulators; }

    //==============================================================================
    /** The name a user gave the chain in an editor; empty until one is given. The chain's id,
        which saved states and scripts refer to, stays as it is.
    */
    void setDisplayName (const juce::String& newName)         { displayName = newName; }
    const juce::String& getDisplayName() const noexcept       { return displayName; }

private:
    friend class ModulatorChainHandler;
    friend struct ChainSlot;

    void applyAttribute (int, float) override {}

    /** Recomputes the offsets record's flags and zeroes it (after every list change). */
    void updateCombinedOffsets() noexcept;

    /** The combined display state of a combined-mode chain. */
    void getCombinedDisplayState (float& value, float& lower, float& upper, float& offset) const;

    // Set from the thread that changes an owner's attribute while voices start and render.
    std::atomic<bool> hasConstantValue { false };
    std::atomic<float> constantValue { 0.0f };
    RuntimeTargetSource runtimeTargetSource;
    std::vector<float> dragStartIntensities;
    std::unique_ptr<CombinedOffsets> offsets;
    PostEventFunction postEventFunction;

    // Fixed storage: starting a voice of any index must not allocate on the audio thread.
    std::bitset<maxVoiceAmount> activeVoices;

    std::unique_ptr<FactoryType> factoryType;
    ModulatorChainHandler handler;

    juce::Array<Modulator*> voiceStartModulators;
    juce::Array<Modulator*> envelopeModulators;
    juce::Array<Modulator*> timeVariantModulators;

    Processor* parentProcessor;
    juce::Array<Modulator*> allModulators;
    int blockSize = 0;

    float voiceStartValues[maxVoiceAmount];
    float monophonicStartValue = 1.0f;
    bool isVoiceStartChain = false;
    bool marksEndedEventSlots = false;
    juce::String displayName;
    std::atomic<float> outputValue { 1.0f };
    std::atomic<float> scaleFactor { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorChain)
};

//==============================================================================
/** How a modulated processor holds one of its ModulatorChains and computes its values: the
    chain, three block-rate value buffers, the per-voice ramp state and the options the owner
    sets once in its constructor.

    All values lie on the control raster (one per 8 samples, indexed by sample / 8); owners
    read them there or have the slot expand them in place to audio rate. Per block the owner
    calls computeMonophonicValues() once, then computeVoiceValues() for each voice, then
    reads the values. Everything but the constructor, the options and prepareToPlay() runs on
    the audio thread without locks or allocation.
*/
struct ModulatorChain::ChainSlot
{
    using PerEnvelopeFunction = std::function<void (int voiceIndex, EnvelopeModulator* envelope, float* scratchValues,
                                                    int firstControlIndex, int numControlValues)>;

    /** Three 16-byte aligned float buffers (voice, monophonic, scratch) in one block. */
    struct ValueBuffers
    {
        ValueBuffers() = default;
        ValueBuffers (ValueBuffers&&) noexcept;
        ValueBuffers& operator= (ValueBuffers&&) noexcept;

        /** Grows the storage to hold three buffers of the block size (plus alignment) and
            lays the buffers out; a large enough storage keeps its layout. Allocates.
        */
        void setMaxSize (int newBlockSize);

        /** Lays the three buffers out in the storage for the stored block size. */
        void updatePointers() noexcept;

        /** Nulls the buffers and frees the storage. */
        void clear() noexcept;

        bool isInitialised() const noexcept     { return capacity != 0; }

        float* voiceValues = nullptr;
        float* monoValues = nullptr;
        float* scratchBuffer = nullptr;
        juce::HeapBlock<float> data;
        int capacity = 0;
        int blockSize = 0;
    };

    /** Creates the chain for the description's owner; a voice-start description makes a
        voice-start chain.
    */
    explicit ChainSlot (ChainDescription&& description);
    ChainSlot (ChainSlot&&) noexcept;
    ChainSlot& operator= (ChainSlot&&) noexcept;
    ~ChainSlot();

    ModulatorChain* getChain() const noexcept       { return chain.get(); }

    /** Prepares the chain and sizes the buffers (not for voice-start slots). */
    void prepareToPlay (double sampleRate, int blockSize);

    //==============================================================================
    // Audio thread
    /** Starts the voice in the chain and seeds its ramps; returns the voice-start value. */
    float startVoice (int voiceIndex);
    void stopVoice (int voiceIndex);
    void resetVoice (int voiceIndex);
    void handleEvent (const OrvoEvent& e);

    /** Computes the monophonic values of the range (once per range, before the voices). */
    void computeMonophonicValues (int startSample, int numSamples);

    /** Computes the voice's values of the range into currentValues (null: constant). */
    void computeVoiceValues (int voiceIndex, int startSample, int numSamples);

    /** Asks the cache for what computeVoiceValues() reads of the voice: its envelopes'
        states and this slot's values of it. Changes nothing.
    */
    void prefetchVoiceState (int voiceIndex, PrefetchQueue& queue) const noexcept;

    /** Expands the voice's computed values of the range in place to audio rate. */
    void expandVoiceValues (int voiceIndex, int startSample, int numSamples);

    /** Expands the monophonic values of the range in place to audio rate. */
    void expandMonophonicValues (int startSample, int numSamples);

    /** Adds the source into the destination in pan mode, multiplies otherwise. */
    void applyMonophonicValues (float* destination, const float* source, int numValues) const noexcept;

    void clearCurrentValues() noexcept;

    /** Updates the chain's display value (and plotter) from the voice's values. */
    void updateDisplayValue (int voiceIndex, int firstControlIndex, int numControlValues);

    void storeVoiceStartValue (int voiceIndex, float value) noexcept;
    void setConstantVoiceValue (int voiceIndex, float value) noexcept;
    void setDisplayValue (float v) noexcept         { chain->setOutputValue (v); }

    /** Stores the factor in the chain. Audio thread: lock-free. */
    void setScaleFactor (float f) noexcept          { chain->setScaleFactor (f); }

    //==============================================================================
    // Options: set by the owner right after creating its slots.
    void setExpandToAudioRate (bool shouldExpand) noexcept      { expandToAudioRate = shouldExpand; }
    void setIncludeMonophonicValues (bool shouldInclude) noexcept   { includeMonophonicValues = shouldInclude; }
    void setCopyMonophonicValues (bool shouldCopy) noexcept     { pointToMonophonicValues = ! shouldCopy; }

    /** For owners that expand every voice's values: a block of held envelopes that would
        expand to nothing is then passed on as the constant without being computed.
    */
    void setPassHeldValuesAsConstant (bool shouldPass) noexcept { passHeldValuesAsConstant = shouldPass; }

    /** Whether the chain's monophonic (block-rate) values go into the values the owner reads
        (the same option as setIncludeMonophonicValues()).
    */
    void setApplyMonophonicValuesToVoices (bool shouldApply) noexcept   { setIncludeMonophonicValues (shouldApply); }

    /** Option B: the owner reads its own copy of the monophonic values rather than the shared
        buffer, so that expanding them in place leaves that buffer at control rate (the same
        option as setCopyMonophonicValues()).
    */
    void setSlotOptionB (bool shouldCopy) noexcept              { setCopyMonophonicValues (shouldCopy); }

    //==============================================================================
    // Readers
    float* getModulationValues (int index) const noexcept       { return currentValues != nullptr ? currentValues + index : nullptr; }
    float* getBlockRateValues (int sample) const noexcept       { return currentValues != nullptr ? currentValues + sample / 8 : nullptr; }
    float* getMonophonicModulationValues (int index) const noexcept;
    float getModulationValueAtSample (int sample) const noexcept    { return currentValues != nullptr ? currentValues[sample / 8] : currentConstantValue; }
    float getModulationValueAt (int index) const noexcept       { return currentValues != nullptr ? currentValues[index] : currentConstantValue; }
    float getConstantValue() const noexcept                     { return currentConstantValue; }
    float* getScratchBuffer() const noexcept                    { return buffers.scratchBuffer; }

    //==============================================================================
    PerEnvelopeFunction perEnvelopeFunction;
    std::unique_ptr<ModulatorChain> chain;
    int type = ModulatorChain::NormalChain;
    ValueBuffers buffers;

    bool expandToAudioRate = false;
    bool includeMonophonicValues = true;
    bool pointToMonophonicValues = true;
    bool clampToUnitRange = false;
    bool alwaysComputeValues = false;
    bool passHeldValuesAsConstant = false;

    float currentConstantValue = 1.0f;
    float firstMonophonicValue = 1.0f;
    float lastStartValue = 1.0f;
    float lastMonophonicTarget = 0.0f;

    /** False until the first monophonic values are computed: that first range starts at its
        own target instead of ramping from 0, so the chain does not fade in over whatever the
        first host block happens to be.
    */
    bool hasMonophonicTarget = false;
    float voiceStartRamp[maxVoiceAmount];
    float lastVoiceValue[maxVoiceAmount];
    float lastMonophonicValue = 1.0f;
    float* currentValues = nullptr;

    /** The voices started through this slot and not yet reset. */
    std::bitset<maxVoiceAmount> soundingVoices;

private:
    /** Writes a ramp from start to end over numValues (all end values when they are close). */
    static void writeRamp (float* destination, float start, float end, int numValues) noexcept;

    /** Writes the ramp from the last monophonic target to the new one and keeps the new one. */
    void rampMonophonicValues (float* destination, float target, int numValues) noexcept;

    /** The voice's value when its start ramp and every active envelope hold one value over
        the range and that value is the voice's last one, so that the block would expand to
        nothing: true with the value. False where anything else needs the block.
    */
    bool computeHeldVoiceValue (int voiceIndex, float startValue, bool useMono, float& value) const noexcept;

    /** Adds in pan mode, multiplies otherwise. */
    void combine (float* destination, const float* source, int numValues) const noexcept;

    float clampIfNeeded (float v) const noexcept    { return clampToUnitRange ? juce::jlimit (0.0f, 1.0f, v) : v; }

    JUCE_LEAK_DETECTOR (ChainSlot)
};

} // namespace orvo
