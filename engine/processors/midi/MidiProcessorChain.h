#pragma once

#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/midi/MidiProcessor.h"

#include <array>

namespace orvo
{

//==============================================================================
/** The registry of MIDI processor types: the script processor, the transposer, the MIDI
    player and the choke-group processor, followed from index 4 by the compiled script
    processors.
*/
class MidiProcessorFactoryType  : public FactoryType
{
public:
    /** The rows of the built-in types. */
    enum BuiltInTypeIndex
    {
        scriptProcessorIndex = 0,
        transposerIndex,
        midiPlayerIndex,
        chokeGroupProcessorIndex
    };

    /** The number of types listed before the compiled script processors. */
    static constexpr int numBuiltInTypes = 4;

    /** Builds a MIDI processor of one type; areas above this one register theirs. */
    using Creator = std::unique_ptr<Processor> (*) (MainController* mc, const juce::String& id);

    /** Lets types whose class lives in a higher area (the script processor) be created by
        every MIDI processor factory that lists them. Call at start-up, before any chain
        creates processors; a second registration of a type replaces the first.
    */
    static void registerCreator (const juce::Identifier& type, Creator creator) noexcept;

    /** The creator registered for the type, or null. */
    static Creator findCreator (const juce::Identifier& type) noexcept;

    explicit MidiProcessorFactoryType (Processor* ownerProcessor);
    ~MidiProcessorFactoryType() override;

    /** The first four permitted types as items startId .. startId + 3, then the compiled
        script processors in a sub-menu.
    */
    int addTypesToMenu (juce::PopupMenu& menu, int startId) const override;

    /** Builds the type with the owner's controller and hands it the owner synth (the owner
        when that is a sound generator); null for an index without a type, when the owner is
        gone, and for a type whose creator lives in a higher area that registered none.
    */
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& processorId) override;

    const juce::Array<TypeEntry>& listTypes() const override   { return typeNames; }

private:
    juce::Array<TypeEntry> typeNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessorFactoryType)
};

