/*
 * Shows container nodes with their children, paints the signal cables between them and turns
 * clicks, lassos and drags into edits of the node tree. createComponentForNode picks a component
 * for a node, and a ContainerComponent calls it for its children, so nested containers build
 * themselves recursively. The base class keeps the child list, the parameter panel and the insert
 * positions; the serial and parallel classes place the children and draw the cables. A dragged
 * child goes through removeDraggedNode, setDropTarget and insertDraggedNode in that order.
 * Folding, bypass and panel changes are gathered by the Updater and handled later as one repaint
 * or rebuild.
 */
#include "lattix/editor/ContainerComponent.h"

#include "lattix/core/PropertyIds.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/BranchNode.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/ModulationChainNode.h"
#include "lattix/core/containers/MultiChannelNode.h"
#include "lattix/core/containers/SplitNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/DataEditorBase.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DuplicateComponent.h"
#include "lattix/editor/LockedContainerExtraComponent.h"
#include "lattix/editor/DynamicListEditor.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/math/NeuralComp.h"
#include "lattix/nodes/routing/SlotBaseEditor.h"
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/editor/LocalCableEditor.h"
#include "engine/main_controller/MainController.h"
#include "lattix/editor/SpecNodeComp.h"

namespace lattix
{

namespace
{
constexpr juce::uint32 arrowColour = 0xff888888;

/** The interface updater of the processor that runs the node's network, or null. */
orvo::PooledUIUpdater* findUpdater (NodeBase* node)
{
    // The chain is tested link by link, and the first null ends it with a null result. The Updater
    // below copes with that by sending asynchronous change messages of its own.
    if (auto* n = node->getRootNetwork())
        if (auto* owner = n->getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                return mc->getGlobalUIUpdater();

    return nullptr;
}

/** The small arrow that marks where the signal enters and leaves, in a 10 x 10 square. */
void drawArrow (juce::Graphics& g, juce::Point<float> centre)
{
    juce::Path p;
    // A unit triangle with its tip down, as y grows downwards; the transform below scales it into
    // the square round the given centre.
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    g.setColour (juce::Colour (arrowColour));
    g.fillPath (p, p.getTransformToScaleToFit (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre), true));
}

ContainerLayout::Metrics makeCanvasMetrics()
{
    // the layout measures each container's header component, which this area makes
    installParameterToolbarFactory();

    ContainerLayout::Metrics m;
    m.titleWidth = [] (const juce::String& text) { return juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (text); };
    return m;
}
} // namespace

// The order matters: the value is bound to the node's property before the listener is added, so
// the binding itself doesn't call valueChanged. The parameter panel is made before the children
// are built, because the resized() call at the end of that step returns early without a panel.
ContainerComponent::ContainerComponent (NodeBase* containerNode)
    : NodeComponent (containerNode),
      SimpleTimer (findUpdater (containerNode), false)
{
    workspaceButton.setTooltip ("Show this container as root");
    workspaceButton.onClick = [this] { showAsRoot(); };

    {
        // the updater and the value are listeners of the node's tree, which a script may change
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
        updater = std::make_unique<Updater> (*this, findUpdater (containerNode));

        if (dynamic_cast<SerialNode*> (containerNode) != nullptr)
            isVerticalValue.referTo (containerNode->getNodePropertyAsValue (PropertyIds::IsVertical));
    }

    parameters = std::make_unique<ParameterComponent> (*this);
    addAndMakeVisible (workspaceButton);

    if (dynamic_cast<SerialNode*> (containerNode) != nullptr)
        isVerticalValue.addListener (this);

    addChildComponent (*parameters);
    setOpaque (true);
    // While this constructor runs, the resized() inside this call resolves to ContainerComponent's
    // version and not to a derived class's override. The children exist after this line, but they
    // get their places from a later resized().
    rebuildChildComponents();
    updateSignalTimer();
}

// The listener goes first, since pointing the value elsewhere would otherwise call valueChanged on
// an object that is being destroyed. The value and the updater are let go under the tree lock
// because both unregister from the node's tree. The help listeners are removed through the child
// components, which still exist in the destructor's body.
ContainerComponent::~ContainerComponent()
{
    isVerticalValue.removeListener (this);

    {
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
        isVerticalValue.referTo (juce::Value());
        updater = nullptr;
    }

    detachFromUpdater();

    for (auto* c : childNodeComponents)
        if (auto* n = c->getNode())
            n->getHelpManager().removeHelpListener (this);
}

// Replaces the child components by new ones for the container's current node list; a folded
// container ends up with none. The help listeners are removed before the components are cleared,
// because the nodes to unregister from are reached through those components.
void ContainerComponent::rebuildChildComponents()
{
    for (auto* c : childNodeComponents)
        if (auto* n = c->getNode())
            n->getHelpManager().removeHelpListener (this);

    duplicateDisplay.reset();
    childNodeComponents.clear();

    if (! isFolded())
    {
        if (auto* c = getContainer())
        {
            auto* clone = dynamic_cast<CloneNode*> (c);
            int numHidden = 0;
            int index = 0;

            for (auto& child : c->getNodeList())
            {
                // The index counts null entries and hidden clones too, so isShowingClone gets the
                // position in the node list. That can differ from the index in
                // childNodeComponents, which holds shown children without gaps.
                const auto childIndex = index++;

                if (child == nullptr)
                    continue;

                if (clone != nullptr && ! clone->isShowingClone (childIndex))
                {
                    ++numHidden;
                    continue;
                }

                auto comp = createComponentForNode (child.get());
                child->getHelpManager().addHelpListener (this);
                child->getHelpManager().initialise (this);
                addAndMakeVisible (*comp);
                childNodeComponents.add (comp.release());
            }

            const auto tree = getNode()->getValueTree();

            // The strip also appears with no clone hidden, if "ShowClones" is off and a
            // "DisplayedClones" range is stored. With a range that covers all 4 of 4 clones,
            // numHidden is 0, and without this case there would be nothing left to click for
            // editing the range.
            if (clone != nullptr && (numHidden > 0 || (! (bool) tree.getProperty ("ShowClones", true) && tree.hasProperty ("DisplayedClones"))))
            {
                duplicateDisplay = std::make_unique<DuplicateComponent> (getNode(), numHidden);
                duplicateDisplay->setTooltip ("Click to edit range of displayed clones");
                addAndMakeVisible (*duplicateDisplay);
            }
        }
    }

    // The new components have no bounds yet, and JUCE calls resized() by itself just when this
    // component's own size changes.
    resized();
    repaint();
}

// A change of orientation needs another component class, which createComponentForNode picks during
// the graph's rebuild. The rebuild is posted because it deletes this component, whose value is
// still calling its listeners here; the safe pointer covers a graph that closes before the message
// arrives.
void ContainerComponent::valueChanged (juce::Value&)
{
    juce::Component::SafePointer<DspNetworkGraph> safeGraph (findGraph());

    juce::MessageManager::callAsync ([safeGraph]
    {
        if (safeGraph != nullptr)
            safeGraph->rebuildNodes();
    });
}

//==============================================================================
ContainerComponent::Updater::Updater (ContainerComponent& owner, orvo::PooledUIUpdater* pooledUpdater)
    : parent (owner),
      tree (owner.dataReference)
{
    // The listener is registered on this ValueTree object, not on the shared data behind it, so
    // the tree is held as a member for as long as the Updater lives.
    tree.addListener (this);
    setHandler (pooledUpdater);
    addChangeListener (this);
}

ContainerComponent::Updater::~Updater()
{
    tree.removeListener (this);
    removeChangeListener (this);
}

// JUCE also reports property changes in the trees below the one listened to, and the tree argument
// is ignored here. Folding or bypassing a nested node therefore updates this container as well.
void ContainerComponent::Updater::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    // Taking the larger value leaves a pending update of a higher kind in place instead of
    // overwriting it with a repaint.
    if (id == PropertyIds::Bypassed)
        pendingUpdate = juce::jmax (pendingUpdate, (int) repaintOnly);
    else if (id == PropertyIds::Folded || id == PropertyIds::ShowParameters)
        pendingUpdate = rebuild;
    else
        return;

