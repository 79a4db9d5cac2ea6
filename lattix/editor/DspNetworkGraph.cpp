/*
 * Shows a network's nodes as a tree of components and follows the changes of the network's tree.
 * Listeners for structure and layout only mark what is due; handleAsyncUpdate then does one
 * rebuild or one resize on the message thread. rebuildNodes creates the components of the shown
 * root, refreshes the crumbs and calls resizeNodes, which sets the graph's size, and resized()
 * places the parts. A node inside the network can take the root's place, with a separate undo
 * history for such switches, and getCurrentRootNode decides which root counts.
 */
#include "lattix/editor/DspNetworkGraph.h"

#include "lattix/core/NetworkHolder.h"
#include "lattix/core/SelectionUpdater.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"
#include "lattix/editor/DspNetworkGraphRootUndoButtons.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

namespace
{
const juce::Identifier lockedId ("Locked");
const juce::Identifier showClonesId ("ShowClones");
const juce::Identifier displayedClonesId ("DisplayedClones");

/** Shows another node as root and back, in the graph's own history (never node edits). */
class RootUndoAction  : public juce::UndoableAction
{
public:
    RootUndoAction (DspNetworkGraph& g, NodeBase* oldRootNode, NodeBase* newRootNode)
        : graph (&g), oldRoot (oldRootNode), newRoot (newRootNode) {}

    // Both directions pass false for the undo manager, or the switch would record itself again.
    // They return true even if the graph is gone, since a false makes juce::UndoManager clear its
    // whole history.
    bool perform() override     { if (graph != nullptr) graph->setCurrentRootNode (newRoot.get(), false, true); return true; }
    bool undo() override        { if (graph != nullptr) graph->setCurrentRootNode (oldRoot.get(), false, true); return true; }

private:
    juce::WeakReference<DspNetworkGraph> graph;
    // Nodes can be deleted while the action is kept; a dead reference reads as null, which
    // setCurrentRootNode takes as the network's root.
    juce::WeakReference<NodeBase> oldRoot, newRoot;
};

// Visits parents before their children and ends at the first call of f that returns true. A hidden
// component is skipped with everything inside it, so nodes that are not shown are not reached.
template <typename Fn>
bool forEachShowingNodeComponent (juce::Component& c, Fn&& f)
{
    if (! c.isVisible())
        return false;

    if (auto* nc = dynamic_cast<NodeComponent*> (&c))
        if (f (*nc))
            return true;

    for (auto* child : c.getChildren())
        if (forEachShowingNodeComponent (*child, f))
            return true;

    return false;
}
} // namespace