//==============================================================================
/** The chain of MIDI processors that every sound generator runs its events through before
    it renders its voices.

    Each processor sees every event of the block in order and may change or ignore it; events
    that processors add wait in the future buffer until their block comes. Processors that
    handle the whole buffer (the MIDI player) get it first, once per block. The handler adds
    and removes processors under the iterator and audio locks, so the audio thread never sees
    a half-changed list.
*/
class MidiProcessorChain  : public MidiProcessor,
                            public Chain
{
public:
    //==============================================================================
    /** Note-offs to copy onto notes attached to a source note: a fixed table of entries,
        each with a source event id and up to 15 attached ids (0 marks a free place).
        Nothing allocates once the table exists.
    */
    class AttachedNoteTable
    {
    public:
        static constexpr int numEntries = 256;
        static constexpr int numAttachedPerEntry = 15;

        struct Entry
        {
            juce::uint16 sourceId = 0;
            std::array<juce::uint16, numAttachedPerEntry> attachedIds {};
        };

        /** Adds the attached id to the source's entry (first free place), or starts a new
            entry; false when the entry or the table is full.
        */
        bool attachNote (juce::uint16 sourceId, juce::uint16 attachedId) noexcept;

        /** For a note-off whose id is a source: adds an artificial copy with each attached id
            to the buffer and forgets the entry. Audio thread.
        */
        void addAttachedNoteOffs (const OrvoEvent& noteOff, OrvoEventBuffer& buffer) noexcept;

        int getNumEntries() const noexcept                  { return numUsed; }
        const Entry& getEntry (int index) const noexcept    { return entries[(size_t) index]; }

    private:
        void removeEntry (int index) noexcept;

        std::array<Entry, numEntries> entries {};
        int numUsed = 0;
    };

    //==============================================================================
    /** Adds, removes and lists the processors of one MIDI chain. */
    class MidiProcessorChainHandler  : public Chain::Handler
    {
    public:
        explicit MidiProcessorChainHandler (MidiProcessorChain* ownerChain);
        ~MidiProcessorChainHandler() override;

        /** Prepares and links the processor and inserts it before the sibling (or at the end)
            under the iterator and audio locks; whole-buffer processors move ahead of the
            others. Never on the audio thread.
        */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;

        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;

        int getNumProcessors() const override;

        /** Tells the listeners, then deletes every processor (taken out of the chain under
            the locks first).
        */
        void clear() override;

    private:
        MidiProcessorChain* chain;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessorChainHandler)
    };

    //==============================================================================
    MidiProcessorChain (MainController* mc, const juce::String& chainId, Processor* ownerProcessor);
    ~MidiProcessorChain() override;

    //==============================================================================
    juce::Identifier getType() const override;
    juce::String getName() const override;
    juce::String getDescription() const override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override       { return nullptr; }

    float getAttribute (int) const override                                  { return 1.0f; }
    void applyAttribute (int, float) override                                {}

    Processor* getChildProcessor (int processorIndex) override               { return handler.getProcessor (processorIndex); }
    const Processor* getChildProcessor (int processorIndex) const override   { return handler.getProcessor (processorIndex); }
    int getNumChildProcessors() const override                               { return handler.getNumProcessors(); }

    /** Stores the sample rate and block size and prepares every processor with them, in order. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Runs the processors on one event in order (Audio thread). A bypassed chain only
        swallows timer events; a bypassed processor swallows its own timer events.
    */
    void processEvent (OrvoEvent& e) override;

    //==============================================================================
    Processor* getParentProcessor() override                 { return parentProcessor; }
    const Processor* getParentProcessor() const override     { return parentProcessor; }

    Chain::Handler* getHandler() override                    { return &handler; }
    const Chain::Handler* getHandler() const override        { return &handler; }

    void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) override;
    FactoryType* getFactoryType() const override             { return factoryType.get(); }

    //==============================================================================
    /** The block step, called by the sound generator with its events before it renders any
        voice: attached note-offs, whole-buffer processors, the per-event pass and the exchange
        with the future buffer. Audio thread: no allocation, no locks.
    */
    void renderNextEventBuffer (OrvoEventBuffer& buffer, int numSamples);

    /** Queues an event made by a processor; it enters the stream in the block of its
        timestamp. Audio thread.
    */
    void addArtificialEvent (const OrvoEvent& e);

    /** Moves the first pending artificial event with that id to the timestamp; false when
        none is pending. Audio thread.
    */
    bool setArtificialTimestamp (juce::uint16 eventId, int timestamp);

    /** With true a note-off that comes before its own delayed note-on cancels both, and an
        empty attached-note table is created; false drops the table. Called from scripts.
    */
    void setFixNoteOnAfterNoteOff (bool shouldBeFixed);
    bool isFixNoteOnAfterNoteOffEnabled() const noexcept     { return fixNoteOnAfterNoteOff; }

    /** The note attachments of the scripts; null unless setFixNoteOnAfterNoteOff (true). */
    AttachedNoteTable* getAttachedNoteTable() noexcept       { return attachedNotes.get(); }

    /** The artificial events waiting for their block. */
    const OrvoEventBuffer& getFutureEventBuffer() const noexcept    { return futureEvents; }

private:
    //==============================================================================
    /** Puts every timestamp back on the 8-sample raster within the block. */
    static void snapToRaster (OrvoEventBuffer& buffer, int numSamples) noexcept;

    bool fixNoteOnAfterNoteOff = false;
    std::unique_ptr<AttachedNoteTable> attachedNotes;
    std::unique_ptr<FactoryType> factoryType;
    Processor* parentProcessor;
    MidiProcessorChainHandler handler { this };
    juce::OwnedArray<MidiProcessor> processors;
    juce::Array<juce::WeakReference<MidiProcessor>> wholeBufferProcessors;
    OrvoEventBuffer futureEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessorChain)
};

} // namespace orvo