    // however many changes come before it, one update
    if (isHandlerInitialised())
        sendPooledChangeMessage();
    else
        triggerAsyncChangeMessage();
}

void ContainerComponent::Updater::changeListenerCallback (orvo::SafeChangeBroadcaster*)
{
    // The pending update is cleared before it is carried out, so a change that comes in during the
    // rebuild is kept for the next message and isn't wiped out afterwards.
    const auto update = std::exchange (pendingUpdate, (int) nothing);

    if (update == rebuild)
        parent.rebuildChildComponents();
    else if (update == repaintOnly)
        parent.repaint();
}

//==============================================================================
void ContainerComponent::helpChanged (float, float)
{
    // A comment takes up room in the layout, so the nodes are sized anew; the repaint covers a
    // comment whose text changed but whose size didn't.
    if (auto* g = findGraph())
        g->resizeNodes();

    repaint();
}

// A child's comment lies outside the child's own bounds, so the container paints it. For a child
// at (10, 58) of 200 x 100 pixels, it starts at (210, 58) when it stands to the right and at (10,
// 158) when it stands below.
void ContainerComponent::drawHelpAreas (juce::Graphics& g)
{
    for (auto* c : childNodeComponents)
    {
        auto* n = c->getNode();

        if (n == nullptr)
            continue;

        const auto extent = n->getHelpExtent();

        if (extent.isEmpty())
            continue;

        const auto b = c->getBounds();
        const auto origin = n->isHelpBelow() ? b.getBottomLeft() : b.getTopRight();
        n->getHelpManager().render (g, extent.withPosition (origin).toFloat());
    }
}

juce::Point<int> ContainerComponent::getStartPosition() const
{
    // 58 is the start without the parameter panel; a visible panel of 40 pixels moves it to 98.
    // Painting code subtracts 58 from this result to get the panel's height back, so the number
    // has to change in those places too.
    auto y = 58;

    if (parameters != nullptr && (bool) dataReference.getProperty ("ShowParameters", false))
        y += parameters->getHeight();

    return { 10, y };
}

juce::Rectangle<int> ContainerComponent::getChildBounds (const NodeBase& child, juce::Point<int> topLeft)
{
    // The layout computes the size of the unfolded node, so a folded one is cut down to its header
    // here.
    auto b = ContainerLayout::getPositionInCanvas (child, topLeft, makeCanvasMetrics());

    if ((bool) child.getValueTree().getProperty ("Folded", false))
        b.setHeight (headerHeight);

    return b;
}

