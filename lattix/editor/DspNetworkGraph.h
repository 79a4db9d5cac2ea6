#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/NodeDropTarget.h"

namespace lattix
{

/** Shows one network as a tree of node components: it owns the component of the node shown as
    root, rebuilds it (once per message-loop turn) when nodes are added or removed anywhere in
    the network's tree, resizes it when nodes fold, and routes node drags to the container under
    the mouse. Message thread only.
*/
class DspNetworkGraph  : public juce::Component,
                         private juce::AsyncUpdater,
                         private juce::ValueTree::Listener
{
public:
    explicit DspNetworkGraph (DspNetwork* networkToShow);
    ~DspNetworkGraph() override;

    DspNetwork* getNetwork() const noexcept             { return network.get(); }

    bool isShowingRootNode() const;

    /** The node shown as root: the chosen sub-root, or the network's root node. */
    NodeBase* getCurrentRootNode() const;

    /** Shows a node as root (null or the network root: the network root), undoably when asked. */
    void setCurrentRootNode (NodeBase* node, bool useUndoManager);

    /** Recreates the root component. */
    void rebuildNodes();

    /** Recomputes the graph's size from the root's canvas rectangle and lays it out. */
    void resizeNodes();

    /** The first showing node component (parents before children) of the node; null if none. */
    NodeComponent* findNodeComponent (const NodeBase* node) const;

    NodeComponent* getRootComponent() const noexcept    { return root.get(); }

    /** Called on every drag step of a node component dragged by its header. */
    void updateDragPosition (juce::Point<int> positionInGraph, bool copyNode);

    NodeDropTarget* getCurrentDropTarget() const        { return currentDropTarget; }

    /** The graph keeps the dragged component while it is dragged (it belongs to no container). */
    void setDraggedComponent (std::unique_ptr<NodeComponent> c);
    NodeComponent* getDraggedComponent() const noexcept { return draggedComponent.get(); }
    void clearDraggedComponent();

    /** Counts rebuilds, so that tests and profiling see how often the tree is recreated. */
    int getNumRebuilds() const noexcept                 { return numRebuilds; }

    juce::UndoManager& getRootUndoManager() noexcept    { return rootUndoManager; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void handleAsyncUpdate() override                   { rebuildNodes(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;

    juce::UndoManager rootUndoManager { 30000, 30 };
    juce::WeakReference<NodeBase> currentRootNode;
    juce::ValueTree networkTree;
    std::unique_ptr<NodeComponent> root;
    std::unique_ptr<NodeComponent> draggedComponent;
    NodeDropTarget* currentDropTarget = nullptr;
    bool copyOnDrop = false;
    int numRebuilds = 0;
    juce::ReferenceCountedObjectPtr<DspNetwork> network;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetworkGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspNetworkGraph)
};

} // namespace lattix
