#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "lattix/core/NetworkParameterHandler.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeFactory.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "language/dsp/DspFactory.h"
#include "language/interpreter/AssignableObject.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include <unordered_set>
#include <utility>

namespace orvo { class MainController; }

namespace lattix
{

class NetworkHolder;

/** One DSP network: a tree of nodes built from the network's stored "Network" tree, owned by
    a processor through its `DspNetwork::Holder`, prepared and processed by that processor on
    the audio thread, and edited by scripts and the editor on other threads.

    The value tree is the truth: every node mirrors its tree, every edit goes into the tree
    (through the undo manager while undo is on), and the tree is what the holder stores. The
    audio thread processes only under a non-waiting read of the holder's connection lock and
    skips the block while a writer (preparation, connection or child-list edits) holds it.
*/
class DspNetwork  : public orvo::ConstScriptingObject,
                    public orvo::AssignableObject,
                    public NodeBase::Holder,
                    private juce::Timer
{
public:
    using Holder = NetworkHolder;
    using ErrorHandler = NetworkErrorHandler;
    using NetworkParameterHandler = lattix::NetworkParameterHandler;
    using Ptr = juce::ReferenceCountedObjectPtr<DspNetwork>;

    static constexpr int undoTransactionIntervalMs = 1500;

    /** The deepest nesting of nodes a network builds; deeper nodes are skipped like nodes of an
        unknown type. Building, preparing and processing recurse once per level, so a stored
        tree of thousands of nested containers would otherwise overflow the stack.
    */
    static constexpr int maxNestingDepth = 64;

    /** The deepest stored tree a network takes (as deep as the guarded tree reader reads). The
        value-tree listeners walk the whole tree recursively; a deeper tree gives a network
        without root, as a root that cannot be built does.
    */
    static constexpr int maxTreeDepth = 256;

    /** The largest block size a network is prepared for. Scripts pass any number to
        "prepareToPlay", and containers size their buffers from it; larger blocks are skipped
        as blocks longer than the prepared size are.
    */
    static constexpr int maxBlockSize = 65536;

    /** The number of levels of a tree (1 for a tree without children), counted without recursion. */
    static int getTreeDepth (const juce::ValueTree& tree);

    /** Makes one factory of the node library for a network. */
    using FactoryCreator = NodeFactory* (*) (DspNetwork*);

    /** Adds a factory of the node library (which lives above this area) that every network
        made afterwards installs after its own, in the order added; a creator added twice is
        kept once. Call it at start-up, before networks are made; not on the audio thread.
    */
    static void addLibraryFactory (FactoryCreator creator);

    /** Sets the factory of the prebuilt graphs ("template." paths). It stays out of the
        network's factory list: a template rewrites the node's tree into an ordinary container
        and the network builds that, so no node and no stored tree keeps a template path.
        Call it at start-up, before networks are made; not on the audio thread.
    */
    static void setTemplateFactory (FactoryCreator creator);

    /** Builds the network and at once all its nodes from the tree (held by reference). */
    DspNetwork (orvo::ScriptEngineOwner* scriptProcessor, juce::ValueTree networkTree, bool isPolyphonic);
    ~DspNetwork() override;

    juce::Identifier getObjectName() const override     { return "DspNetwork"; }

    /** The debugger lists a network under its "ID". */
    juce::String getDebugValue() const override         { return data[PropertyIds::ID].toString(); }

    //==============================================================================
    juce::ValueTree getValueTree() const                { return data; }
    juce::String getId() const                          { return id; }
    bool isPolyphonic() const noexcept                  { return polyphonic; }
    NodeBase* getRootNode() const                       { return root.get(); }

    /** The owning holder, or none when it is gone. */
    NetworkHolder* getParentHolder() const;

    /** The main controller of the owning script processor, else the one whose clock the
        network follows; null when the owner has neither.
    */
    orvo::MainController* getMainController() const;

    NetworkErrorHandler& getErrorHandler() noexcept     { return errorHandler; }

    /** Guards the listener lists of the network's node trees between threads: a script stores
        node properties on its own thread and tells the trees' listeners there, while editors
        join and leave those lists on the message thread. Stores take the write side, editors
        take it to join and leave, and read under the read side. Shared, as an editor may
        outlive its network.
    */
    const std::shared_ptr<orvo::SpinReadWriteLock>& getTreeLock() const noexcept   { return treeLock; }

    /** The tree lock whose read side a script's getter takes: none on the audio thread (a MIDI
        callback), which never waits for an editor's store.
    */
    std::shared_ptr<orvo::SpinReadWriteLock> getTreeLockForScriptRead() const;

    /** Whether this network sits in its holder's debugged-network slot. */
    bool isDebuggedNetwork() const;

    /** The parameters that parameter data marked, over the nodes inside the root's tree (the
        root included), in node-list order.
    */
    juce::Array<juce::WeakReference<Parameter>> getMarkedParameters() const;

    /** When this network is its holder's active one, tells the processor's attribute
        dispatcher how many parameters the processor has now. Message or script thread.
    */
    void updateAttributeCount();

    /** The loader of compiled node libraries that scripts of this network's processor use. */
    orvo::DspFactory::LibraryLoader* getLibraryLoader() const noexcept   { return libraryLoader.get(); }

    /** The root node's parameters as a processor's attributes. */
    NetworkParameterHandler& getNetworkParameterHandler() noexcept     { return parameterHandler; }
    VoiceIndexHandler& getVoiceIndexHandler() noexcept  { return voiceIndexHandler; }

    /** Where the network's data slots find the host's tables, slider packs and audio files:
        the holder given by setExternalDataHolder, else the owning processor when it holds
        data objects. Message thread.
    */
    kurn::ExternalDataHolder* getExternalDataHolder() const;
    void setExternalDataHolder (kurn::ExternalDataHolder* newHolder)   { externalDataHolder = newHolder; }

    /** The local cable manager of this network, kept as an opaque object: the routing nodes
        create it on first use and the network keeps it as long as it lives.
    */
    juce::ReferenceCountedObject* getLocalCableManager() const noexcept   { return localCableManager.get(); }
    void setLocalCableManager (juce::ReferenceCountedObject* m)            { localCableManager = m; }

    class FaustManager;

    /** The registry of the network's Faust source listeners. */
    FaustManager& getFaustManager() noexcept            { return *faustManager; }

    /** The node holder that new nodes go to and lookups search (this network unless a
        CurrentHolderScope set another).
    */
    NodeBase::Holder* getCurrentNodeHolder()            { return currentNodeHolder != nullptr ? currentNodeHolder.get() : this; }

    /** Directs the network's node lookups and newly created nodes into another node holder
        for its lifetime (the node browser builds preview nodes this way), then restores the
        holder that was current before. Message thread.
    */
    class CurrentHolderScope
    {
    public:
        CurrentHolderScope (DspNetwork& n, NodeBase::Holder* holderToUse)
            : network (n), previous (n.currentNodeHolder)
        {
            network.currentNodeHolder = holderToUse == &network ? nullptr : holderToUse;
        }

        ~CurrentHolderScope()                           { network.currentNodeHolder = previous; }

    private:
        DspNetwork& network;
        juce::WeakReference<NodeBase::Holder> previous;

        JUCE_DECLARE_NON_COPYABLE (CurrentHolderScope)
    };

    //==============================================================================
    /** Creates a node (children first) through the factories; none when no factory knows it. */
    NodeBase* createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreate = false);