void ContainerComponent::findLassoItemsInArea (juce::Array<juce::WeakReference<NodeBase>>& items, const juce::Rectangle<int>& area)
{
    auto* graph = findGraph();
    auto* shownRoot = graph != nullptr ? graph->getCurrentRootNode() : nullptr;

    // parents before children, so that a taken container keeps its children out
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* nc = dynamic_cast<NodeComponent*> (child))
            {
                auto* n = nc->getNode();

                // The shown root, this container and the placeholder of a dragged node can't be
                // picked by the lasso.
                if (n != nullptr && n != shownRoot && nc != this && dynamic_cast<DeactivatedComponent*> (nc) == nullptr)
                {
                    // mouseDown starts the lasso in the graph's coordinates, so the bounds of a
                    // node at any depth are converted to those before the test.
                    const auto b = graph != nullptr ? graph->getLocalArea (nc->getParentComponent(), nc->getBounds())
                                                    : getLocalArea (nc->getParentComponent(), nc->getBounds());

                    if (b.intersects (area))
                    {
                        bool parentTaken = false;

                        // The walk starts at the node itself and goes up. If a container is
                        // already in the list, its children find it on the way and stay out, so a
                        // later action doesn't meet the same node twice.
                        for (auto* p = n; p != nullptr && ! parentTaken; p = p->getParentNode())
                            parentTaken = items.contains (juce::WeakReference<NodeBase> (p));

                        if (! parentTaken)
                            items.addIfNotAlreadyThere (juce::WeakReference<NodeBase> (n));
                    }
                }
            }

            // Descends through components that aren't nodes as well, and into containers already
            // taken, whose children the ancestor test turns away.
            collect (*child);
        }
    };

    collect (*this);
}

juce::SelectedItemSet<juce::WeakReference<NodeBase>>& ContainerComponent::getLassoSelection()
{
    if (auto* n = getNode())
        if (auto* network = n->getRootNetwork())
            return network->getSelection();

    // The caller needs a reference even without a network, so an own selection set stands in.
    return noNetworkSelection;
}

// The result is a mark size for addMovingMarks, not a level. The index -1 means the container
// itself; an index past the end finds no component and gives 0. A peak of 0.5 gives 0.25 + 0.375 =
// 0.625 of the arrow size, and a peak of 0 gives 0, which draws no marks.
float ContainerComponent::getSignalIntensity (int childIndex, int channel, bool output) const
{
    auto* network = getNode() != nullptr ? getNode()->getRootNetwork() : nullptr;

    if (network == nullptr || ! network->isSignalDisplayEnabled())
        return 0.0f;

    NodeBase* n = nullptr;

    if (childIndex == -1)
        n = getNode();
    else if (auto* c = childNodeComponents[childIndex])
        n = c->getNode();

    if (n == nullptr)
        return 0.0f;

    const auto peak = juce::jlimit (0.0f, 1.0f, n->getPeakMeterValue (output ? 1 : 0, channel));

    // A faint signal still shows visible marks; silence none.
    return peak >= 0.001f ? getCableArrowSize() * (0.25f + 0.75f * peak) : getCableArrowSize() * peak;
}

void ContainerComponent::addMovingMarks (juce::Path& p, juce::Point<float> a, juce::Point<float> b, float s) const
{
    const auto length = a.getDistanceFrom (b);

    if (s <= 0.0f || length <= 0.0f)
        return;

    // The marks are spread evenly over the line: 100 pixels give 8 marks that are 12.5 apart. Even
    // a very short line gets one.
    const auto count = juce::jmax (1, juce::roundToInt (length / 12.0f));
    const auto spacing = length / (float) count;
    const auto size = 0.75f * s;
    // The marks advance 20 pixels per second of paint time, and the fmod below brings a mark that
    // passes the end back to the start.
    const auto shift = lastPaintTime * 20.0f;
    const auto direction = (b - a) / length;
    const juce::Point<float> normal (-direction.y, direction.x);

    for (int k = 0; k < count; ++k)
    {
        const auto d = std::fmod ((float) k * spacing + shift, length);
        const auto base = a + direction * (d - size);
        // The tip is held at the end of the line, so a mark doesn't reach into whatever the cable
        // leads to.
        const auto tip = a + direction * juce::jmin (d + size, length);
        p.addTriangle (base + normal * size, base - normal * size, tip);
    }
}

void ContainerComponent::updateSignalTimer()
{
    // The timer is needed just while the network shows signals, as the marks then move without any
    // change in the tree.
    auto* network = getNode() != nullptr ? getNode()->getRootNetwork() : nullptr;
    startOrStop (network != nullptr && network->isSignalDisplayEnabled());
}

void ContainerComponent::showAsRoot()
{
    auto* graph = findGraph();

    if (graph == nullptr)
        return;

    juce::Component::SafePointer<DspNetworkGraph> safeGraph (graph);
    juce::WeakReference<NodeBase> safeNode (getNode());

    // the switch rebuilds the graph, which deletes this component
    juce::MessageManager::callAsync ([safeGraph, safeNode]
    {
        if (safeGraph != nullptr && safeNode != nullptr)
            safeGraph->setCurrentRootNode (safeNode.get(), true, true);
    });
}

// The offset of a channel's cable from the middle, with the cables 24 pixels apart and centred as
// a group. For a width of 200, two channels and a factor of 1, channel 0 gives 88 - 100 = -12 and
// channel 1 gives 112 - 100 = 12. The callers add it to the centre of this container or of a
// child.
float ContainerComponent::getCableXOffset (int channelIndex, int factor) const
{
    const auto w = getWidth();
    const auto n = getNode()->getNumChannelsToProcess();
    return (float) (w / 2 + channelIndex * factor * 24 - ((n * 24 - 24) * factor) / 2) - (float) w * 0.5f;
}

juce::Colour ContainerComponent::getCableColour() const
{
    // The header's own reading of "NodeColour": "0x..." text gives the header's colour, and a
    // NaN or a number past the colour range gives none instead of an undefined cast.
    auto c = header.headerColour;

    if (c.isTransparent())
        return juce::Colour (0xffaaaaaa);

    return c.withMultipliedBrightness (0.7f);
}

juce::Colour ContainerComponent::getContainerOutlineColour() const
{
    // Clone containers and modulation chains have a colour of their own even without a
    // "NodeColour".
    if (auto* container = dynamic_cast<const NodeContainer*> (getNode()))
        if (const auto own = container->getContainerColour(); ! own.isTransparent())
            return own;

    return NodeComponent::getOutlineColour();
}