DspNetworkGraph::DspNetworkGraph (DspNetwork* networkToShow)
    : networkTree (networkToShow->getValueTree()),
      network (networkToShow)
{
    rootUndoButtons = std::make_unique<RootUndoButtons> (*this);
    addChildComponent (*rootUndoButtons);

    // the holder tells when what it attached to its networks changes
    if (auto* h = network->getParentHolder())
    {
        holder = h;
        h->changeBroadcaster.addListener (*this, [] (DspNetworkGraph& g, NetworkHolder*) { g.rebuildNodes(); }, false);
    }

    network->getSelectionUpdater().addSelectionListener (this);
    rebuildNodes();
    setWantsKeyboardFocus (true);

    using orvo::valuetree::AsyncMode;

    {
        // The graph was just built from this tree: the listeners' reports of the children
        // that are already there change nothing.
        attachingListeners = true;

        // A script changes the network's tree on its own thread: the listeners join and leave
        // it under the network's tree lock.
        for (auto* l : std::initializer_list<orvo::valuetree::Base*> { &lockListener, &bypassListener, &nodeListener,
                                                                       &parameterListListener, &layoutListener })
            l->setTreeLock (network->getTreeLock());

        lockListener.setCallback (networkTree, { lockedId }, AsyncMode::Asynchronously,
                                  [this] (juce::ValueTree&, const juce::Identifier&) { rebuildLater(); });

        bypassListener.setCallback (networkTree, { PropertyIds::Bypassed }, AsyncMode::Asynchronously,
                                    [this] (juce::ValueTree&, const juce::Identifier&) { repaint(); });

        nodeListener.setReportDescendantChildEvents (true);
        // The callback runs on the thread that changes the tree, which may be a script's. It
        // therefore touches no component and only marks the rebuild.
        nodeListener.setCallback (networkTree, AsyncMode::Synchronously, [this] (juce::ValueTree& child, bool)
        {
            if (child.hasType (PropertyIds::Node) && ! attachingListeners)
                rebuildLater();
        });

        parameterListListener.setTypesToWatch ({ PropertyIds::Parameters });
        parameterListListener.setCallback (networkTree, AsyncMode::Asynchronously, [this] (juce::ValueTree&, bool)
        {
            // a node's parameter list that comes or goes changes its knobs
            if (! attachingListeners)
                rebuildLater();
        });
        // This listener reports later, so its report of the lists already present would arrive
        // after attachingListeners is false again and cause a needless second build. Delivering it
        // now lets the flag swallow it.
        parameterListListener.handleUpdateNowIfNeeded();

        layoutListener.setCallback (networkTree, { PropertyIds::Folded, PropertyIds::ShowParameters, showClonesId,
                                                   displayedClonesId, PropertyIds::Page, PropertyIds::SubGroup },
                                    AsyncMode::Asynchronously, [this] (juce::ValueTree&, const juce::Identifier& id)
        {
            // the sizes change with folding; the containers recreate what they show themselves
            if (id == PropertyIds::Folded || id == PropertyIds::ShowParameters)
                resizeLater();
            else
                rebuildLater();
        });

        attachingListeners = false;
    }

    // a node with an error grows to show its message
    network->getErrorHandler().addCustomErrorListener<DspNetworkGraph> (this, [] (DspNetworkGraph& g, NodeBase*, Error)
    {
        g.resizeNodes();
        g.repaint();
    }, true);

    setOpaque (true);
}

DspNetworkGraph::~DspNetworkGraph()
{
    // Updates and listeners go first, so that they do not call back during the teardown. The
    // network is let go last: the lines before still use it, and the components show its nodes.
    cancelPendingUpdate();
    lockListener.reset();
    bypassListener.reset();
    nodeListener.reset();
    parameterListListener.reset();
    layoutListener.reset();
    network->getSelectionUpdater().removeSelectionListener (this);
    network->getErrorHandler().removeCustomErrorListener (this);

    if (auto* h = holder.get())
        h->changeBroadcaster.removeListener (this);

    if (auto* n = helpSource.get())
        n->getHelpManager().removeHelpListener (this);

    breadcrumbs.clear();
    rootUndoButtons = nullptr;
    draggedComponent = nullptr;
    root = nullptr;
    network = nullptr;
}

bool DspNetworkGraph::isShowingRootNode() const
{
    return getCurrentRootNode() == network->getRootNode();
}

NodeBase* DspNetworkGraph::getCurrentRootNode() const
{
    // a sub-root that left the network's tree (its creation undone) is no longer shown
    if (auto* n = currentRootNode.get())
        if (auto* r = network->getRootNode(); r != nullptr && n->getValueTree().isAChildOf (r->getValueTree()))
            return n;

    return network->getRootNode();
}