    /** A node passed in, the root for the network's id, else the node of that id; undefined. */
    juce::var get (const juce::var& idOrNode) const;
    NodeBase* findNodeById (const juce::String& nodeId) const;
    NodeBase* findNodeForTree (const juce::ValueTree& nodeTree, bool createIfMissing);

    /** Ids that are taken besides those of the nodes. */
    using UsedIds = std::unordered_set<juce::String>;

    /** The id itself while no node has it and it isn't among the used ones, else the base
        (the id without its trailing number) with the first free number after that number;
        the new id joins the used ones.
    */
    juce::String makeUniqueId (const juce::String& nodeId, UsedIds& usedIds) const;
    bool makeIdsUnique (juce::ValueTree nodeTree, UsedIds& usedIds);
    /** Drops the node of that id when it is outside the root chain (a detached or never added
        node), and with it every connection to it, so that no macro or modulation source calls
        into it once it is freed. Only a caller that makes the node again from the same tree
        at once (and wants the tree's connections for that one) keeps them. Message thread.
    */
    bool removeNodeIfUnused (const juce::String& nodeId, bool keepConnections = false);
    bool isConnectedToRoot (const NodeBase* n) const;

    /** The script calls "create", "createAndAdd", "createFromJSON", "setParameterDataFromJSON", "clear". */
    juce::var create (const juce::String& factoryPath, const juce::String& nodeId);
    juce::var createAndAdd (const juce::String& factoryPath, const juce::String& nodeId, const juce::var& parent);
    juce::var createFromJSON (const juce::var& object, const juce::var& parent);
    bool setParameterDataFromJSON (const juce::var& object);
    void clear (bool removeNodesFromSignalChain, bool removeUnusedNodes);