void ContainerComponent::resized()
{
    NodeComponent::resized();

    if (parameters == nullptr)
        return;

    parameters->setVisible ((bool) dataReference.getProperty ("ShowParameters", false));

    auto area = getLocalBounds();
    // Leaves 10 pixels free on either side; the jmax keeps the width from going negative while the
    // component is narrower than 20.
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 20), area.getHeight());
    area.removeFromTop (headerHeight);
    parameters->setBounds (area.getX(), area.getY(), area.getWidth(), parameters->getHeight());

    workspaceButton.setVisible (! isRoot());
    // A hidden panel keeps its bounds, so its top edge, just under the header, is used instead of
    // its bottom.
    const auto buttonTop = parameters->isVisible() ? parameters->getBottom() : parameters->getY();
    workspaceButton.setBounds (parameters->getX(), buttonTop + 10, 16, 16);
}

//==============================================================================
void ContainerComponent::mouseMove (const juce::MouseEvent& e)
{
    // The crosshair announces that a press with shift held starts a lasso instead of adding a
    // node.
    setMouseCursor (e.mods.isShiftDown() ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    mouseEnter (e);
}

void ContainerComponent::mouseEnter (const juce::MouseEvent& e)
{
    addPosition = getInsertPosition (e.getEventRelativeTo (this).getPosition());
    repaint();
}

void ContainerComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* graph = findGraph();

    if (graph == nullptr)
        return;

    if (e.mods.isShiftDown())
    {
        // With the command key also held, the lasso adds to the present selection instead of
        // replacing it.
        if (! e.mods.isCommandDown())
            getLassoSelection().deselectAll();

        // The lasso becomes a child of the graph so that it can be drawn across containers. Its
        // events are therefore given relative to the graph here and in mouseDrag.
        graph->addAndMakeVisible (lasso);
        lasso.beginLasso (e.getEventRelativeTo (graph), this);
        return;
    }

    // a click's own position is the insert position, also without a move before it
    addPosition = getInsertPosition (e.getEventRelativeTo (this).getPosition());
    DspNetworkGraph::Actions::createNode (*graph);
}

void ContainerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The lasso's visibility doubles as the sign that a lasso is under way; a plain click leaves
    // it hidden, and dragging then does nothing here.
    if (lasso.isVisible())
        if (auto* graph = findGraph())
            lasso.dragLasso (e.getEventRelativeTo (graph));
}

void ContainerComponent::mouseUp (const juce::MouseEvent&)
{
    if (lasso.isVisible())
    {
        lasso.endLasso();

        if (auto* p = lasso.getParentComponent())
            p->removeChildComponent (&lasso);
    }
}

void ContainerComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    currentDragSource = details.sourceComponent.get();
}

void ContainerComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    currentDragSource = nullptr;

    if (auto* graph = findGraph())
        graph->repaint();
}

bool ContainerComponent::keyPressed (const juce::KeyPress& k)
{
    if (k.getKeyCode() == juce::KeyPress::F2Key)
    {
        header.setShowRenameEditor (true);
        return true;
    }

    if (k.getKeyCode() == juce::KeyPress::F3Key)
    {
        // the click comes a message-loop turn later (JUCE posts it)
        workspaceButton.triggerClick();
        return true;
    }

    // An unhandled key goes on to the parent component, so an outer container or the graph can
    // still use it.
    return false;
}

void ContainerComponent::mouseExit (const juce::MouseEvent&)
{
    addPosition = -1;
    repaint();
}

void ContainerComponent::setDropTarget (juce::Point<int> position)
{
    // The point (0, 0) stands for "no target" and isn't read as a position.
    if (position == juce::Point<int>())
    {
        clearDropTarget();
        return;
    }

    auto newPosition = getInsertPosition (position);

    // A drag reports its position over and over; repainting is limited to the moments when the
    // slot changes.
    if (newPosition != insertPosition)
    {
        insertPosition = newPosition;
        repaint();
    }
}

void ContainerComponent::clearDropTarget()
{
    if (insertPosition != -1)
    {
        insertPosition = -1;
        repaint();
    }

    // The drag may have crossed nested containers on its way, so their insert marks are cleared
    // too, down through the levels.
    for (auto* c : childNodeComponents)
        if (auto* cc = dynamic_cast<ContainerComponent*> (c))
            cc->clearDropTarget();
}

void ContainerComponent::removeDraggedNode (NodeComponent* dragged)
{
    // A component that isn't a direct child of this container is left alone.
    auto index = childNodeComponents.indexOf (dragged);

    if (index == -1)
        return;

    removeChildComponent (dragged);
    // Ownership moves out of the list into this pointer, which keeps the dragged component alive
    // while the placeholder is made from its node. The graph then takes it over; without a graph
    // it is deleted at the end of the method.
    std::unique_ptr<NodeComponent> released (childNodeComponents.removeAndReturn (index));

    auto placeholder = std::make_unique<DeactivatedComponent> (dragged->getNode());
    addAndMakeVisible (*placeholder);
    // The placeholder takes the same index, so the positions counted by getInsertPosition during
    // the drag still include the dragged node's old slot. insertDraggedNode relies on that.
    childNodeComponents.insert (index, placeholder.release());

    if (auto* g = findGraph())
        g->setDraggedComponent (std::move (released));

    resized();
    repaint();
}