// Null stands for the network's root, so both ways of asking for it compare equal. With
// useUndoManager the call only starts a transaction; the action comes back here with false and
// makes the switch, so a switch, its undo and its redo run through the same code.
void DspNetworkGraph::setCurrentRootNode (NodeBase* node, bool useUndoManager, bool animate)
{
    if (node == network->getRootNode())
        node = nullptr;

    if (node == currentRootNode.get())
        return;

    if (useUndoManager)
    {
        auto name = node != nullptr ? node->getValueTree()["Name"].toString() : network->getId();

        if (name.isEmpty() && node != nullptr)
            name = node->getId();

        rootUndoManager.beginNewTransaction ("show " + name + " as root");
        rootUndoManager.perform (new RootUndoAction (*this, currentRootNode.get(), node));
        return;
    }

    // Read before the field changes, or the direction of the zoom could not be told. Only a step
    // to a node inside the previous root zooms in; going out or sideways counts as zooming out.
    auto* previous = getCurrentRootNode();
    currentRootNode = node;

    auto* shown = getCurrentRootNode();
    const auto zoomingIn = previous != nullptr && shown->getValueTree().isAChildOf (previous->getValueTree());
    rootBroadcaster.sendMessage (juce::sendNotificationAsync, shown);

    // inside a sub-root the signal is shown; back at the network root it is not
    network->setSignalDisplayEnabled (node != nullptr);

    juce::Component::SafePointer<DspNetworkGraph> safeThis (this);

    auto finish = [safeThis]
    {
        if (safeThis == nullptr)
            return;

        auto* vp = safeThis->findParentComponentOfClass<orvo::ZoomableViewport>();

        if (vp != nullptr)
            vp->clearSwapSnapshot();

        // The rebuild must come before the zoom: resizeNodes gives the graph the new root's size,
        // and the zoom aims at the graph's bounds.
        safeThis->rebuildNodes();

        if (vp != nullptr)
            vp->zoomToRectangle (safeThis->getLocalBounds().expanded (20));

        safeThis->repaint();

        if (safeThis->isShowing())
            safeThis->grabKeyboardFocus();
    };

    auto* vp = findParentComponentOfClass<orvo::ZoomableViewport>();

    if (animate && vp != nullptr)
    {
        vp->makeSwapSnapshot (zoomingIn ? 1.008f : 0.993f);
        delayedRootSwitch.callAfter (350, finish);
    }
    else
    {
        finish();
    }
}

//==============================================================================
void DspNetworkGraph::DragOverlay::setEnabled (bool shouldBeEnabled)
{
    // A repeated call with the same value does not restart the timer, and a change in mid-fade
    // carries on from the current alpha.
    if (enabled != shouldBeEnabled)
    {
        enabled = shouldBeEnabled;
        startTimer (30);
    }

    graph.repaint();
}

void DspNetworkGraph::DragOverlay::timerCallback()
{
    // Steps of 0.1 at 30 ms make a full fade of about 300 ms. The step comes before the test: a
    // fade that starts at exactly 0 or 1 would otherwise stop on its first tick.
    alpha += enabled ? 0.1f : -0.1f;

    if (alpha >= 1.0f || alpha <= 0.0f)
        stopTimer();

    alpha = juce::jlimit (0.0f, 1.0f, alpha);
    graph.repaint();
}

void DspNetworkGraph::rebuildNodes()
{
    // A waiting update is covered by this call, which ends in resizeNodes, so both the message and
    // the mark are dropped.
    cancelPendingUpdate();
    rebuildPending = false;
    ++numRebuilds;

    auto* shown = getCurrentRootNode();
    const NodeContainer::ScopedRebuildFlag rebuilding (shown);

    // The sub-root still exists but has left the tree: it is given up for good, and the signal
    // display goes off as it does on an ordinary return to the network root.
    if (currentRootNode != nullptr && shown != currentRootNode.get())
    {
        currentRootNode = nullptr;
        network->setSignalDisplayEnabled (false);
    }

    std::unique_ptr<NodeComponent> newRoot;

    if (shown != nullptr)
        newRoot = createComponentForNode (shown);

    // Points into the old components, so it is cleared before the assignment deletes them.
    currentDropTarget = nullptr;
    root = std::move (newRoot);

    if (auto* n = helpSource.get())
        n->getHelpManager().removeHelpListener (this);

    helpSource = shown;

    if (shown != nullptr)
    {
        shown->getHelpManager().addHelpListener (this);
        shown->getHelpManager().initialise (this);
    }

    if (root != nullptr)
        addAndMakeVisible (*root);

    rebuildBreadcrumbs();
    resizeNodes();
    repaint();
}

void DspNetworkGraph::rebuildBreadcrumbs()
{
    BreadcrumbButton::createCrumbs (isShowingRootNode() ? nullptr : getCurrentRootNode(), network->getRootNode(), breadcrumbs);

    for (auto* c : breadcrumbs)
        addAndMakeVisible (c);
}