    //==============================================================================
    /** The editor's node selection (message thread). */
    using Selection = juce::SelectedItemSet<juce::WeakReference<NodeBase>>;
    Selection& getSelection() noexcept                  { return *selection; }

    /** An editor component told the selected nodes whenever the selection changes. */
    class SelectionListener
    {
    public:
        virtual ~SelectionListener() = default;
        virtual void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionListener)
    };

    class SelectionUpdater;
    SelectionUpdater& getSelectionUpdater() noexcept    { return *selectionUpdater; }

    /** Modifier flags of `addToSelection`. */
    enum SelectionModifier { shiftModifier = 1, commandModifier = 2, altModifier = 4 };

    /** A click on a node: without modifiers it becomes the only selected node (a click on the
        only selected node clears the selection); shift adds it, command toggles it. With a
        modifier, a node inside a selected container is left alone.
    */
    void addToSelection (NodeBase* node, int modifierFlags);
    void deselect (NodeBase* node);

    /** (old id, new id) pairs that `copyTreeWithNewIds` records. */
    using IdChanges = juce::Array<std::pair<juce::String, juce::String>>;

    /** A deep copy of the tree without "Automated" flags, whose nodes that share an id with a
        node of this network get fresh ids (recorded in the list); with replaceConnections the
        references inside the copy follow the new ids.
    */
    juce::ValueTree copyTreeWithNewIds (const juce::ValueTree& tree, IdChanges& changes, bool replaceConnections);

    /** Points every connection, modulation and switch target and every "Connection" property
        of the tree (itself included) that names oldId at newId.
    */
    static void replaceNodeIdInTree (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId, juce::UndoManager* um);

    /** The parameter of the node, or of a node below it, whose dynamic target is that object;
        null when none is.
    */
    static Parameter* findParameterForTarget (NodeBase* node, const parameter::dynamic_base::Ptr& target);

    /** The dynamic targets of the parameter's equivalents in every clone of the nearest clone
        container above it, in clone order (a clone without one is skipped); empty outside a
        clone container. A parameter in another clone than the first gives none and records
        error 23 for the container.
    */
    juce::Array<parameter::dynamic_base::Ptr> collectCloneTargets (Parameter* p);

    /** The nodes made from the factory path, in node-list order; unless asked, only those in
        the root's tree.
    */
    juce::Array<juce::WeakReference<NodeBase>> getNodesOfPath (const juce::String& factoryPath, bool includeUnusedNodes) const;

    /** "factory.node" for every mono item of every factory, in installation order; the ids
        of the factories with any node, in the same order.
    */
    juce::StringArray getAllModuleIds();
    juce::StringArray getFactoryIdsWithNodes() const;

    /** The nodes whose tree was taken out of the network (it has no parent), and their ids. */
    juce::Array<juce::WeakReference<NodeBase>> getUnusedNodes() const;
    juce::StringArray getUnusedNodeIds() const;

    //==============================================================================
    /** Stores a new channel count and re-prepares with the last rate and block size. */
    void setChannelCount (int numChannels);

    /** Prepares the root (off the audio thread, as a writer of the holder's lock). */
    void prepareToPlay (double sampleRate, double blockSize);

    /** Audio thread: processes one block unless a writer holds the lock or errors exist. With
        modulated parameters and a modulation block size smaller than the block, the block is
        processed in chunks of that size, each with its own events and the holder's chain values
        (startOffset: the block's first sample in the holder's buffer).
    */
    void process (BlockData& d, int startOffset = 0) noexcept;

    /** Audio thread: the buffer's channels with the given events. */
    void process (juce::AudioBuffer<float>& buffer, orvo::OrvoEvent* events, int numEvents, int startOffset = 0) noexcept;

    /** The root parameters that the holder's modulation chains drive, their modes and the
        modulation block size, as the network tree says. Read under the holder's lock (the
        audio thread: while it processes).
    */
    const modulation::ParameterProperties& getExternalModulation() const noexcept   { return externalModulation; }

    /** Relays the controller's tempo and transport to the nodes and counts quarter notes by its
        master clock; the voice index handler hands it to the nodes.
    */
    kurn::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept     { return tempoSyncer; }

    /** The main controller's routing manager once a late initialiser found it (null until
        then); node code reaches it through the tempo syncer, which gets the same pointer.
    */
    routing::GlobalRoutingManager* getRoutingManagerData() const noexcept  { return routingManagerData; }

    /** The value a public modulation node last published, when it changed since the last
        call (and clears the flag). Audio thread: allocates nothing and never waits.
    */
    bool takeModValue (double& v) noexcept
    {
        float f = 0.0f;

        if (! modValue.takeModValue (f))
            return false;

        v = (double) f;
        return true;
    }

    /** The script call "processBlock": processes an array of `Buffer`s (one per channel, in
        place) without events, as `process` does. Buffers of another size than the first are
        left out; a block larger than the prepared block size or with more channels than
        prepared is skipped. Audio thread (a script's callbacks): allocates nothing.

        Once the holder's audio path has processed the network, a call from any other thread
        is refused (the buffers stay as they were): the nodes' state belongs to the audio
        thread. Calls never overlap each other or a block: the one that comes second skips.
    */
    void processScriptBuffers (const juce::var& buffers) noexcept;

    /** Resets the root under the holder's lock. */
    void reset();

    /** Asks for a reset of the root at the start of the next processed block: for callers
        that may be on the audio thread, where the reset's write lock could wait. Any thread.
    */
    void resetBeforeNextBlock() noexcept                { resetPending.store (true); }

    /** Audio thread: forwards an event to the root, unless a writer edits the network (as
        for a block, the event is then dropped). Never waits.
    */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept;

    /** Audio thread: resets the root at once unless a writer edits the network. Never waits. */
    void resetWithoutWaiting() noexcept;

    //==============================================================================
    /** Whether a parameter value set on the calling thread must wait for the thread that
        renders the network: not before any thread has prepared or rendered it, not on the
        thread that last rendered it, and not on the thread that holds the holder's write lock
        (the audio stays out then). Any thread.
    */
    bool mustHandValuesOver() const noexcept;

    /** Tells the rendering thread that a parameter holds a value for it. Any thread; never waits. */
    void valueHandedOver() noexcept                     { anyValueHandedOver.store (true, std::memory_order_release); }

    /** Appends a parameter to the list the rendering thread walks for handed-over values
        (Parameter::joinHandOver does). Not on the audio thread; never waits for it.
    */
    void addParameterForHandOver (Parameter* p);

    /** Unlinks it, under the holder's write lock (Parameter::leaveHandOver does). Not on the
        audio thread nor on a thread that holds a read count of the holder's lock.
    */
    void removeParameterForHandOver (Parameter* p);

    bool isPrepared() const noexcept                    { return prepared.load(); }
    double getSampleRate() const noexcept               { return lastSampleRate; }
    int getLastBlockSize() const noexcept               { return lastBlockSize; }
    const PrepareSpecs& getCurrentSpecs() const noexcept   { return specs; }
    bool getHasTail() const                             { return hasTail.get(); }
    bool getSuspendOnSilence() const                    { return suspendOnSilence.get(); }

    void setForwardControlsToParameters (bool shouldForward)   { forwardControlsToParameters = shouldForward; }
    bool getForwardControlsToParameters() const noexcept       { return forwardControlsToParameters; }

    /** Whether the editor shows the signal activity in its cables. */
    /** While on, processing meters every node's levels for the editor's signal lines. */
    void setSignalDisplayEnabled (bool shouldBeEnabled)         { signalDisplayEnabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isSignalDisplayEnabled() const noexcept                { return signalDisplayEnabled.load (std::memory_order_relaxed); }

    /** While on, processing times every node's blocks for the CPU share the editor's node
        headers show. Any thread; the audio thread reads it with one relaxed load per block.
    */
    void setCpuProfilingEnabled (bool shouldBeEnabled)          { cpuProfilingEnabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isCpuProfilingEnabled() const noexcept                 { return cpuProfilingEnabled.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Queues a function that runs on each `runLateInitialisers` until it returns true. */
    void addLateInitialiser (std::function<bool()> f)   { lateInitialisers.add (std::move (f)); }
    void runLateInitialisers();

    //==============================================================================
    void setUndoEnabled (bool shouldBeEnabled);
    bool isUndoEnabled() const noexcept                 { return undoEnabled; }

    /** None while undo is off; without force, none while the manager undoes or redoes. */
    juce::UndoManager* getUndoManager (bool force = false);
    bool undo();

    //==============================================================================
    juce::var getAssignedValue (int index) const override;
    void assign (int index, const juce::var& newValue) override;
    int getCachedIndex (const juce::var& key) const override;

private:
    /** Frees the selection and its updater where the message thread can't be telling them a
        change: at once on that thread (or without a message loop), else on its next turn.
    */
    void releaseSelection();

    /** Removes every connection tree of the network that targets the node of that id (unless
        another node than the leaving one has the id). Message thread.
    */
    void removeConnectionsTo (const juce::String& nodeId, const NodeBase* leaving);

    const NodeBase::List& getCurrentNodeList() const
    {
        return currentNodeHolder != nullptr ? currentNodeHolder->nodes : nodes;
    }

    juce::WeakReference<NodeBase::Holder> currentNodeHolder;
    juce::WeakReference<kurn::ExternalDataHolder> externalDataHolder;
    std::unique_ptr<FaustManager> faustManager;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> localCableManager;
    void timerCallback() override;
    void sortNodeList();

    juce::ValueTree data;
    juce::String id;
    const bool polyphonic;

    struct HolderRef;
    std::unique_ptr<HolderRef> parentHolder;

    juce::OwnedArray<NodeFactory> factories;
    std::unique_ptr<NodeFactory> templateFactory;
    juce::Array<juce::WeakReference<NodeFactory>> factoryRefs;

    NetworkErrorHandler errorHandler;
    NetworkParameterHandler parameterHandler;
    PrepareSpecs specs;
    double lastSampleRate = 0.0;
    std::atomic<bool> prepared { false };
    std::atomic<bool> resetPending { false };
    int creationDepth = 0;
    bool nodeOrderListenerReady = false;

    /** The nodes by id while a stored graph loads, so that its lookups and its search for free
        ids don't walk the whole node list per node. It follows the nodes the load adds and is
        made again after any other change of the list it knows of; a change of a node's id by
        others during the load is not seen. Other threads walk the list as before.
    */
    struct IdIndex;
    mutable std::unique_ptr<IdIndex> idIndex;               // used by the loading thread alone
    mutable std::atomic<void*> idIndexThread { nullptr };  // that thread
    class IndexedLoadScope;
    IdIndex* getIdIndex() const;
    void invalidateIdIndex() const;
    kurn::Types::DllBoundaryTempoSyncer tempoSyncer;
    kurn::Types::DllBoundaryTempoSyncer::ModValue modValue;
    routing::GlobalRoutingManager* routingManagerData = nullptr;
    orvo::MainController* tempoSource = nullptr;
    VoiceIndexHandler voiceIndexHandler;

    juce::Array<std::function<bool()>> lateInitialisers;

    juce::UndoManager undoManager { 30000, 30 };
    bool undoEnabled = false;
    bool forwardControlsToParameters = true;
    std::atomic<bool> signalDisplayEnabled { false };
    std::atomic<bool> cpuProfilingEnabled { false };

    juce::CachedValue<bool> hasTail, suspendOnSilence;

    orvo::valuetree::PropertyListener rootIdListener;
    orvo::valuetree::ChildListener rootParameterListener;
    juce::ReferenceCountedObjectPtr<orvo::DspFactory::LibraryLoader> libraryLoader;
    orvo::valuetree::RecursiveTypedChildListener nodeRemovalListener;
    orvo::valuetree::RecursiveTypedChildListener nodeOrderListener;

    /** Rewrites a tree of a "template." path into its container and builds that. */
    NodeBase* createFromTemplate (juce::ValueTree nodeTree);

    /** One block at a time through the root; whoever finds it taken skips, nobody waits. */
    bool processRoot (BlockData& d, int startOffset) noexcept;

    /** Audio thread inside the holder's guard (or a writer): makes the calling thread the
        rendering one and applies what other threads left in the parameters.
    */
    void beginRender() noexcept;

    /** The values handed over since the last call, to every voice. Inside the holder's guard. */
    void applyHandedOverValues() noexcept;
    void processNetworkWithExtraModulation (BlockData& d, int startOffset) noexcept;

    /** Re-reads the external-modulation table; re-prepares when its block size or its
        connected state changed.
    */
    void updateExternalModulation();

    struct ExternalModulationListener  : public juce::ValueTree::Listener
    {
        explicit ExternalModulationListener (DspNetwork& n) : network (n) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override;
        DspNetwork& network;
    };

    modulation::ParameterProperties externalModulation;
    std::unique_ptr<ExternalModulationListener> externalModulationListener;
    int lastBlockSize = 0;

    // The parameters in the order they were made, linked through the parameters. Writers
    // serialise on handOverListLock; a parameter is appended without the holder's lock (the
    // rendering thread only follows the published links) and unlinked under its write lock.
    std::atomic<Parameter*> firstHandOverParameter { nullptr };
    Parameter* lastHandOverParameter = nullptr;
    juce::CriticalSection handOverListLock;
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock { std::make_shared<orvo::SpinReadWriteLock>() };
    std::atomic<int64_t> renderingThread { 0 };
    std::atomic<bool> anyValueHandedOver { false };

    float* channelPointers[BlockData::maxChannels] = {};
    std::atomic<bool> processingRoot { false };
    std::atomic<void*> audioPathThread { nullptr };
    // Both on the heap: a network released on another thread hands them to the message thread.
    std::unique_ptr<Selection> selection { std::make_unique<Selection>() };
    std::unique_ptr<SelectionUpdater> selectionUpdater;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetwork)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspNetwork)
};

} // namespace lattix