void ContainerComponent::insertDraggedNode (NodeComponent* dragged, bool copyNode)
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        // With children A, B, C and A dragged to the slot before C, the placeholder is at 0 and
        // insertPosition is 2. A move lowers it to 1, which puts A between B and C once A has
        // left. A copy leaves A where it is, so 2 stays right.
        if (dynamic_cast<DeactivatedComponent*> (childNodeComponents[i]) != nullptr)
        {
            // The dragged node's own slot is gone once it moves, so later slots shift by one.
            if (! copyNode && i < insertPosition)
                --insertPosition;

            childNodeComponents.remove (i);
            break;
        }
    }

    // No slot was chosen, so the node tree isn't touched.
    if (insertPosition == -1)
        return;

    auto* network = getNode()->getRootNetwork();

    if (network == nullptr)
        return;

    if (copyNode)
    {
        // preparing and processing recurse once per level: as a moved node does, the copy
        // stays within the nesting limit or isn't made
        if (NodeBase::getNodeLevel (getNode()->getValueTree()) + NodeBase::getNodeHeight (dragged->getNode()->getValueTree())
              > DspNetwork::maxNestingDepth)
        {
            insertPosition = -1;
            return;
        }

        DspNetwork::IdChanges changes;
        auto copy = network->copyTreeWithNewIds (dragged->getNode()->getValueTree(), changes, true);

        // The network only takes trees whose nodes exist, so the copy's nodes are made first.
        if (network->createFromValueTree (network->isPolyphonic(), copy, true) == nullptr)
            return;

        // The copy enters the tree through the network's undo manager, so adding it can be undone.
        getContainer()->getNodeTree().addChild (copy, insertPosition, network->getUndoManager());
    }
    else
    {
        dragged->getNode()->setParent (juce::var (getNode()), insertPosition);
    }

    insertPosition = -1;
}

void ContainerComponent::paintInsertMarks (juce::Graphics& g, float dropAlpha)
{
    // Two separate marks: the faint white one follows the mouse and shows where a click would add
    // a node, the coloured one shows where a dragged node would land. A position of -1 hides the
    // one concerned.
    if (addPosition != -1)
    {
        g.fillAll (juce::Colours::white.withAlpha (0.01f));
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (getInsertRuler (addPosition), 2.5f);
    }

    if (insertPosition != -1)
    {
        g.setColour (juce::Colour (selectionColour).withAlpha (0.05f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        g.setColour (juce::Colour (selectionColour).withAlpha (dropAlpha));
        g.fillRoundedRectangle (getInsertRuler (insertPosition), 2.5f);
    }
}

//==============================================================================
int SerialNodeComponent::getInsertPosition (juce::Point<int> p) const
{
    // A point belongs before the first child whose middle lies below it. With children at y 58 to
    // 158 and 168 to 268, the middles are 108 and 218: y = 120 gives 1, and y = 300 gives 2, the
    // end of the list.
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        auto b = childNodeComponents[i]->getBounds();

        if (b.getY() + b.getHeight() / 2 > p.y)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> SerialNodeComponent::getInsertRuler (int position) const
{
    // Seven pixels above the child, the 5 pixel ruler sits inside the 10 pixel gap that resized()
    // leaves. The end of the list and an empty container use the space at the bottom.
    auto y = juce::isPositiveAndBelow (position, childNodeComponents.size()) ? childNodeComponents[position]->getY()
                                                                              : getHeight() - 24;
    return { 10.0f, (float) (y - 7), (float) (getWidth() - 20), 5.0f };
}

void SerialNodeComponent::resized()
{
    ContainerComponent::resized();
    auto pos = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        auto* n = c->getNode();

        if (n == nullptr)
            continue;

        // the comment takes room to the right of the child; the pair is centred together
        const auto b = n->getBoundsWithoutHelp (getChildBounds (*n, pos));
        const auto help = n->getHelpExtent();
        const auto blockWidth = b.getWidth() + help.getWidth();
        const auto blockHeight = juce::jmax (b.getHeight(), help.getHeight());
        // In a width of 400, a child of 200 with a comment of 100 starts at 50, and the comment
        // fills 250 to 350. The next child starts 10 pixels below the taller of the two, so a long
        // comment isn't painted over by it.
        c->setBounds (b.withX ((getWidth() - blockWidth) / 2));
        pos.y = b.getY() + blockHeight + 10;
    }

    // The strip for hidden clones is 128 pixels high and ends 24 above the bottom edge.
    if (duplicateDisplay != nullptr)
        duplicateDisplay->setBounds (getLocalBounds().withTrimmedBottom (24).removeFromBottom (128));
}

void SerialNodeComponent::paint (juce::Graphics& g)
{
    // Read once per paint, so the marks on different cables and channels advance together.
    lastPaintTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;
    auto c = getOutlineColour();
    auto b = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (0xff232323));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x22000000), 0.0f, 24.0f, juce::Colours::transparentBlack, 0.0f, 50.0f, false));
    g.fillRect (b.withHeight (juce::jmin (b.getHeight(), 50.0f)));
    g.setColour (c);
    g.drawRect (b, 1.0f);

    auto start = 0;

    if (auto* graph = findGraph())
        start = (graph->getLocalPoint (this, juce::Point<int>()).y + 39) % 10;

    for (int y = start; y < getHeight() + 10; y += 10)
    {
        // The stripes grow stronger downwards: the factor on the alpha runs from 0.5 * 0.08 = 0.04
        // at the top to about 1.5 * 0.08 = 0.12 at the bottom. The jmax avoids a division by zero
        // at a height of 0.
        g.setColour (c.withMultipliedAlpha (((float) y / (float) juce::jmax (1, getHeight()) + 0.5f) * 0.08f));
        g.fillRect (2, y, getWidth() - 2, 9);
    }

    for (int ch = 0; ch < getNode()->getNumChannelsToProcess(); ++ch)
        paintSignalLine (g, ch);

    drawHelpAreas (g);
    paintInsertMarks (g, 1.0f);
}

