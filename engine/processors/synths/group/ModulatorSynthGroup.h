#pragma once

#include "engine/processors/chains/Chain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthSound.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

namespace orvo
{

class ModulatorSynthGroupVoice;

//==============================================================================
/** The one sound of a synth group. It applies to every note, channel and velocity, so that
    every note-on starts exactly one group voice; the children choose their own sounds.
*/
class ModulatorSynthGroupSound  : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override           { return true; }
    bool appliesToChannel (int) override        { return true; }
    bool appliesToVelocity (int) override       { return true; }
};

//==============================================================================
/** A sound generator that plays up to eight child generators as one instrument.

    Each note starts one ModulatorSynthGroupVoice, which starts, renders, mixes, stops and
    resets the matching voices of the children. On top of layering, the group offers
    frequency modulation (one child's output drives another child's pitch sample by sample)
    and unison (up to 16 detuned, stereo-spread copies of every note, shaped by the detune
    and spread modulation chains). Containers and other groups cannot be its children.
*/
class ModulatorSynthGroup  : public ModulatorSynth,
                             public Chain
{
public:
    /** The attribute indexes after those of every sound generator. */
    enum SpecialParameters
    {
        EnableFM = numModulatorSynthParameters,
        CarrierIndex,
        ModulatorIndex,
        UnisonoVoiceAmount,
        UnisonoDetune,
        UnisonoSpread,
        ForceMono,
        KillSecondVoices,
        numSynthGroupParameters
    };

    /** The child indexes of the two extra modulation chains, after the four of every generator. */
    enum GroupChains
    {
        DetuneModulation = numInternalChains,
        SpreadModulation,
        numGroupChains
    };

    /** The most children a group holds; further ones are refused. */
    static constexpr int maxChildren = 8;

    /** The capacity of the child-sound records; their count saturates one below it. */
    static constexpr int maxChildSoundRecords = 256;

    /** The voice limit that the unison amount divides. */
    static constexpr int maxUnisonVoiceLimit = 256;

    /** The most unison voices a note plays: one per unison slot of a group voice. */
    static constexpr int maxUnisonoVoiceAmount = 16;

    //==============================================================================
    /** Adds and removes the group's children and keeps every group voice in step. */
    class ModulatorSynthGroupHandler  : public Chain::Handler
    {
    public:
        explicit ModulatorSynthGroupHandler (ModulatorSynthGroup* ownerGroup) noexcept  : group (ownerGroup) {}
        ~ModulatorSynthGroupHandler() override = default;

        /** Appends a sound generator (the sibling is ignored). A ninth child is refused and
            deleted, as the chain owns what it is given. Message or loading thread.
        */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;
        int getNumProcessors() const override;

        /** Deletes every child at once, without a lock: only for groups outside the running tree. */
        void clear() override;

    private:
        ModulatorSynthGroup* group;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthGroupHandler)
    };

    //==============================================================================
    /** Walks the children of a group, never more than the handler counts. */
    class ChildSynthIterator
    {
    public:
        enum Mode
        {
            SkipDisabledChildren = 0,   ///< only children whose enabled bit is set
            CarrierWhenFmWorks,         ///< only the carrier while FM works, else every child
            AllChildren
        };

        ChildSynthIterator (const ModulatorSynthGroup& group, int mode) noexcept;

        /** The next child, null at the end. */
        ModulatorSynth* next() noexcept;

    private:
        const ModulatorSynthGroup& group;
        const int mode;
        int index = 0;
        bool carrierDone = false;
    };

    /** A child and the number of its sounds that the current note starts. */
    struct ChildSoundRecord
    {
        ModulatorSynth* synth = nullptr;
        int numSoundsToStart = 0;
    };

    //==============================================================================
    ModulatorSynthGroup (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthGroup() override;

    static juce::Identifier getClassType()              { return "SynthGroup"; }

    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "Synthesiser Group"; }
    juce::String getDescription() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    ProcessorDocumentation* createDocumentation() const override;

    //==============================================================================
    /** The four chains of every generator, the detune and spread chains, then the children. */
    int getNumOwnChains() const override                { return numGroupChains; }
    int getNumChildProcessors() const override;
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** The detune and spread attributes show their chains' modulation; none for the others. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int attributeIndex) const override;

    /** Prepares the group and then every child with the same values. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The generator's tree plus the FM and unison settings ("ForceMono" is not stored). */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** The child voices held by the active group voices. */
    int getNumActiveVoices() const override;

    /** The group's chains and voice effects, then every child's chains. Audio thread. */
    void computeChainsBeforeVoices (int startSample, int numSamples) override;

    /** The group's chains and effects, then the enabled children's modulators. Audio thread. */
    void handleEventBeforeVoices (const OrvoEvent& e) override;

    /** Resets the group voices, the master effects and then every child. */
    void resetAllVoices() override;

    /** Flags every active group voice and the children's voices of the same index. Audio thread. */
    void killAllVoices() override;

    /** Collects every enabled child's matching sounds; the group itself always starts one voice. */
    int gatherMatchingSounds (const OrvoEvent& e) override;

    void clearInternalBuffer() override;

    /** Retriggered notes: kills older group voices of the note when "KillSecondVoices" is on. */
    void markVoiceForKilling (ModulatorSynthVoice* v) override;

    /** The group's own limit first; then group voices die until every child has room for
        its sounds times the unison amount. Audio thread.
    */
    bool enforceVoiceLimit (int numVoicesToStart) override;

    //==============================================================================
    Processor* getParentProcessor() override            { return nullptr; }
    const Processor* getParentProcessor() const override   { return nullptr; }
    Chain::Handler* getHandler() override               { return &handler; }
    const Chain::Handler* getHandler() const override   { return &handler; }
    void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) override  { factoryType = std::move (newFactoryType); }
    FactoryType* getFactoryType() const override        { return factoryType.get(); }

    //==============================================================================
    /** Whether the child at the index takes part in events and sound gathering. */
    void setChildEnabled (int index, bool shouldBeEnabled) noexcept;
    void setAllChildrenEnabled (bool shouldBeEnabled) noexcept;
    bool isChildEnabled (int index) const noexcept;

    //==============================================================================
    /** Recomputes whether FM works once the kill-state handler has silenced the voices. */
    void checkFmState();

    /** A text for the editor that says why FM works or not. */
    juce::String getFMState() const;

    bool isFMWorking() const noexcept                   { return fmCorrectlySetup.load(); }

    /** Whether the child that "CarrierIndex" named when it was last set is a sampler: a
        retriggered note then follows the sampler's own kill rule.
    */
    bool isCarrierSampler() const noexcept              { return carrierIsSampler.load(); }

    /** The child named by "CarrierIndex" (counted from 1), or null. */
    ModulatorSynth* getFMCarrier() const noexcept;

    /** The child named by "ModulatorIndex", only while FM works. */
    ModulatorSynth* getFMModulator() const noexcept;

    //==============================================================================
    /** Amounts below 2 give 1 and amounts above maxUnisonoVoiceAmount give that maximum (also
        when a saved group is restored); the detune and spread chains run only with more than
        one voice, and the voice limit becomes 256 divided by the amount.
    */
    void setUnisonoVoiceAmount (int newAmount);
    void setUnisonoDetuneAmount (float semitones) noexcept  { unisonoDetune.store (semitones); }
    void setUnisonoSpreadAmount (float spread) noexcept     { unisonoSpread.store (spread); }

    /** The detune or spread chain's value for the voice now rendering, at the start of the
        range. Audio thread.
    */
    float getDetuneModValue (int startSample) const noexcept;
    float getSpreadModValue (int startSample) const noexcept;

    ModulatorChain* getDetuneChain() const noexcept;
    ModulatorChain* getSpreadChain() const noexcept;

    /** The records that gatherMatchingSounds() filled for the current note-on. */
    int getNumChildSoundRecords() const noexcept        { return numChildSoundRecords; }
    const ChildSoundRecord& getChildSoundRecord (int index) const noexcept    { return childSoundRecords[(size_t) index]; }

