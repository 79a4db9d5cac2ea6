#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "lattix/core/HelpManager.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/NodeDropTarget.h"

#include <atomic>

namespace lattix
{

class ParameterSlider;

/** Shows one network as a tree of node components: it owns the component of the node shown as
    root, rebuilds it (once per message-loop turn) when nodes are added or removed anywhere in
    the network's tree, resizes it when nodes fold, and routes node drags to the container under
    the mouse. Message thread only.
*/
class DspNetworkGraph  : public juce::Component,
                         private juce::AsyncUpdater,
                         private HelpManager::Listener,
                         public juce::DragAndDropContainer,
                         private DspNetwork::SelectionListener
{
public:
    explicit DspNetworkGraph (DspNetwork* networkToShow);
    ~DspNetworkGraph() override;

    DspNetwork* getNetwork() const noexcept             { return network.get(); }

    bool isShowingRootNode() const;

    /** The node shown as root: the chosen sub-root, or the network's root node. */
    NodeBase* getCurrentRootNode() const;

    /** Shows a node as root (null or the network root: the network root), undoably when asked.
        Animated, the enclosing viewport zooms its snapshot in (a node inside the old root) or
        out and the graph is rebuilt 350 ms later; without a viewport the switch is immediate.
    */
    void setCurrentRootNode (NodeBase* node, bool useUndoManager, bool animate = false);

    /** Tells its listeners, a message-loop turn later, which node the graph now shows as root. */
    orvo::LambdaBroadcaster<NodeBase*> rootBroadcaster;

    /** Recreates the root component. */
    void rebuildNodes();

    /** Recomputes the graph's size from the root's canvas rectangle and lays it out. */
    void resizeNodes();

    /** The first showing node component (parents before children) of the node; null if none. */
    NodeComponent* findNodeComponent (const NodeBase* node) const;

    NodeComponent* getRootComponent() const noexcept    { return root.get(); }

    /** Called on every drag step of a node component dragged by its header. */
    void updateDragPosition (juce::Point<int> positionInGraph, bool copyNode);

    /** The container under the dragged node; null once that container is gone (a container
        above it may recreate its children while the node is dragged).
    */
    NodeDropTarget* getCurrentDropTarget() const        { return dynamic_cast<NodeDropTarget*> (currentDropTarget.getComponent()); }

    /** The graph keeps the dragged component while it is dragged (it belongs to no container). */
    void setDraggedComponent (std::unique_ptr<NodeComponent> c);
    NodeComponent* getDraggedComponent() const noexcept { return draggedComponent.get(); }
    void clearDraggedComponent();

    /** Counts rebuilds, so that tests and profiling see how often the tree is recreated. */
    int getNumRebuilds() const noexcept                 { return numRebuilds; }

    juce::UndoManager& getRootUndoManager() noexcept    { return rootUndoManager; }

    class BreadcrumbButton;
    class RootUndoButtons;

    /** The crumbs of the shown sub-root and its parents; empty while the network root shows. */
    const juce::OwnedArray<BreadcrumbButton>& getBreadcrumbs() const noexcept  { return breadcrumbs; }
    RootUndoButtons* getRootUndoButtons() const noexcept    { return rootUndoButtons.get(); }

    /** Recreates the crumbs (called by rebuildNodes). */
    void rebuildBreadcrumbs();

    void paint (juce::Graphics& g) override;

    /** Draws the cables over the node components: macro, output-list, modulation and
        dynamic-bypass cables, cables into locked containers, the dots of connected parameters
        whose source is hidden, and the cable that follows a connection drag. Recomputed from
        the component tree on every paint.
    */
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** The editing commands of the graph: each takes the graph and returns true when it
        handled the request (false passes a key press on). Node edits go through the node's
        undo manager; all work on the network's selection.
    */
    struct Actions
    {
        static bool deselectAll (DspNetworkGraph& g);
        static bool deleteSelection (DspNetworkGraph& g);
        static bool undo (DspNetworkGraph& g);
        static bool redo (DspNetworkGraph& g);
        static bool duplicateSelection (DspNetworkGraph& g);
        static bool createNode (DspNetworkGraph& g);
        static bool foldSelection (DspNetworkGraph& g);
        static bool foldUnselected (DspNetworkGraph& g);
        static bool zoomToFit (DspNetworkGraph& g);
        static bool editNodeProperties (DspNetworkGraph& g);
        static bool toggleBypass (DspNetworkGraph& g);
        static bool copyToClipboard (DspNetworkGraph& g);
        static bool arrowKeyAction (DspNetworkGraph& g, const juce::KeyPress& k);
        static bool swapOrientation (DspNetworkGraph& g);
        static bool randomiseColours (DspNetworkGraph& g);
        static bool toggleLock (DspNetworkGraph& g);
        static bool toggleComments (DspNetworkGraph& g);
        static bool toggleProbeMode (DspNetworkGraph& g);
        static bool toggleCables (DspNetworkGraph& g);

        /** Flips the network's signal display and repaints every container. */
        static bool toggleSignalDisplay (DspNetworkGraph& g);

        /** Opens (or, when open, closes) the root parameters' popup in the floating tile. */
        static bool showParameterPopup (DspNetworkGraph& g);

        /** The text of the probe-mode list: the marked parameters' values as a script object. */
        static juce::String createParameterListText (DspNetwork& network);

        /** Reads the object of a parameter-list text back (JSON, not run as a script). */
        static juce::Result parseParameterListText (const juce::String& text, juce::var& result);

        /** Multiplies or divides the enclosing viewport's zoom by 1.1; whether it changed. */
        static bool zoom (DspNetworkGraph& g, bool zoomIn);

        /** Asks for a name and stores the selection under it; -1 when cancelled. */
        static int addBookmark (DspNetworkGraph& g);

        /** Stores the selection as the bookmark of that name: an existing one gets the new node
            list (undoable) and keeps its index, a new one is appended (not undoable).
        */
        static int addBookmark (DspNetworkGraph& g, const juce::String& name);

        /** Where a new node would go: the container and the index (-1 appends). */
        static std::pair<NodeBase*, int> getInsertTarget (DspNetworkGraph& g);

        /** Opens the wrap menu; the chosen item goes to the first selected node's component. */
        static bool showWrapMenu (DspNetworkGraph& g);

        /** The wrap menu's items for the first selected node (which may be null). */
        static juce::PopupMenu createWrapMenu (NodeBase* firstSelected);

        /** Hands a wrap-menu result to the first showing node component (parents before
            children) whose node is selected; that component, or null.
        */
        static NodeComponent* dispatchWrapMenuResult (DspNetworkGraph& g, int result);

        /** Replaces the selection by the nodes of the network's tree that have an error. */
        static bool selectNodesWithErrors (DspNetworkGraph& g);

        /** Unfolds the first selected node and its parents (one undo step each) and shows it. */
        static bool gotoSelectedNode (DspNetworkGraph& g);

        /** 1 for a chain, 2 for a node that needs compiled code, else 0 (also without node). */
        static int getExportKind (const NodeBase* node);
    };

    class WrapperWithMenuBar;
    class ActionButton;

    /** Registers the graph's shortcuts in the "Lattix" category of the key mappings of the
        window around the component (nothing without such a window).
    */
    static void registerShortcuts (juce::Component* componentInWindow);

    /** The key commands: selection, deletion, undo, folding, bookmarks, zoom and navigation. */
    bool keyPressed (const juce::KeyPress& k) override;

    /** Registers the shortcuts with the window the graph is placed in, so that the letter
        keys its bar's tooltips name work wherever the graph is shown.
    */
    void parentHierarchyChanged() override;

    /** Unfolds the node and its parents, selects only it and zooms to it. */
    void selectAndShow (NodeBase* node);

    /** Zooms the enclosing viewport to the selected nodes and the macros in edit mode. */
    void zoomToSelection();

    /** The union, in the graph's coordinates, of the showing components of the selected
        nodes and of the showing macro sliders whose edit mode is on; empty without any.
    */
    juce::Rectangle<int> getSelectionArea();

    //==============================================================================
    /** The 6 x 6 point of a cable end in the coordinates of the graph that encloses c: centred
        horizontally, at the bottom (or, atTop, 64 pixels down), moved by "circleOffsetX" /
        "circleOffsetY". Empty when no graph encloses c.
    */
    static juce::Rectangle<float> getConnectionPoint (juce::Component* c, bool atTop);

    /** The colour of output index of a multi-output source with that many outputs. */
    static juce::Colour getOutputColour (int index, int numOutputs);

    /** Whether neither the node nor any container above it is folded. */
    static bool isNodeVisible (const NodeBase* n);

    /** The cable of a connection drag from a source to the mouse position (graph coordinates);
        snapped to the knob pin of an interested slider under the mouse.
    */
    void paintDraggedCable (juce::Graphics& g, juce::Component& source, juce::Point<float> mousePosition,
                            juce::Component* componentUnderMouse);

    /** Off: cables are drawn faintly except those of the hovered source or target. */
    bool showCables = true;

    /** Knobs show their list-selection overlay. */
    bool probeMode = false;

    /** The fade of the overlay that dims everything but the knobs while a modulation cable is
        dragged: ten 30 ms steps of 0.1 toward 1 (enabled) or 0.
    */
    class DragOverlay  : private juce::Timer
    {
    public:
        explicit DragOverlay (DspNetworkGraph& g) : graph (g) {}

        /** Starts the fade when the state changes; repaints the graph. */
        void setEnabled (bool shouldBeEnabled);
        bool isEnabled() const noexcept                 { return enabled; }
        float getAlpha() const noexcept                 { return alpha; }

        /** One step of the fade (the timer calls it every 30 ms). */
        void timerCallback() override;

    private:
        DspNetworkGraph& graph;
        bool enabled = false;
        float alpha = 0.0f;
    };

    DragOverlay dragOverlay { *this };

    /** The smoothed mouse position that lets a dragged cable swing. */
    juce::Point<float> lastDragMouse;

    /** A call the graph makes a little later, once. Owned by the graph, so that nothing is left
        pending when the graph (or the message loop) goes first.
    */
    class DelayedCall  : private juce::Timer
    {
    public:
        void callAfter (int milliseconds, std::function<void()> f)
        {
            function = std::move (f);
            startTimer (milliseconds);
        }

    private:
        void timerCallback() override
        {
            stopTimer();

            if (auto f = std::exchange (function, nullptr))
                f();
        }

        std::function<void()> function;
    };

    DelayedCall delayedZoom, delayedUnfoldEnd, delayedRootSwitch;

private:
    /** The changes of the last message-loop turn: a rebuild when the structure changed,
        else a new layout.
    */
    void handleAsyncUpdate() override;

    // the shown root's comment sits beside the root component, in the graph
    void helpChanged (float, float) override            { resizeNodes(); repaint(); }
    void repaintHelp() override                         { repaint(); }
    // the node components follow the selection themselves; the graph only has to be listed
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>&) override {}