void DspNetworkGraph::resizeNodes()
{
    auto* shown = getCurrentRootNode();

    if (shown == nullptr)
        return;

    const NodeContainer::ScopedRebuildFlag rebuilding (shown);

    // an editor's size is taken anew from the editor that shows now
    if (root != nullptr)
        forEachShowingNodeComponent (*root, [] (NodeComponent& c)
        {
            if (auto* wrapped = dynamic_cast<WrapperNode*> (c.getNode()))
            {
                wrapped->resetExtraComponentBounds();

                if (auto* d = dynamic_cast<DefaultParameterNodeComponent*> (&c))
                    d->reportExtraComponentSize();
            }

            return false;
        });

    auto area = ContainerComponent::getChildBounds (*shown, { 10, 10 });

    // the network root's comment is drawn in the graph beside the root: room for it
    if (isShowingRootNode())
    {
        const auto help = shown->getHelpExtent();

        if (! help.isEmpty())
        {
            // Moving the top edge up keeps the bottom, so the height grows; only the size counts
            // further down. A 120 x 80 comment makes a 300 x 200 root 300 x 280 when below and 420
            // x 200 when beside it.
            if (shown->isHelpBelow())
                area.setTop (area.getY() - help.getHeight());
            else
                area.setWidth (area.getWidth() + help.getWidth());
        }
    }

    int crumbWidth = 0;

    for (auto* c : breadcrumbs)
        crumbWidth += c->getWidth();

    // A margin of 10 on each side, plus a 60 pixel bar above a sub-root. A 300 x 200 sub-root with
    // crumbs of 90 and 150 gives a width of max (60 + 240, 320) = 320 and a height of 200 + 20 +
    // 60 = 280.
    setSize (juce::jmax (60 + crumbWidth, area.getWidth() + 20), area.getHeight() + 20 + (isShowingRootNode() ? 0 : 60));
    // setSize does not lay out again when the size stays the same, yet new components still need
    // their places.
    resized();
}

void DspNetworkGraph::resized()
{
    if (root == nullptr)
        return;

    const NodeContainer::ScopedRebuildFlag rebuilding (getCurrentRootNode());
    auto bounds = getLocalBounds();
    const auto showsSubRoot = ! isShowingRootNode();

    if (rootUndoButtons != nullptr)
        rootUndoButtons->setVisible (showsSubRoot);

    if (showsSubRoot)
    {
        auto bar = bounds.removeFromTop (60);
        bar.removeFromLeft (10);

        if (rootUndoButtons != nullptr)
        {
            rootUndoButtons->setBounds (bar.removeFromLeft (60));
            rootUndoButtons->resized();
        }

        // Outermost container first, the shown sub-root last.
        for (int i = breadcrumbs.size(); --i >= 0;)
        {
            auto* c = breadcrumbs[i];
            const auto w = juce::jmin (c->getWidth(), bar.getWidth());
            const auto cell = bar.removeFromLeft (w);
            c->setBounds (cell.getX(), cell.getY() + (60 - 32) / 2, w, 32);
        }
    }

    bounds = bounds.reduced (10);
    // the root and its comment are centred together; the root component leaves the comment out
    auto* shown = getCurrentRootNode();
    auto r = ContainerComponent::getChildBounds (*shown, { 10, 10 }).withCentre (bounds.getCentre());

    // a sub-root starts where the crumbs start: at the left, or, inside a chain laid out side
    // by side, at the top
    if (showsSubRoot)
    {
        auto* parent = shown->getParentNode();
        const bool inHorizontalChain = dynamic_cast<SerialNode*> (parent) != nullptr && ! ContainerLayout::isVertical (*parent);

        if (inHorizontalChain)
            r.setY (bounds.getY());
        else
            r.setX (10);
    }

    // Up to here r covers the root and its comment; the component gets only the root's part, and
    // paint() draws the comment beside it.
    root->setBounds (shown->getBoundsWithoutHelp (r));
    root->resized();
}

void DspNetworkGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));

    // the shown root's comment lies beside the root component, so painting it below the
    // children hides nothing of it
    if (auto* shown = getCurrentRootNode(); shown != nullptr && root != nullptr)
    {
        const auto extent = shown->getHelpExtent();

        if (! extent.isEmpty())
        {
            const auto b = root->getBounds();
            shown->getHelpManager().render (g, extent.withPosition (shown->isHelpBelow() ? b.getBottomLeft() : b.getTopRight()).toFloat());
        }
    }
}

// Finds only components that show: a node in a hidden part gives null. A DeactivatedComponent for
// the node is passed over and the search goes on.
NodeComponent* DspNetworkGraph::findNodeComponent (const NodeBase* node) const
{
    NodeComponent* found = nullptr;

    if (root != nullptr)
        forEachShowingNodeComponent (*root, [&] (NodeComponent& c)
        {
            if (c.getNode() != node || dynamic_cast<DeactivatedComponent*> (&c) != nullptr)
                return false;

            found = &c;
            return true;
        });

    return found;
}

//==============================================================================
void DspNetworkGraph::updateDragPosition (juce::Point<int> position, bool copyNode)
{
    copyOnDrop = copyNode;

    if (root == nullptr)
        return;

    if (auto* rootTarget = dynamic_cast<NodeDropTarget*> (root.get()))
        rootTarget->setDropTarget ({});

    // The dragged component floats above everything: look below it.
    juce::Component* c = nullptr;

    if (draggedComponent != nullptr)
        draggedComponent->setInterceptsMouseClicks (false, false);

    c = root->getComponentAt (root->getLocalPoint (this, position));

    // Switched back right after the lookup, before one of the returns below can leave the dragged
    // component deaf to the mouse.
    if (draggedComponent != nullptr)
        draggedComponent->setInterceptsMouseClicks (true, true);

    NodeDropTarget* target = nullptr;

    // The hit may be a control deep inside a node, so the search climbs to the nearest enclosing
    // target; an inner target wins over the one around it.
    for (; c != nullptr; c = c->getParentComponent())
    {
        if (auto* t = dynamic_cast<NodeDropTarget*> (c))
        {
            target = t;
            break;
        }
    }

    if (target == nullptr)
        return;

    auto* targetComponent = dynamic_cast<juce::Component*> (target);

    if (auto* previous = getCurrentDropTarget(); previous != nullptr && previous != target)
        previous->setDropTarget ({ -1, -1 });

    currentDropTarget = targetComponent;
    target->setDropTarget (targetComponent->getLocalPoint (this, position));
}

void DspNetworkGraph::setDraggedComponent (std::unique_ptr<NodeComponent> c)
{
    draggedComponent = std::move (c);
}

void DspNetworkGraph::clearDraggedComponent()
{
    draggedComponent = nullptr;
}

//==============================================================================
void DspNetworkGraph::rebuildLater()
{
    // Marked before the trigger: the message thread may run handleAsyncUpdate at once, and without
    // the mark it would only resize.
    rebuildPending = true;
    triggerAsyncUpdate();
}

void DspNetworkGraph::handleAsyncUpdate()
{
    // Requests that pile up before the message arrives end in one pass. A rebuild resizes too, so
    // it also serves a resize asked for in the meantime.
    if (rebuildPending.exchange (false))
        rebuildNodes();
    else
        resizeNodes();
}

void DspNetworkGraph::NodePropertyListener::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // A value can sit in a child of type Property as an ID and a Value. Its change is passed on
    // under the ID's name, so a listener for "Locked" hears of a Property whose ID is "Locked". An
    // empty name cannot make a valid Identifier, so that change is dropped.
    if (t.hasType (PropertyIds::Property) && id == PropertyIds::Value)
    {
        const auto name = t[PropertyIds::ID].toString();

        if (name.isNotEmpty())
            RecursivePropertyListener::valueTreePropertyChanged (t, juce::Identifier (name));

        return;
    }

    RecursivePropertyListener::valueTreePropertyChanged (t, id);
}

} // namespace lattix