// Draws one channel's cable from the entry at the top through the children to the exit. A
// modulation chain gets neither the lower arrow nor the last piece, so its cable ends at the last
// child.
void SerialNodeComponent::paintSignalLine (juce::Graphics& g, int channel)
{
    const auto offset = getCableXOffset (channel);
    const auto x = (float) (getWidth() / 2) + offset;
    const auto yIn = 36.0f + (float) (getStartPosition().y - 58);
    const auto yOut = (float) (getHeight() - 10);
    const bool isModChain = dynamic_cast<ModulationChainNode*> (getNode()) != nullptr;

    drawArrow (g, { x, yIn });

    if (! isModChain)
        drawArrow (g, { x, yOut });

    juce::Path p;
    juce::Path marks;

    auto segment = [&] (juce::Point<float> a, juce::Point<float> b, float intensity)
    {
        p.startNewSubPath (a);
        p.lineTo (b);
        addMovingMarks (marks, a, b, intensity);
    };

    const juce::Point<float> in (x, yIn);

    // Without children there is just a stub below the entry and one above the exit, each with the
    // container's own level.
    if (childNodeComponents.isEmpty())
    {
        segment (in, { x, yIn + 22.0f }, getSignalIntensity (-1, channel, false));

        if (! isModChain)
            segment ({ x, (float) (getHeight() - 34) }, { x, yOut }, getSignalIntensity (-1, channel, true));
    }
    else
    {
        auto previous = in;
        // A piece of cable shows the level of what feeds it: the container's input for the first
        // one, then the output of the child above.
        auto intensity = getSignalIntensity (-1, channel, false);

        for (int i = 0; i < childNodeComponents.size(); ++i)
        {
            auto b = childNodeComponents[i]->getBounds().toFloat();
            segment (previous, { b.getCentreX() + offset, b.getY() }, intensity);
            previous = { b.getCentreX() + offset, b.getBottom() };
            intensity = getSignalIntensity (i, channel, true);
        }

        if (! isModChain)
            segment (previous, { x, yOut }, intensity);
    }

    // The 4 pixel dark stroke goes under the 2 pixel coloured one, which leaves an edge of one
    // pixel on both sides. The marks are filled last so that they lie on top.
    g.setColour (juce::Colour (0xff262626));
    g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.setColour (getCableColour());
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.fillPath (marks);
}

//==============================================================================
int ParallelNodeComponent::getInsertPosition (juce::Point<int> p) const
{
    // The same rule as in the serial layout, turned sideways: a point belongs before the first
    // child whose middle lies to its right.
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        auto b = childNodeComponents[i]->getBounds();

        if (b.getX() + b.getWidth() / 2 > p.x)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> ParallelNodeComponent::getInsertRuler (int position) const
{
    float x;

    // An empty container has no gap to mark, so the ruler stands in the middle; otherwise it
    // stands in the gap left of the child, or at the right edge for the end of the list.
    if (childNodeComponents.isEmpty())
        x = (float) (getWidth() / 2 - 2);
    else if (juce::isPositiveAndBelow (position, childNodeComponents.size()))
        x = (float) (childNodeComponents[position]->getX() - 7);
    else
        x = (float) (getWidth() - 7);

    return { x, 24.0f, 5.0f, (float) (getHeight() - 24) };
}

void ParallelNodeComponent::resized()
{
    ContainerComponent::resized();
    auto pos = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        auto* n = c->getNode();

        if (n == nullptr)
            continue;

        const auto b = n->getBoundsWithoutHelp (getChildBounds (*n, pos));
        c->setBounds (b);
        // A comment on the right pushes the next child along, one below takes no width. A child at
        // x = 10 with a width of 200 and a comment of 150 to its right puts the next one at 210 +
        // 10 + 150 = 370.
        pos.x = b.getRight() + 10 + (n->isHelpBelow() ? 0 : n->getHelpExtent().getWidth());
    }

    if (duplicateDisplay != nullptr)
    {
        // The strip for hidden clones takes 128 pixels at the right edge and starts 48 + 24 = 72
        // pixels down, plus the height of a visible parameter panel.
        const auto parameterHeight = getStartPosition().y - 58;
        auto area = getLocalBounds();
        area.removeFromTop (juce::jmin (getHeight(), 48 + parameterHeight));
        area.removeFromTop (24);
        duplicateDisplay->setBounds (area.removeFromRight (128));
    }
}