    /** The tree listeners' reactions; each waits for the graph's own update, so that any
        number of changes in one message-loop turn rebuild (or lay out) once.
    */
    void rebuildLater();
    void resizeLater()                                  { triggerAsyncUpdate(); }

    /** A recursive property listener that also takes the node properties kept as "Property"
        trees, whose "Value" changes under the name in their "ID".
    */
    struct NodePropertyListener  : public orvo::valuetree::RecursivePropertyListener
    {
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    };

    void paintCloneFanOut (juce::Graphics& g, juce::Component& source, NodeBase& sourceNode, ParameterSlider& target,
                           juce::Colour colour, float alpha, juce::Colour hole, const juce::Array<ParameterSlider*>& sliders);
    void paintCrumbCables (juce::Graphics& g, const juce::Array<ParameterSlider*>& sliders,
                           const juce::Array<ParameterSlider*>& drawnTargets, float cableAlpha, float highlightAlpha);

    juce::UndoManager rootUndoManager { 30000, 30 };
    std::unique_ptr<RootUndoButtons> rootUndoButtons;
    juce::OwnedArray<BreadcrumbButton> breadcrumbs;
    juce::WeakReference<NodeBase> currentRootNode;
    juce::WeakReference<NodeBase> helpSource;
    juce::ValueTree networkTree;

