#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "lattix/core/NodeBase.h"
#include "language/interpreter/AssignableObject.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace lattix
{

class ModulationSourceNode;

/** The second base of every container node: keeps the ordered child list in step with the
    "Nodes" tree, prepares the children with the specs the container derives, and keeps the
    container's macro parameters in step with its "Parameters" tree. Scripts read its children
    with the subscript operator (container[i]).

    The child list changes (and the container re-prepares) under the write side of the holder's
    connection lock, so the audio thread, which processes only under a read count, never sees
    a list being changed.
*/
class NodeContainer  : public orvo::AssignableObject
{
public:
    class MacroParameter;

    NodeContainer();
    virtual ~NodeContainer();

    /** The container as a node. */
    virtual NodeBase* asNode() = 0;
    const NodeBase* asNode() const              { return const_cast<NodeContainer*> (this)->asNode(); }

    /** Attaches the "Nodes" listener and, for macro containers, the "Parameters" listener;
        both report the existing children at once.
    */
    void initListeners (bool initParameterListener = true);

    /** Prepares every child with the derived specs and resets it; each child's error is
        recorded for that child and the others go on.
    */
    void prepareContainer (PrepareSpecs specs);

    /** Builds the parameters of a container with fixed parameters from the node's
        createFixedParameterList: a stored "Parameters" child of the same name keeps its range
        and value, a missing one is made from the description. Called by those containers'
        creators, after initListeners without macro parameters.
    */
    void createFixedParameters();

    virtual bool hasFixedParameters() const     { return false; }

    /** The component in the container's header in the editor, made for the container node:
        the base asks the factory the editor installed (none without an editor). Message thread.
    */
    virtual std::unique_ptr<juce::Component> createToolbarComponent();

    virtual juce::Colour getContainerColour() const     { return juce::Colours::transparentBlack; }

    /** The parent container's answer; a container without one answers with the network's flag. */
    virtual bool isPolyphonic() const;

    virtual int getChildBlockSize() const       { return containerSpecs.blockSize; }
    virtual double getChildSampleRate() const   { return containerSpecs.sampleRate; }
    virtual void onChildNodesChanged (NodeBase*) {}

    /** The children in order, as weak references. */
    const juce::Array<juce::WeakReference<NodeBase>>& getNodeList() const noexcept { return nodes; }

    /** All descendants, depth first. */
    juce::Array<juce::WeakReference<NodeBase>> getChildNodesRecursive() const;
    void forEachChildRecursive (const std::function<void (NodeBase*)>& f) const;

    /** The "Nodes" child of the container's tree (created when missing). */
    juce::ValueTree getNodeTree();

    /** The first child whose factory path names a locked modulation dragger ("locked_mod" or
        "locked_mod_unscaled"), when it is a modulation source; null otherwise.
    */
    ModulationSourceNode* getLockedModulationNode() const;

    /** The tree's "Locked" flag, unless the override is set: a locked container shows its
        parameters and its locked editor instead of its children.
    */
    bool isLocked() const;

    /** While set, the container shows its children even when its tree is locked. */
    void setLockOverride (bool shouldOverride) noexcept     { lockOverride = shouldOverride; }

    /** The locked editor's area at (0, 0): 256 x 70 with a locked modulation dragger, 128 x 32
        without; empty while not locked.
    */
    juce::Rectangle<int> getTemporaryData() const;

    /** The child at that index as a node object; undefined outside the child list. */
    juce::var getAssignedValue (int index) const override;

    /** A script's `container[i] = node` moves the node's tree from its parent into this
        container's "Nodes" at the index; any other value removes the child tree at the index.
        Both go through the node's undo manager; the child list follows the trees.
    */
    void assign (int index, const juce::var& newValue) override;

    /** Connects a target parameter to the macro parameter with that id. */
    juce::var addMacroConnection (const juce::String& macroId, Parameter* target);

    //==============================================================================
    /** Makes the header component of a container; the editor area installs it, since it holds
        the components (the macro toolbar, the clone buttons, the block-size selector).
    */
    using ToolbarFactory = std::unique_ptr<juce::Component> (*) (NodeBase& container);

    /** Installs the factory that createToolbarComponent asks; returns the one it replaces. */
    static ToolbarFactory setToolbarFactory (ToolbarFactory newFactory) noexcept;

    //==============================================================================
    /** Set by the network editor while it creates or lays out the components of the container
        it shows as root. Message thread.
    */
    bool isRebuilding() const noexcept                  { return rebuilding; }
    void setRebuilding (bool shouldBeRebuilding) noexcept   { rebuilding = shouldBeRebuilding; }

    /** Sets the flag of a container node for its scope and gives it back its earlier value;
        does nothing for a node that is no container (or none).
    */
    class ScopedRebuildFlag
    {
    public:
        explicit ScopedRebuildFlag (NodeBase* node);
        ~ScopedRebuildFlag();

    private:
        juce::WeakReference<NodeBase> node;
        bool previous = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedRebuildFlag)
    };

protected:
    /** The specs the container was last prepared with (sample rate 0 until then). */
    PrepareSpecs containerSpecs;

    /** Audio thread helpers for the containers. */
    template <typename F>
    void forEachChild (F&& f) noexcept
    {
        for (auto& w : nodes)
            if (auto* n = w.get())
                f (*n);
    }

private:
    void addChildNodesRecursive (juce::Array<juce::WeakReference<NodeBase>>& list) const;
    void onChildChanged (juce::ValueTree& child, bool wasAdded);
    void onParameterChanged (juce::ValueTree& child, bool wasAdded);

    NodeBase::List heldNodes;
    bool heldListStale = false;
    juce::Array<juce::WeakReference<NodeBase>> nodes;
    orvo::valuetree::ChildListener nodeListener;
    orvo::valuetree::ChildListener parameterListener;
    bool lockOverride = false;
    bool rebuilding = false;
};

} // namespace lattix
