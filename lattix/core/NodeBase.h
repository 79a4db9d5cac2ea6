#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/variant/ObjectWithJSONConverter.h"
#include "lattix/core/Error.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/ParameterSourceObject.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_base.h"

#include <functional>

namespace orvo
{
class Processor;
}

namespace lattix
{

class DspNetwork;
class HelpManager;
class OpaqueNode;
class ModulationSourceNode;

/** The base of every node of a DSP network.

    A node is bound to its "Node" tree, owns its parameters, knows its network and parent,
    stores the settings of its last preparation and keeps a bypass flag. It is a scripting
    object through which scripts build and wire networks. Processing (`process`,
    `processFrame`, `reset`) belongs to the derived node types and runs on the audio thread.
*/
class NodeBase  : public orvo::ConstScriptingObject,
                  public juce::ObjectWithJSONConverter,
                  public ParameterSourceObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NodeBase>;
    using List = juce::ReferenceCountedArray<NodeBase>;

    /** The owner of a root node and a list of nodes; the network is one. */
    class Holder
    {
    public:
        virtual ~Holder();

        NodeBase::Ptr root;
        NodeBase::List nodes;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    /** A dynamic target that switches a node's bypass: values from 0.5 to 1.0 keep it active. */
    class DynamicBypassParameter  : public parameter::dynamic_base
    {
    public:
        DynamicBypassParameter (NodeBase* n, ParameterRange unused);
        ~DynamicBypassParameter() override;

        /** Audio-thread safe unless the node's bypass re-prepares it (bypassChangeReprepares). */
        void call (double v) noexcept override;

        bool appliesOnCallingThread (int depth = 0) const noexcept override;

        bool bypassed = false;
        juce::WeakReference<NodeBase> node;
        juce::Range<double> enabledRange { 0.5, 1.0 };
        juce::String savedBypassSource;
    };

    NodeBase (DspNetwork* rootNetwork, const juce::ValueTree& data, int numConstants = 8);
    ~NodeBase() override;

    juce::Identifier getObjectName() const override     { return "Node"; }

    //==============================================================================
    /** Audio thread: processes one block. */
    virtual void process (BlockData& d)                 { juce::ignoreUnused (d); }

    /** Stores the specs and re-sends the parameters' values (first call: re-applies bypass). */
    virtual void prepare (PrepareSpecs specs);

    /** Audio thread: processes one frame. */
    virtual void processFrame (FrameSamples& f)         { juce::ignoreUnused (f); }

    /** A plain function that does what processFrame does for frames of one channel count,
        called with its object while the flag reads false: frame containers call it for every
        sample without the virtual call.
    */
    struct DirectFrame
    {
        using Function = void (*) (void* object, float* frame);

        /** Runs the frame function on every frame of a block in turn, on the channels in
            place. Given only by nodes whose frames read nothing another node writes during
            the same block, so that a container may run one child's frames before the next
            child's and get the same samples.
        */
        using BlockFunction = void (*) (void* object, float* const* channels, int numSamples);

        Function function = nullptr;
        void* object = nullptr;
        const std::atomic<bool>* bypassed = nullptr;
        BlockFunction frames = nullptr;
    };

    /** The node's direct frame path for frames of that many channels; none (a null function)
        by default. Asked once per block, so it must not allocate or lock.
    */
    virtual DirectFrame getDirectFrame (int numFrameChannels) noexcept  { juce::ignoreUnused (numFrameChannels); return {}; }

    /** Calls the function with this node (containers also with their descendants). */
    virtual bool forEach (const std::function<bool (juce::WeakReference<NodeBase>)>& f)     { return f (this); }

    virtual void processMonoFrame (float& s);
    virtual void processStereoFrame (float& l, float& r);
    /** Asks the network's processor for the runtime sources this node takes, or gives them
        back (nodes whose object takes none do nothing). Message thread.
    */
    virtual void connectToRuntimeTargets (bool add)     { juce::ignoreUnused (add); }
    virtual bool isPolyphonic() const                   { return false; }

    /** Audio thread: one event. */
    virtual void handleOrvoEvent (orvo::OrvoEvent& e)   { juce::ignoreUnused (e); }

    /** Audio thread: clears the node's state. */
    virtual void reset()                                {}

    virtual juce::String getNodeDescription() const     { return {}; }

    /** The parameters of a container whose parameters are a fixed set of its own, with their
        setters bound to the container; empty for every other node.
    */
    virtual parameter::ParameterInfo::List createFixedParameterList()  { return {}; }
    virtual juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const;