void ParallelNodeComponent::paint (juce::Graphics& g)
{
    lastPaintTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;

    // a container dragged by its header is seen through
    const bool dragged = header.isDragging;

    // The transparency layer has to be closed exactly when it was opened, so both ends test the
    // local copy of the flag and not the header's current state.
    if (dragged)
        g.beginTransparencyLayer (0.3f);

    auto c = getOutlineColour();
    g.fillAll (juce::Colour (0xff232323));

    // the shadow the header casts
    const auto body = getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), headerHeight));

    // A folded or very small container has no body below its header, and then there is no shadow
    // to draw.
    if (const auto shadowHeight = juce::jmin (15, body.getHeight()); shadowHeight > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.1f), 0.0f, (float) body.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, (float) (body.getY() + shadowHeight), false));
        g.fillRect (body.withHeight (shadowHeight));
    }

    g.setColour (c);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    // At least 1, as the stripes divide by it. The factor on their alpha is 0.5 * 0.07 = 0.035 in
    // the middle and rises to 0.105 at the left and right edges.
    auto half = juce::jmax (1.0f, (float) getWidth() * 0.5f);

    for (int x = 2; x < getWidth() + 10; x += 10)
    {
        g.setColour (c.withMultipliedAlpha ((std::abs ((float) x - half) / half + 0.5f) * 0.07f));
        g.fillRect (x, 2, 9, getHeight() - 2);
    }

    const auto w = (float) (getWidth() / 2);
    const auto yIn = 41.0f + (float) (getStartPosition().y - 58);
    const auto yOut = (float) (getHeight() - 17);
    juce::Path lines;

    for (int ch = 0; ch < getNode()->getNumChannelsToProcess(); ++ch)
    {
        drawArrow (g, { w + getCableXOffset (ch), yIn });
        drawArrow (g, { w + getCableXOffset (ch), yOut });
        addSignalLines (lines, ch);
    }

    // A bypassed container keeps its arrows but loses its cables and marks, which are both in the
    // one path.
    if (! getNode()->isBypassed())
    {
        g.setColour (getCableColour());
        g.fillPath (lines);
    }

    // a chain laid out side by side says so in its corner (clones fed in parallel are drawn
    // as a split)
    auto* clone = dynamic_cast<CloneNode*> (getNode());

    if (dynamic_cast<SerialNode*> (getNode()) != nullptr && dynamic_cast<BranchNode*> (getNode()) == nullptr
         && (clone == nullptr || clone->getSplitMode() == 0))
    {
        auto icon = NodeComponentFactory().createPath ("swap-orientation");
        const juce::Rectangle<float> square (2.0f, 2.0f, (float) juce::jmax (0, juce::jmin (getWidth(), 24) - 4),
                                             (float) juce::jmax (0, juce::jmin (getHeight(), 24) - 4));

        if (orvo::PathFactory::scalePath (icon, square))
        {
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillPath (icon);
        }
    }

    drawHelpAreas (g);
    paintInsertMarks (g, 0.8f);

    if (dragged)
        g.endTransparencyLayer();
}

// Adds one channel's cables to the path, routed by the kind of container: fanned out, to the
// current branch, from child to child, or by channel. The clone test comes before the serial one,
// so clones fed in parallel or with copies aren't drawn as a chain.
void ParallelNodeComponent::addSignalLines (juce::Path& p, int channel) const
{
    const auto offset = getCableXOffset (channel);
    const auto x = (float) (getWidth() / 2) + offset;
    const juce::Point<float> in (x, 41.0f + (float) (getStartPosition().y - 58)), out (x, (float) (getHeight() - 17));
    auto* n = getNode();
    const bool isModChain = dynamic_cast<ModulationChainNode*> (n) != nullptr;

    // The segments are added as outlines 2 pixels thick, because paint() fills the finished path
    // together with the marks and doesn't stroke it.
    auto segment = [&p] (juce::Point<float> a, juce::Point<float> b) { p.addLineSegment ({ a, b }, 2.0f); };
    auto connect = [&] (int i, float childOffset, bool withMarks)
    {
        auto b = childNodeComponents[i]->getBounds().toFloat();
        const juce::Point<float> top (b.getX() + b.getWidth() * 0.5f + childOffset, b.getY());
        const juce::Point<float> bottom (b.getX() + b.getWidth() * 0.5f + childOffset, b.getBottom());
        segment (in, top);

        if (withMarks)
            addMovingMarks (p, in, top, getSignalIntensity (-1, channel, false));

        // The children of a modulation chain get a line in but none out.
        if (isModChain)
            return;

        segment (bottom, out);

        if (withMarks)
            addMovingMarks (p, bottom, out, getSignalIntensity (i, channel, true));
    };

    if (childNodeComponents.isEmpty())
        return;

    auto* clone = dynamic_cast<CloneNode*> (n);

    // clones fed in parallel or with copies fan out like the branches of a split
    if (dynamic_cast<SplitNode*> (n) != nullptr || (clone != nullptr && clone->getSplitMode() != 0))
    {
        if (childNodeComponents.size() < 8)
        {
            for (int i = 0; i < childNodeComponents.size(); ++i)
                connect (i, offset, true);
        }
        else
        {
            // Many branches: only the outer two, and one line for the rest.
            connect (0, offset, false);
            // From 8 branches on, the cables carry no marks either, which also saves reading the
            // meters of the children.
            connect (childNodeComponents.size() - 1, offset, false);
            segment (in, out);
        }
    }
    else if (auto* branch = dynamic_cast<BranchNode*> (n))
    {
        auto index = branch->getCurrentIndex();

        // The index is checked because the list of components may be shorter than the branch
        // index, for instance while the nodes are being rebuilt.
        if (juce::isPositiveAndBelow (index, childNodeComponents.size()))
            connect (index, offset, false);
    }
    else if (dynamic_cast<SerialNode*> (n) != nullptr)
    {
        auto first = childNodeComponents.getFirst()->getBounds().toFloat();
        segment (in, { first.getCentreX() + offset, first.getY() });

        for (int i = 1; i < childNodeComponents.size(); ++i)
        {
            auto a = childNodeComponents[i - 1]->getBounds().toFloat();
            auto b = childNodeComponents[i]->getBounds().toFloat();
            // The line runs on to the next child's centre; children are painted after their
            // parent, so the child covers the part inside its bounds.
            segment ({ a.getRight(), a.getCentreY() }, b.getCentre());
        }

        auto last = childNodeComponents.getLast()->getBounds().toFloat();
        segment ({ last.getCentreX() + offset, last.getBottom() }, out);
    }
    else if (dynamic_cast<MultiChannelNode*> (n) != nullptr)
    {
        // The children take the channels in turn: with two children of 2 channels each, channel 3
        // skips the first child, which leaves first = 2, and becomes channel 1 of the second one.
        // A channel beyond the last child's gets no line.
        int first = 0;

        for (int i = 0; i < childNodeComponents.size(); ++i)
        {
            auto* child = childNodeComponents[i]->getNode();
            const auto numChildChannels = child->getNumChannelsToProcess();

            if (channel >= first && channel < first + numChildChannels)
            {
                if (! child->isBypassed())
                {
                    auto b = childNodeComponents[i]->getBounds().toFloat();
                    auto childOffset = getCableXOffset (channel - first);
                    const juce::Point<float> top (b.getCentreX() + childOffset, b.getY());
                    const juce::Point<float> bottom (b.getCentreX() + childOffset, b.getBottom());
                    segment (in, top);
                    segment (bottom, out);
                    addMovingMarks (p, in, top, getSignalIntensity (-1, channel, false));
                    // The level comes from the container's own output meter, because the channel
                    // number here counts the container's channels and not the child's.
                    addMovingMarks (p, bottom, out, getSignalIntensity (-1, channel, true));
                }

                break;
            }

            first += numChildChannels;
        }
    }
}