private:
    friend class ModulatorSynthGroupHandler;

    ModulatorSynth* getChildAtFmIndex (int oneBasedIndex) const noexcept;
    ModulatorSynthGroupVoice* getGroupVoice (int index) const noexcept;
    float getSlotValueAt (int slotIndex, int startSample) const noexcept;

    const int numVoices;
    juce::OwnedArray<ModulatorSynth> children;
    std::bitset<ModulatorSynth::maxVoices> childEnabledStates;
    ModulatorSynthGroupHandler handler;
    std::unique_ptr<FactoryType> factoryType;

    std::array<ChildSoundRecord, maxChildSoundRecords> childSoundRecords {};
    int numChildSoundRecords = 0;

    std::atomic<bool> fmEnabled { false };
    std::atomic<int> carrierIndex { -1 };
    std::atomic<int> modulatorIndex { -1 };
    std::atomic<bool> fmCorrectlySetup { false };
    std::atomic<bool> carrierIsSampler { false };

    std::atomic<int> unisonoVoiceAmount { 1 };
    std::atomic<double> unisonoDetune { 0.0 };
    std::atomic<float> unisonoSpread { 1.0f };

    std::atomic<bool> forceMono { false };
    std::atomic<bool> killSecondVoices { true };

    bool beingDestroyed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSynthGroup)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthGroup)
};

} // namespace orvo