    /** The extra area the node's component adds to its size; containers report the area of
        their locked editor, other nodes none.
    */
    virtual juce::Rectangle<int> getTemporaryData() const;

    /** The tree a dragged modulation source refers to: a text "node.parameter" or an object with
        "ID", "ParameterId" and an optional "SwitchTarget" flag (the parameter id is then the
        index of an output of a multi-output node). A parameter is found only on a container;
        anything else gives an empty tree.
    */
    static juce::ValueTree getDragSourceTree (const NodeBase* node, const juce::var& dragDescription);

    /** A source node connects a target parameter here; the base returns undefined.

        Script "connectTo" (var parameterTarget, var sourceInfo): Connects this node to the given
        parameter target. sourceInfo is either the parameter name (String) or output slot (integer).
    */
    virtual juce::var addModulationConnection (const juce::var& source, Parameter* target);

    /** Connects the bypass state to the source the description names (a macro or switch
        target first, then a modulation source node); a description that names no source
        removes the existing bypass connection. Message or script thread.

        Script "connectToBypass" (var sourceInfo): Connects the bypass button of this node to the
        given source (in the form "NodeId.ParameterId").
    */
    void connectToBypass (const juce::var& sourceInfo);

    virtual void setUpdateRate (int rate)               { updateRate = rate; }

    /** Stores the bypass flag (audio-thread safe: no allocation). */
    virtual void setBypassed (bool shouldBeBypassed);

    /** True for nodes whose bypass change prepares their children again (not audio-safe), so
        that bypass values from other threads reach them on the thread that sets them.
    */
    virtual bool bypassChangeReprepares() const noexcept    { return false; }
    bool isBypassed() const noexcept                    { return bypassed; }

    virtual bool isProcessingOrvoEvent() const          { return false; }
    virtual int getNumChannelsToProcess() const         { return lastSpecs.numChannels; }

    /** The level last metered at the node's input (side 0) or output (side 1) for one channel,
        0 when none was metered. The editor's signal display reads it.
    */
    float getPeakMeterValue (int side, int channel) const noexcept
    {
        return juce::isPositiveAndBelow (side, 2) && juce::isPositiveAndBelow (channel, BlockData::maxChannels) ? peakMeter[side][channel].load() : 0.0f;
    }

    /** Audio thread: stores a metered level (no allocation, no lock). */
    void setPeakMeterValue (int side, int channel, float value) noexcept
    {
        if (juce::isPositiveAndBelow (side, 2) && juce::isPositiveAndBelow (channel, BlockData::maxChannels))
            peakMeter[side][channel].store (value);
    }

    /** Audio thread: folds new levels of the input (side 0) or output (side 1) into the stored
        ones, each becoming the mean of the old and the new (at most 16 channels).
    */
    void updateSignalPeaks (int side, const float* values, int numValues) noexcept;

    /** Audio thread: meters the block's absolute peak per channel into one side's levels. */
    void measureSignalPeaks (int side, const BlockData& d) noexcept;

    /** Audio thread: whether the node's network shows signal levels, so that containers meter
        their children while processing.
    */
    bool shouldMeasureSignal() const noexcept;

    //==============================================================================
    /** What a container measures of its children's blocks: their levels while the network
        shows signal levels, their processing time while it profiles.
    */
    struct Measuring
    {
        bool signal = false;
        bool time = false;

        bool any() const noexcept   { return signal || time; }
    };

    /** Audio thread: the network's two measuring flags (a relaxed load each, nothing without
        a network).
    */
    Measuring getMeasuring() const noexcept;

    /** Audio thread: processes one block, metering the levels before and after and timing
        it as asked (no allocation, no lock).
    */
    void processMeasured (BlockData& d, Measuring m);

    /** The last block timed while the network profiled: the sample rate and length of the
        block and how long the node took for it. All zero until the first one.
    */
    struct ProcessingTime
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        double milliseconds = 0.0;
    };

    /** The last timed block (any thread: each field is read atomically). */
    ProcessingTime getProcessingTime() const noexcept;

    /** Audio thread: stores a timed block (no allocation, no lock). */
    void setProcessingTime (ProcessingTime t) noexcept;

    //==============================================================================
    /** The node's comment as the editor shows it. */
    HelpManager& getHelpManager() const noexcept        { return *helpManager; }

    /** The room the comment takes beside the node (its help manager's help bounds), as whole
        pixels; empty unless both sides are positive.
    */
    juce::Rectangle<int> getHelpExtent() const;

