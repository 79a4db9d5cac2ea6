#pragma once

#include "engine/foundation/events/MidiChannelFilterData.h"
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <memory>

namespace orvo
{

class NoMidiInputConstrainer;

//==============================================================================
/** The container of sound generators: a generator without voices of its own that holds an
    ordered list of child generators, sums them in its internal buffer and routes the result
    into its parent. One instance is the root of the module tree (the main synth chain);
    containers also nest inside each other.

    As the main synth chain it is also the kill-state handler's voice handler, and its macro
    controls are the instrument's.
*/
class ModulatorSynthChain  : public ModulatorSynth,
                             public MacroControlBroadcaster,
                             public Chain,
                             public KillStateHandler::VoiceHandler
{
public:
    //==============================================================================
    /** Performs every change of the container's children. */
    class ModulatorSynthChainHandler  : public Chain::Handler
    {
    public:
        explicit ModulatorSynthChainHandler (ModulatorSynthChain* ownerChain) noexcept  : chain (ownerChain) {}
        ~ModulatorSynthChainHandler() override = default;

        /** Adds a sound generator before the sibling (appended when the sibling is no child). */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        Processor* getProcessor (int processorIndex) override;
        const Processor* getProcessor (int processorIndex) const override;
        int getNumProcessors() const override;

        /** The main synth chain deletes its children at once; nested containers hand them to
            the controller's asynchronous removal.
        */
        void clear() override;

    private:
        ModulatorSynthChain* chain;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthChainHandler)
    };

    //==============================================================================
    ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthChain() override;

    static juce::Identifier getClassType()              { return "SynthChain"; }

    //==============================================================================
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "Container"; }
    juce::String getDescription() const override        { return "A container for other Sound generators."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** The four internal chains, then the child generators. */
    int getNumChildProcessors() const override;
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;

    /** Prepares the base and then every child with the same values. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The base tree; the main synth chain adds its package name and its macros. */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The main synth chain also sets the controller's channel count; every child's matrix
        follows the new count.
    */
    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override       {}

    //==============================================================================
    /** Renders every child that is not bypassed into the internal buffer, applies the
        container's gain modulation and effects and adds the sum into the output through the
        routing matrix. The main synth chain first marks events of disabled MIDI channels as
        ignored. Audio thread: no allocation, no locks.
    */
    void renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents) override;

    /** Empties the whole tree below the container and brings its own settings back to their
        defaults; its id and package name stay. Used by the controller's reset on the main
        synth chain. Message or loading thread.
    */
    void reset();

    //==============================================================================
    /** The sum of the children's active voices. */
    int getNumActiveVoices() const override;

    /** False while bypassed; else true when a child sounds or the effect tail rings. */
    bool areVoicesActive() const override;

    /** Kills every child's voices, then starts the master effects' tails. Audio thread. */
    void killAllVoices() override;

    /** Resets every child's voices and the master effects' fades. Audio thread. */
    void resetAllVoices() override;

    /** True while the container is part of the running module tree. */
    bool isMainChainLive() const override               { return isLive(); }

    /** A container never gets a default envelope. */
    void ensureDefaultEnvelope() override               {}

    //==============================================================================
    Processor* getParentProcessor() override            { return nullptr; }
    const Processor* getParentProcessor() const override   { return nullptr; }
    Chain::Handler* getHandler() override               { return &handler; }
    const Chain::Handler* getHandler() const override   { return &handler; }
    void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) override  { factoryType = std::move (newFactoryType); }
    FactoryType* getFactoryType() const override        { return factoryType.get(); }

    //==============================================================================
    /** The MIDI channels that reach the children of the main synth chain; changed in place. */
    MidiChannelFilterData& getActiveChannelData() noexcept          { return activeChannelData; }

    /** Copies the 16 channel flags and the all-channels flag. */
    void setActiveChannelData (const MidiChannelFilterData& data) noexcept  { activeChannelData.restoreFromData (data.exportData()); }

    juce::String getPackageName() const                 { return packageName; }
    void setPackageName (const juce::String& newName)   { packageName = newName; }

    int getNumVoices() const noexcept                   { return numVoices; }

    /** True when this container is the controller's main synth chain (the module tree's root). */
    bool isTheMainSynthChain() const;

private:
    int numVoices;
    juce::Array<ModulatorSynth*> synths;
    ModulatorSynthChainHandler handler;

    std::unique_ptr<FactoryType> factoryType;
    std::unique_ptr<NoMidiInputConstrainer> constrainer;

    juce::String packageName;
    MidiChannelFilterData activeChannelData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSynthChain)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSynthChain)
};

} // namespace orvo