    // The listeners on the network's tree, in the order they are attached. "Locked", the
    // parameter lists, the clone and page settings and the nodes themselves change what is
    // shown and rebuild; folding and "ShowParameters" only lay out again. A bypass changes only
    // how cables and nodes look: it repaints. All but the node listener deliver on the message
    // loop, so a script or undo step that changes many nodes does nothing inside every tree
    // notification; the node listener is synchronous but only triggers the graph's update.
    NodePropertyListener lockListener;
    orvo::valuetree::RecursivePropertyListener bypassListener;
    orvo::valuetree::ChildListener nodeListener;
    orvo::valuetree::RecursiveTypedChildListener parameterListListener;
    NodePropertyListener layoutListener;
    std::atomic<bool> attachingListeners { false };    // the node listener reads it on the script thread

    std::unique_ptr<NodeComponent> root;
    std::unique_ptr<NodeComponent> draggedComponent;
    juce::Component::SafePointer<juce::Component> currentDropTarget;
    bool copyOnDrop = false;
    std::atomic<bool> rebuildPending { false };   // set by the node listener on any thread
    int numRebuilds = 0;
    juce::ReferenceCountedObjectPtr<DspNetwork> network;
    juce::WeakReference<NetworkHolder> holder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetworkGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspNetworkGraph)
};

} // namespace lattix