    /** Whether the comment goes below the node (a parent serial container laid out
        horizontally) instead of to its right.
    */
    bool isHelpBelow() const;

    /** The rectangle laid out so far with the comment's room added: to the right (height at
        least the comment's) or, below, under the node (width at least the comment's).
    */
    juce::Rectangle<int> addHelpArea (juce::Rectangle<int> r) const;

    /** The node's box on the canvas: at least as wide as its title (+ 96, at least 128), 24 high
        when folded, with the comment's room added and at least 150 high while the network
        reports an error of the node.
    */
    juce::Rectangle<int> getBoundsToDisplay (juce::Rectangle<int> r) const;

    /** The box without the comment's room (never below 0); a folded node is 24 high. */
    juce::Rectangle<int> getBoundsWithoutHelp (juce::Rectangle<int> r) const;

    /** Stores a new channel count (after checking that the network's owner lives). Containers
        that split or resample blocks and have been prepared prepare themselves again with it.
        Message thread.
    */
    virtual void setNumChannels (int numChannels);

    //==============================================================================
    DspNetwork* getRootNetwork() const;

    /** The tree lock of the root network (null outside one): editors join and leave this
        node's tree under its write side, beside script stores.
    */
    std::shared_ptr<orvo::SpinReadWriteLock> getTreeLock() const;

    juce::ValueTree getValueTree() const override       { return data; }
    juce::UndoManager* getUndoManager() const override;

    /** The value of the parameter at the index as editors show it: its connection's value
        while it has one, else the stored "Value"; 0 beyond the parameter list.
    */
    double getParameterValue (int index) const override;

    /** The range stored in the parameter's tree; the default range beyond the list. */
    ParameterRange getParameterRange (int index) const override;

    juce::ValueTree getParameterTree();
    juce::ValueTree getPropertyTree();

    int getNumParameters() const                        { return parameters.size(); }
    Parameter* getParameterFromIndex (int index) const  { return parameters[index].get(); }
    Parameter* getParameterFromName (const juce::String& id) const;
    /** Inserts the parameter where its tree stands among its siblings, so the list follows
        the order of the parameter trees whatever the order of adding.
    */
    void addParameter (Parameter* p);

    /** -1, 0 or 1 by the positions of the two parameters' trees in their parents (-1 for a
        tree without a parent).
    */
    static int compareParameterOrder (const Parameter* first, const Parameter* second);
    void removeParameter (int index);
    void removeParameter (const juce::String& id);

    /** An object by its "ID", a text by id, anything else as index. */
    Parameter* getParameter (const juce::var& idOrIndex) const;

    juce::var getNodePropertyValue (const juce::Identifier& id) const;
    bool hasNodeProperty (const juce::Identifier& id) const;

    /** A value bound to the node property's "Value" (with the undo manager, synchronous
        updates), or an empty value when the node has no such property.
    */
    juce::Value getNodePropertyAsValue (const juce::Identifier& id);
    void setNodePropertyValue (const juce::Identifier& id, const juce::var& value);
    void setNodeProperty (const juce::Identifier& id, const juce::var& value);
    void setDefaultValue (const juce::Identifier& id, const juce::var& value);

    juce::String getId() const                          { return id; }

    /** The "Name" property, or the "ID" when the name is empty: the node's title. */
    juce::String getName() const;

    /** The node id of a connection description: the text before its first "." (all of it
        without one), or an object's "ID".
    */
    static juce::String getNodeIdFromConnectionData (const juce::var& description);

    /** The parameter id of a connection description: the text after its first "." (empty
        without one), or an object's "ParameterId".
    */
    static juce::String getParameterIdFromConnectionData (const juce::var& description);

    /** The modulation source a description names in the node's network: by the node id of a
        text, or of an object marked "Automated"; null for anything else or a node that is no
        modulation source.
    */
    static ModulationSourceNode* findModulationSource (const NodeBase& node, const juce::var& description);
    void setId (const juce::String& newId)              { id = newId; }

    /** The "FactoryPath" with "::" in place of "." ("container::chain"). */
    juce::String getPath() const;

    //==============================================================================
    /** A node in a script value's JSON text: its tree as an object. */
    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** A node in the binary var form is its kind alone: it reads back as undefined. */
    void writeToStream (juce::OutputStream& output) override;

    /** The kind of nodes in the binary var form. */
    static constexpr juce::uint8 converterKind = 6;

    //==============================================================================
    NodeBase* getParentNode() const;
    void setParentNode (NodeBase* newParent);

