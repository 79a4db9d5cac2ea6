#pragma once

#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/base/RuntimeTargetHolder.h"
#include "engine/processors/base/SoundGeneratorFollower.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/hosts/FactoryBase.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvo
{

class MainController;
class Processor;

//==============================================================================
/** The common part of the modules that run one compiled DSP network chosen by id: the
    network's node, its parameters as module attributes, its channel routing and its stored
    state. It is not a Processor itself; every concrete host is a module and this class.

    A network change builds the new node on a thread that is not the audio thread (while the
    audio runs, on the sample-loading thread after the kill-state handler has silenced the
    voices) and exchanges it under the node's write lock; the old node is destroyed there,
    never on the audio thread. The audio side only try-locks the node and passes the block
    through unprocessed in the rare block that meets the exchange.
*/
class HardcodedSwappableEffect  : public HotswappableProcessor,
                                  public ProcessorWithDynamicExternalData,
                                  public ProcessorWithCustomFilterStatistics,
                                  public SoundGeneratorFollower,
                                  public RuntimeTargetHolder
{
public:
    /** The network id of a host that never chose one. */
    static constexpr const char* noNetworkId = "No network";

    HardcodedSwappableEffect (MainController* mc, bool isPolyphonic);
    ~HardcodedSwappableEffect() override;

    //==============================================================================
    /** Chooses the network with that id (exact match). While the instrument plays the change
        runs on the sample-loading thread through the kill-state handler and this answers
        whether the id is known; otherwise it runs at once and answers whether a node runs now.
        The flag has no effect.
    */
    bool setEffect (const juce::String& networkId, bool synchronously) override;

    /** Exchanges networks, attributes and values with another host of the same polyphony. */
    bool swap (HotswappableProcessor* other) override;

    /** The factory's network ids in factory order; empty without a factory. */
    juce::StringArray getModuleList() const override;

    const Processor* getCurrentEffect() const override;
    Processor* getCurrentEffect() override;
    juce::String getCurrentEffectId() const override
    {
        // The loading thread changes it while the message thread reads it.
        const juce::SpinLock::ScopedLockType sl (currentEffectLock);
        return currentEffect;
    }

    /** One object per network parameter: "text", "min", "max", "stepSize", "middlePosition",
        "defaultValue"; an empty array without a node.
    */
    juce::var getParameterProperties() const override;

    /** Stops network changes and tempo updates, gives the node back to its runtime targets and
        lets go of it and of its data: the host passes audio through from then on.
    */
    void shutdownForRemoval() override;

    //==============================================================================
    /** The ids of the module that no network parameter may take. */
    virtual juce::StringArray getFixedParameterIds() const  { return { "Type", "Bypassed", "ID", "Network" }; }

    /** The number of the module's own attributes in front of the network parameters. */
    virtual int getParameterOffset() const                  { return 0; }

    /** Builds the channel index list from the module's routing and compares it with the
        network's channel count.
    */
    virtual bool checkHardcodedChannelCount();

    /** Prepares and resets the node for the module's sample rate and block size. */
    virtual juce::Result prepareOpaqueNode (lattix::OpaqueNode* node);

    /** The module's chain slots whose chains may drive the network's modulated parameters;
        none in the base.
    */
    virtual std::vector<ModulatorChain::ChainSlot>* getModulationChains() noexcept     { return nullptr; }

    /** The module's own modulation source that the node is offered last; none in the base. */
    virtual ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationTargetSource() noexcept  { return nullptr; }

    /** Brings the source's chain slots in line with the running network's modulated
        parameters: a slot without a connected parameter is bypassed, a connected one takes
        its parameter's mode and starts at its last value.
    */
    void updateModulationTargetSource (ModulatorChain::ExtraModulatorRuntimeTargetSource& source);

    /** The source's query for the chain of network parameter i's modulation slot; none when
        the parameter has no modulation slot or the slot has no chain.
    */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFor (const ModulatorChain::ExtraModulatorRuntimeTargetSource& source,
                                                                      int parameterIndex) const;

    /** The chain slot index that drives a modulation slot of the network. */
    virtual int getModulationSlotIndex (int modulationSlot) const noexcept            { return modulationSlot; }

    /** The running network's table of modulated parameters (a copy taken at the change). */
    const lattix::modulation::ParameterProperties& getParameterPropertyTable() const noexcept  { return parameterProperties; }

    /** The relay that passes the controller's tempo to the network's nodes. */
    kurn::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept   { return tempoSyncer; }

    /** The value the network's public modulation slot last published, when it changed since
        the last call (and clears the flag). Audio thread: allocates nothing and never waits.
    */
    bool takeModValue (double& v) noexcept;

    /** Offers the node every runtime source of the controller (global cables, the global
        modulators, neural networks) to connect to or drop. Off the audio thread.
    */
    void connectNodeToRuntimeTargets (lattix::OpaqueNode* node, bool connect);

    /** The running node takes the runtime sources again, or gives them all back (also while
        the host shuts down, when no network change runs any more). Waits for a network change
        on the loading thread; the audio leaves the node out meanwhile. Message thread.
    */
    void connectAllRuntimeTargets (Processor* processor) override;
    void disconnectAllRuntimeTargets (Processor* processor) override;

    /** Moved to another sound generator: the node gives the old pitch chain back and takes
        the new one (with the controller's sources offered again).
    */
    void soundGeneratorMayHaveChanged() override;

    //==============================================================================
    /** Stores and applies one network parameter; the value reaches the node's setter on the
        calling thread. Audio-thread safe (host automation): no allocation, try-locks only.
    */
    void setHardcodedAttribute (int parameterIndex, float newValue) noexcept;

    /** The last value of network parameter i; 0 outside the range. */
    float getHardcodedAttribute (int parameterIndex) const noexcept;

    /** Writes "Network" and one property per network parameter into the module's tree. */
    juce::ValueTree writeHardcodedData (juce::ValueTree& v) const;

    /** Chooses the stored network (at once, under the change gate) and applies the stored
        parameter values and data.
    */
    void restoreHardcodedData (const juce::ValueTree& v);

    /** Runs the network on the routed channels of the range. False without a node, with a
        wrong channel count, or in the block that meets a network change. Audio thread.
    */
    bool processHardcoded (juce::AudioSampleBuffer& b, const OrvoEventBuffer* events, int startSample, int numSamples) noexcept;

    //==============================================================================
    bool hasNode() const noexcept                           { return nodePresent.load(); }

    /** The running network's node (null without one); message thread, for inspection. */
    lattix::OpaqueNode* getOpaqueNode() const noexcept      { return opaqueNode.get(); }
    bool areChannelsOk() const noexcept                     { return channelsOk.load(); }
    int getNumNetworkParameters() const noexcept            { return numParameters; }
    bool isPolyphonic() const noexcept                      { return polyphonic; }

    /** The range of network parameter i (an identity range outside the parameters). */
    lattix::ParameterRange getNetworkParameterRange (int i) const noexcept
    {
        return juce::isPositiveAndBelow (i, parameterRanges.size()) ? parameterRanges.getReference (i) : lattix::ParameterRange();
    }

    /** The last preparation or validation message; empty when all is well. */
    juce::String getLastErrorMessage() const                { return lastError; }

    /** The last preparation or validation message, delivered on the message thread. */
    LambdaBroadcaster<juce::String>& getErrorBroadcaster() noexcept     { return errorBroadcaster; }

    /** (network id, data changed, has parameters) after each change, on the message thread;
        listeners hear the last values of a burst.
    */
    LambdaBroadcaster<juce::String, int, bool>& getNetworkChangeBroadcaster() noexcept  { return networkChangeBroadcaster; }

    /** The node's tail and suspension flags (false and true without a node). */
    bool nodeHasTail() const noexcept;
    bool nodeCanSuspend() const noexcept;

    /** A data object that was replaced is linked into the running network again. */
    void onDataObjectChanged (kurn::ExternalData::DataType t, int index) override;

    /** The stored key of a parameter name: the name without " \t\n/-+.,". */
    static juce::String getCleanedParameterKey (const juce::String& name);

    lattix::VoiceIndexHandler& getVoiceIndexHandler() noexcept    { return voiceIndexHandler; }

protected:
    /** Hands the tempo syncer the controller's routing manager when the controller holds one,
        so the network's event-data nodes find the event-data table.
    */
    void linkRoutingManager() noexcept;

    /** Waits for a network change under way on the loading thread and keeps later ones from
        starting. A change calls this host's virtual members, so each host type calls it first
        in its destructor, before its own part is gone.
    */
    void stopNetworkChanges();

    /** The concrete host as module. */
    virtual Processor& asProcessor() noexcept = 0;
    const Processor& asProcessor() const noexcept           { return const_cast<HardcodedSwappableEffect*> (this)->asProcessor(); }

    /** The module's list of attribute ids, which a network change rebuilds. */
    virtual juce::Array<juce::Identifier>& getAttributeIds() noexcept = 0;

    /** Called once a network change is complete (on the changing thread). */
    virtual void networkChanged()                           {}

    /** Runs the node's block process; the node read lock is held. Audio thread. */
    virtual void processNetwork (lattix::BlockData& d) noexcept;

    /** Runs the block with the connected modulation chains driving their parameters: in
        sub-blocks of the network's modulation block size, each parameter set from its chain's
        value at the sub-block's position (startSample is the range's position in the module's
        block). The node read lock is held. Audio thread.
    */
    void processNetworkWithChains (lattix::BlockData& d, int startSample) noexcept;

    /** Runs the network over one channel of values from 0 (the modulator hosts), with the
        voice index handler set to the voice (-1: none) around it. False without a node, with
        a wrong channel count or in the block that meets a network change. Audio thread.
    */
    bool processValues (float* values, int numValues, int voiceIndex) noexcept;

    /** Runs the network on the channels (a voice's own buffer), with the voice index handler
        set to the voice (-1: none) around it. False as processValues(). Audio thread.
    */
    bool processChannels (float** channels, int numChannels, int numSamples, int voiceIndex, int startSample = 0) noexcept;

    /** The channel count of the running network (0 without one). */
    int getNetworkChannelCount() const noexcept             { return nodeChannels; }

    /** Gives the node the module's data objects it declares (created on demand); the
        data-changed answer tells whether any count differs from the module's.
    */
    bool linkDataObjects (lattix::OpaqueNode& node);

    /** Builds and installs the network on the calling thread (never the audio thread). */
    bool changeNetwork (const juce::String& networkId);

    /** Takes the node out under the node lock, so the audio side sees the host without one,
        and gives it back to the factory (never on the audio thread).
    */
    void releaseNode();

    /** Guards the node and its parameters: the audio side try-reads, the change writes. */
    mutable SpinReadWriteLock nodeLock;

    MainController* mainController;
    std::unique_ptr<lattix::dll::FactoryBase> factory;
    std::unique_ptr<lattix::OpaqueNode> opaqueNode;
    lattix::VoiceIndexHandler voiceIndexHandler;

    std::array<int, lattix::BlockData::maxChannels> channelIndexes {};
    int numChannelIndexes = 0;

    /** Processing runs only while the routed channels match the network's. */
    std::atomic<bool> channelsOk { false };

    /** Whether a node is held, for readers outside the node lock. */
    std::atomic<bool> nodePresent { false };

private:
    void setCurrentEffectId (const juce::String& newId);

    /** Held by every network change for its whole run; closed by stopNetworkChanges(). Shared, as
        the queued change may outlive the host.
    */
    struct NetworkChangeGate
    {
        std::mutex lock;
        bool open = true;

        /** Set by a move that found the gate taken: its holder follows the move when done. */
        std::atomic<bool> moveWaiting { false };
    };

    /** Gives the node the pitch chain of the sound generator the module now sits in, when
        a move is waiting. The gate is held.
    */
    void followMoveUnderGate();

    /** Runs a change of the network (a new id, a restored state) holding the gate, then any
        move that waited for it. False when the host is gone or shuts down.
    */
    static bool changeUnderGate (const std::shared_ptr<NetworkChangeGate>& gate,
                                 const juce::WeakReference<HardcodedSwappableEffect>& safeThis,
                                 const std::function<bool (HardcodedSwappableEffect&)>& change);

    /** The exchange of swap(); both hosts' gates are held. */
    void swapUnderGates (HardcodedSwappableEffect& other);

    /** The steps of restoreHardcodedData(); the gate is held. */
    void restoreUnderGate (const juce::ValueTree& v);

    const std::shared_ptr<NetworkChangeGate> changeGate { std::make_shared<NetworkChangeGate>() };

    juce::String currentEffect { noNetworkId };
    juce::SpinLock currentEffectLock;
    const bool polyphonic;

    lattix::parameter::data::List parameters;
    int numParameters = 0;
    juce::Array<float> lastParameters;
    juce::Array<lattix::ParameterRange> parameterRanges;

    int nodeChannels = 0;
    // read by the audio side without the node lock, as the node's presence is
    std::atomic<bool> tailFlag { false }, suspendFlag { true };
    juce::String lastError;

    /** Stores the message and tells the error listeners. */
    void setErrorMessage (const juce::String& message);

    LambdaBroadcaster<juce::String> errorBroadcaster;
    LambdaBroadcaster<juce::String, int, bool> networkChangeBroadcaster;

    // The block's events, copied for the node without touching the heap.
    std::array<OrvoEvent, 256> eventCopy {};

    lattix::modulation::ParameterProperties parameterProperties;
    kurn::Types::DllBoundaryTempoSyncer tempoSyncer;
    kurn::Types::DllBoundaryTempoSyncer::ModValue modValue;

    /** The pitch chain of the sound generator that plays this module (itself when it is one). */
    ModulatorChain* findPitchChain() const;

    /** The pitch chain as the module's last move found it. A move under the audio lock changes
        the module's parents while a network change may run on the loading thread: the change
        takes the chain from here and never walks the parents itself.
    */
    ModulatorChain* getKnownPitchChain() const;

    mutable juce::SpinLock knownPitchChainLock;
    juce::WeakReference<Processor> knownPitchChain;
    bool pitchChainKnown = false;    // false until the first move: the parents stay as they are

    // The pitch chain the node was given, which it gives back.
    juce::WeakReference<Processor> offeredPitchChain;

    /** Links one data object into the network and again whenever its content changes or is
        redirected (a loaded file, a replaced buffer).
    */
    class DataWithListener  : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        DataWithListener (HardcodedSwappableEffect& owner, ComplexDataUIBase* object, kurn::ExternalData::DataType t,
                          int index, lattix::OpaqueNode* node);
        ~DataWithListener() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override;
        void link();

        ComplexDataUIBase::Ptr object;
        const kurn::ExternalData::DataType type;
        const int index;
        lattix::OpaqueNode* node;
        MainController* mainController;
    };

    juce::OwnedArray<DataWithListener> dataListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HardcodedSwappableEffect)
    JUCE_DECLARE_NON_COPYABLE (HardcodedSwappableEffect)
};

} // namespace orvo
