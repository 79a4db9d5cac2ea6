#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "lattix/core/NetworkErrorHandler.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeFactory.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "scripting/engine/AssignableObject.h"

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
    using Ptr = juce::ReferenceCountedObjectPtr<DspNetwork>;

    static constexpr int undoTransactionIntervalMs = 1500;

    /** The deepest nesting of nodes a network builds; deeper nodes are skipped like nodes of an
        unknown type. Building, preparing and processing recurse once per level, so a stored
        tree of thousands of nested containers would otherwise overflow the stack.
    */
    static constexpr int maxNestingDepth = 64;

    /** Builds the network and at once all its nodes from the tree (held by reference). */
    DspNetwork (orvo::ScriptEngineOwner* scriptProcessor, juce::ValueTree networkTree, bool isPolyphonic);
    ~DspNetwork() override;

    juce::Identifier getObjectName() const override     { return "DspNetwork"; }

    //==============================================================================
    juce::ValueTree getValueTree() const                { return data; }
    juce::String getId() const                          { return id; }
    bool isPolyphonic() const noexcept                  { return polyphonic; }
    NodeBase* getRootNode() const                       { return root.get(); }

    /** The owning holder, or none when it is gone. */
    NetworkHolder* getParentHolder() const;

    NetworkErrorHandler& getErrorHandler() noexcept     { return errorHandler; }
    VoiceIndexHandler& getVoiceIndexHandler() noexcept  { return voiceIndexHandler; }

    /** The node holder that new nodes go to (this network unless one is set). */
    NodeBase::Holder* getCurrentNodeHolder()            { return this; }

    //==============================================================================
    /** Creates a node (children first) through the factories; none when no factory knows it. */
    NodeBase* createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreate = false);

    /** A node passed in, the root for the network's id, else the node of that id; undefined. */
    juce::var get (const juce::var& idOrNode) const;
    NodeBase* findNodeById (const juce::String& nodeId) const;
    NodeBase* findNodeForTree (const juce::ValueTree& nodeTree, bool createIfMissing);

    juce::String makeUniqueId (const juce::String& nodeId, juce::StringArray& usedIds) const;
    bool makeIdsUnique (juce::ValueTree nodeTree, juce::StringArray& usedIds);
    bool removeNodeIfUnused (const juce::String& nodeId);
    bool isConnectedToRoot (const NodeBase* n) const;

    /** The script calls "create", "createAndAdd", "createFromJSON", "setParameterDataFromJSON", "clear". */
    juce::var create (const juce::String& factoryPath, const juce::String& nodeId);
    juce::var createAndAdd (const juce::String& factoryPath, const juce::String& nodeId, const juce::var& parent);
    juce::var createFromJSON (const juce::var& object, const juce::var& parent);
    bool setParameterDataFromJSON (const juce::var& object);
    void clear (bool removeNodesFromSignalChain, bool removeUnusedNodes);

    /** "factory.node" for every mono item of every factory, in installation order. */
    juce::StringArray getAllNodePaths();
    juce::StringArray getFactoryIds() const;

    //==============================================================================
    /** Stores a new channel count and re-prepares with the last rate and block size. */
    void setChannelCount (int numChannels);

    /** Prepares the root (off the audio thread, as a writer of the holder's lock). */
    void prepareToPlay (double sampleRate, double blockSize);

    /** Audio thread: processes one block unless a writer holds the lock or errors exist. */
    void process (BlockData& d) noexcept;

    /** Audio thread: the buffer's channels with the given events. */
    void process (juce::AudioBuffer<float>& buffer, orvo::OrvoEvent* events, int numEvents) noexcept;

    /** Resets the root under the holder's lock. */
    void reset();

    /** Audio thread: forwards an event to the root without any lock. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept;

    bool isPrepared() const noexcept                    { return prepared.load(); }
    double getSampleRate() const noexcept               { return lastSampleRate; }
    const NodeSpecs& getCurrentSpecs() const noexcept   { return specs; }
    bool getHasTail() const                             { return hasTail.get(); }
    bool getSuspendOnSilence() const                    { return suspendOnSilence.get(); }

    void setForwardControlsToParameters (bool shouldForward)   { forwardControlsToParameters = shouldForward; }
    bool getForwardControlsToParameters() const noexcept       { return forwardControlsToParameters; }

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
    void timerCallback() override;
    void sortNodeList();

    juce::ValueTree data;
    juce::String id;
    const bool polyphonic;

    struct HolderRef;
    std::unique_ptr<HolderRef> parentHolder;

    juce::OwnedArray<NodeFactory> factories;
    juce::Array<juce::WeakReference<NodeFactory>> factoryRefs;

    NetworkErrorHandler errorHandler;
    NodeSpecs specs;
    double lastSampleRate = 0.0;
    std::atomic<bool> prepared { false };
    int creationDepth = 0;
    VoiceIndexHandler voiceIndexHandler;

    juce::Array<std::function<bool()>> lateInitialisers;

    juce::UndoManager undoManager { 30000, 30 };
    bool undoEnabled = false;
    bool forwardControlsToParameters = true;

    juce::CachedValue<bool> hasTail, suspendOnSilence;

    orvo::valuetree::PropertyListener rootIdListener;
    orvo::valuetree::RecursiveTypedChildListener nodeRemovalListener;
    orvo::valuetree::RecursiveTypedChildListener nodeOrderListener;

    float* channelPointers[BlockData::maxChannels] = {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetwork)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspNetwork)
};

} // namespace lattix