    /** The parent set last through setParentNode, without a search of the tree. */
    NodeBase* getParentNodeIfSet() const noexcept       { return parentNode.get(); }

    /** Without recursive: whether the tree has a parent; with it: whether it leads up to "Network". */
    bool isActive (bool recursive) const;
    bool isBeingMoved() const;
    int getIndexInParent() const;

    /** Moves the node into a container (by node, name or the network) at an index, or detaches it. */
    void setParent (const juce::var& parentNode, int indexInParent);

    /** The number of "Node" trees from this tree up to the network (itself counted). */
    static int getNodeLevel (const juce::ValueTree& nodeTree);

    /** The deepest chain of "Node" trees from this tree down (itself counted), without recursion. */
    static int getNodeHeight (const juce::ValueTree& nodeTree);

    /** The parameter of that description, created on a container when missing. */
    juce::var getOrCreateParameter (const juce::var& description);

    juce::Colour getColour() const;

    /** The text naming the source of this node's bypass connection; cached without force. */
    juce::String getDynamicBypassSource (bool forceUpdate);

    //==============================================================================
    /** Whether a clone container lies above the node. */
    bool isInsideClone() const;

    /** False when this node or a node above it is folded. */
    bool isBodyShown() const;

    /** A level of getPeakMeterValue(): array 0 is the input, 1 the output. */
    float getSignalPeak (int arrayIndex, int position) const noexcept  { return getPeakMeterValue (arrayIndex, position); }

    /** Sizes a scratch buffer to block size x channels (zero-filled, never shrinking); frees it
        for single-frame processing of block size 1. Not on the audio thread.
    */
    static void increaseBuffer (juce::HeapBlock<float>& buffer, int& capacity, const PrepareSpecs& specs, bool singleFrame);

    /** A copy of the specs of the last preparation. */
    PrepareSpecs getCurrentSpecs() const noexcept override { return lastSpecs; }
    int getUpdateRate() const noexcept                  { return updateRate; }

    /** Does nothing while the network's owner lives; the hook has no effect. */
    void checkValid() const;

    //==============================================================================
    /** Throws error 3, 7 or 4 when two specs differ (a zero spec matches anything). */
    static void checkSpecsMatch (const PrepareSpecs& a, const PrepareSpecs& b);
    static void checkSampleRate (const NodeBase& n, double sampleRate);
    static void checkNotFrameContext (const PrepareSpecs& s);

protected:
    /** The object's side of connectToRuntimeTargets(): the network's processor offers it its
        sources (or takes them back). Nothing when the object takes none, or when the
        processor is gone or has closed its runtime targets. The processor that was asked, or
        null.
    */
    orvo::Processor* registerObjectWithRuntimeTargets (OpaqueNode& object, bool add);

    /** Takes the sources back from the processor the object was registered with, under the
        holder's write lock while the network is still there.
    */
    void unregisterObjectFromRuntimeTargets (OpaqueNode& object, orvo::Processor& processor);

    /** Re-sends every parameter's value that no connection drives. */
    void resendParameterValues();

    juce::ValueTree data;
    PrepareSpecs lastSpecs;
    int updateRate = 0;
    std::atomic<bool> bypassed { false };
    std::atomic<float> peakMeter[2][BlockData::maxChannels] {};
    std::atomic<double> profiledSampleRate { 0.0 }, lastProcessingTime { 0.0 };
    std::atomic<int> profiledBlockSize { 0 };

    /** True once the node joined its network's node list, so that its parameters' values
        from other threads wait for the rendering thread.
    */
    bool areParametersHandedOver() const noexcept      { return parametersHandOver; }

    /** Takes the parameters out of the network's hand-over, waiting for a render that may be
        applying a value to them. A node type whose parameters call into members of its own
        calls it first in its destructor: the base's own call comes after those are gone.
        Not on the audio thread.
    */
    void leaveValueHandOver();

private:
    friend class DspNetwork;

    bool beingMoved = false;
    // set once the node has joined its network's node list: from then on the parameters'
    // values from other threads wait for the rendering thread
    bool parametersHandOver = false;
    juce::String bypassSourceText;
    orvo::valuetree::PropertyListener bypassListener;

    juce::WeakReference<Holder> network;
    juce::WeakReference<Holder> creationHolder;
    juce::String id;
    Parameter::List parameters;
    juce::WeakReference<NodeBase> parentNode;
    std::unique_ptr<HelpManager> helpManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeBase)
};

} // namespace lattix