//==============================================================================
namespace
{
/** The editor shown below the node's header: the one registered for a wrapped node's type,
    or the editor of a node that is a class of its own (global routing, neural); null for none.
*/
juce::Component* createNodeEditor (NodeBase* node)
{
    // The sources are tried in order, and the first editor found wins. A wrapped node without a
    // registered editor falls through to the later tests.
    if (auto* wrapped = dynamic_cast<WrapperNode*> (node))
        if (auto* editor = wrapped->makeExtraComponent())
            return editor;

    if (auto* slotEditor = routing::createGlobalSlotEditor (node, findUpdater (node)))
        return slotEditor;

    if (auto* cableEditor = cable::dynamic::editor::createFor (node, findUpdater (node)))
        return cableEditor;

    return math::NeuralComp::create (node);
}

/** The editors inside node components drag the node's modulation, and each output of an
    output list, from the graph's own drag sources.
*/
void installDragSources()
{
    // The static initialiser runs once, on the first call, however many components are made.
    // Setting the creators again for later components would have no use.
    static const bool installed = []
    {
        LattixExtraComponentBase::setModulationHandleCreator ([] (orvo::PooledUIUpdater* updater) -> juce::Component*
        {
            return new ModulationSourceBaseComponent (updater);
        });
        LattixExtraComponentBase::setOutputListEditorCreator ([] (parameter::dynamic_list* list, orvo::PooledUIUpdater* updater) -> juce::Component*
        {
            return new parameter::ui::dynamic_list_editor (list, updater);
        });
        LattixExtraComponentBase::setRingBufferPropertiesOpener (&data::ui::pimpl::editor_base::showProperties);
        routing::local_cable_base::editor::install();
        LattixExtraComponentBase::setOutputHandleCreator ([] (parameter::dynamic_list* list, int outputIndex, const juce::String& label) -> juce::Component*
        {
            auto* handle = new parameter::ui::dynamic_list_editor::DragComponent (list, outputIndex);
            handle->setName (label);
            // The label is captured by value, since the text function is kept by the handle and
            // runs after the reference passed in here may have ended.
            handle->textFunction = [label] (int) { return label; };
            return handle;
        });
        return true;
    }();

    juce::ignoreUnused (installed);
}
} // namespace

// The drag sources are installed first, because an editor made further down may ask for them. For
// a container the result is already filled: its constructor builds the child components, which
// come back here for their own children.
std::unique_ptr<NodeComponent> createComponentForNode (NodeBase* node)
{
    installDragSources();

    if (dynamic_cast<NodeContainer*> (node) == nullptr)
    {
        // Tested before the general editors, since this node gets a component class of its own and
        // not an editor inside the default one.
        if (auto* specs = dynamic_cast<analyse::SpecNode*> (node))
            return std::make_unique<analyse::SpecNode::Comp> (specs, findUpdater (node));

        if (auto* editor = createNodeEditor (node))
        {
            auto c = std::make_unique<DefaultParameterNodeComponent> (node);
            c->setExtraComponent (editor);
            return c;
        }

        // Reached without an editor: parameters alone still call for the default component, and a
        // node with neither gets the plain box.
        if (node->getNumParameters() > 0)
            return std::make_unique<DefaultParameterNodeComponent> (node);

        return std::make_unique<NodeComponent> (node);
    }

    // A locked chain hides its children behind a plain node box with its own parameters.
    if (dynamic_cast<SerialNode*> (node) != nullptr && (bool) node->getValueTree().getProperty ("Locked", false))
    {
        auto c = std::make_unique<DefaultParameterNodeComponent> (node);
        c->setExtraComponent (new LockedContainerExtraComponent (node, nullptr));
        return c;
    }

    // A serial node laid out horizontally falls through to the parallel component, which is why
    // that class also handles SerialNode when it draws its cables.
    if (dynamic_cast<SerialNode*> (node) != nullptr && ContainerLayout::isVertical (*node))
        return std::make_unique<SerialNodeComponent> (node);

    return std::make_unique<ParallelNodeComponent> (node);
}

//==============================================================================
juce::Colour getNodeColourFor (juce::Component* c, juce::Colour fallback)
{
    if (c == nullptr)
        return fallback;

    // The component itself is tested first, as findParentComponentOfClass starts its search at the
    // parent.
    auto* nc = dynamic_cast<NodeComponent*> (c);

    if (nc == nullptr)
        nc = c->findParentComponentOfClass<NodeComponent>();

    // A transparent header colour means that the node has none set, so the caller's fallback is
    // used.
    if (nc != nullptr && ! nc->header.headerColour.isTransparent())
        return nc->header.headerColour;

    return fallback;
}

} // namespace lattix
