#include "lattix/editor/NodeComponent.h"

#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DspNetworkGraph.h"

namespace lattix
{

NodeComponent::NodeComponent (NodeBase* nodeToShow)
    : dataReference (nodeToShow->getValueTree()),
      node (nodeToShow)
{
    setName (dataReference["ID"].toString());
    header.updateFromNode();   // the header is built before the node members it reads
    addAndMakeVisible (header);
    setOpaque (false);
    dataReference.addListener (this);

    if (auto* n = node->getRootNetwork())
    {
        n->getSelection().addChangeListener (this);
        selected = isSelected();
    }
}

NodeComponent::~NodeComponent()
{
    dataReference.removeListener (this);

    if (node != nullptr)
        if (auto* n = node->getRootNetwork())
            n->getSelection().removeChangeListener (this);

    node = nullptr;
}

DspNetworkGraph* NodeComponent::findGraph() const
{
    return findParentComponentOfClass<DspNetworkGraph>();
}

juce::Colour NodeComponent::getOutlineColour() const
{
    auto* n = node->getRootNetwork();

    if (n != nullptr && n->getRootNode() == node.get())
        return juce::Colour (0xff555555);

    if (n != nullptr && n->getErrorHandler().getErrorForNode (node.get()).code != 0)
        return juce::Colour (0xffff0000);

    auto c = juce::Colour ((juce::uint32) (juce::int64) dataReference.getProperty ("NodeColour", 0));

    if (c.isTransparent())
        return juce::Colour (header.isDragging ? 0x88444444 : 0xff555555);

    return c;
}

bool NodeComponent::isSelected() const
{
    if (auto* n = node->getRootNetwork())
        return n->getSelection().isSelected (juce::WeakReference<NodeBase> (node.get()));

    return false;
}

bool NodeComponent::isRoot() const
{
    if (auto* g = findGraph())
        return g->getCurrentRootNode() == node.get();

    auto* n = node->getRootNetwork();
    return n != nullptr && n->getRootNode() == node.get();
}

void NodeComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto now = isSelected();

    if (now != selected)
    {
        selected = now;
        repaint();
    }
}

void NodeComponent::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (t != dataReference)
        return;

    if (id.toString() == "Bypassed")
        header.powerButton.setToggleState (! (bool) t.getProperty ("Bypassed", false), juce::dontSendNotification);

    if (id.toString() == "ShowParameters")
        header.parameterButton.setToggleState ((bool) t.getProperty ("ShowParameters", false), juce::dontSendNotification);

    repaint();
}

void NodeComponent::setBypassedFromButton (bool shouldBeOn)
{
    dataReference.setProperty ("Bypassed", ! shouldBeOn, node->getUndoManager());
}

void NodeComponent::deleteFromButton()
{
    if (auto* n = node->getRootNetwork())
        n->deselect (node.get());

    // Removing the tree makes the graph rebuild later, which deletes this component.
    auto parentTree = dataReference.getParent();
    parentTree.removeChild (dataReference, node->getUndoManager());
}

//==============================================================================
void NodeComponent::resized()
{
    header.setBounds (getLocalBounds().removeFromTop (headerHeight));
    header.resized();   // whether it is the root may have changed without a size change
}

void NodeComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff353535));

    auto body = getLocalBounds().withTrimmedTop (header.getHeight());
    auto shadowHeight = juce::jmin (15, body.getHeight());

    if (shadowHeight > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.15f), 0.0f, (float) body.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, (float) (body.getY() + shadowHeight), false));
        g.fillRect (body.withHeight (shadowHeight));
    }

    g.setColour (getOutlineColour());
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void NodeComponent::paintOverChildren (juce::Graphics& g)
{
    if (isSelected())
    {
        g.setColour (juce::Colour (selectionColour));
        g.drawRect (getLocalBounds(), 1);
    }
}

juce::ValueTree NodeComponent::getValueTree() const
{
    auto* n = node.get();
    return n != nullptr ? n->getValueTree() : juce::ValueTree();
}

juce::UndoManager* NodeComponent::getUndoManager() const
{
    auto* n = node.get();
    return n != nullptr ? n->getUndoManager() : nullptr;
}

NodeSpecs NodeComponent::getCurrentSpecs() const
{
    auto* n = node.get();
    return n != nullptr ? n->getCurrentSpecs() : NodeSpecs();
}

double NodeComponent::getParameterValue (int index) const
{
    auto* n = node.get();
    return n != nullptr ? n->getParameterValue (index) : 0.0;
}

ParameterRange NodeComponent::getParameterRange (int index) const
{
    auto* n = node.get();
    return n != nullptr ? n->getParameterRange (index) : ParameterRange();
}

bool NodeComponent::keyPressed (const juce::KeyPress& k)
{
    if (k.getKeyCode() == juce::KeyPress::F2Key)
    {
        header.setShowRenameEditor (true);
        return true;
    }

    return false;
}

//==============================================================================
void NodeComponent::Header::setShowRenameEditor (bool shouldShow)
{
    if (shouldShow == (renameEditor != nullptr))
        return;

    if (! shouldShow)
    {
        renameEditor = nullptr;
        repaint();
        return;
    }

    auto tree = parent.dataReference;
    auto name = tree["Name"].toString().isNotEmpty() ? tree["Name"].toString() : tree["ID"].toString();

    renameEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*renameEditor);
    renameEditor->setBounds (getLocalBounds());
    renameEditor->setJustification (juce::Justification::centred);
    renameEditor->setFont (juce::Font (14.0f, juce::Font::bold));
    renameEditor->setText (name, juce::dontSendNotification);

    // The commit deletes the editor, so it runs after the editor's own callback returned.
    auto post = [safeThis = juce::WeakReference<Header> (this)]
    {
        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* h = safeThis.get())
                h->commitRename();
        });
    };

    renameEditor->onReturnKey = post;
    renameEditor->onEscapeKey = post;
    renameEditor->onFocusLost = post;
    renameEditor->grabKeyboardFocus();
    repaint();
}

void NodeComponent::Header::commitRename()
{
    if (renameEditor == nullptr)
        return;

    parent.dataReference.setProperty ("Name", renameEditor->getText(), parent.getNode()->getUndoManager());
    setShowRenameEditor (false);

    if (auto* g = parent.findGraph())
        g->resizeNodes();
}

//==============================================================================
NodeComponent::Header::Header (NodeComponent& owner)
    : parent (owner)
{
    juce::Path power;
    power.addCentredArc (0.5f, 0.5f, 0.4f, 0.4f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
    power.startNewSubPath (0.5f, 0.0f);
    power.lineTo (0.5f, 0.45f);
    juce::Path powerShape;
    juce::PathStrokeType (0.12f).createStrokedPath (powerShape, power);
    powerButton.setShape (powerShape, false, true, false);
    powerButton.setClickingTogglesState (true);
    powerButton.shouldUseOnColours (true);
    powerButton.setOnColours (juce::Colour (selectionColour), juce::Colour (selectionColour), juce::Colour (selectionColour));
    powerButton.onClick = [this] { parent.setBypassedFromButton (powerButton.getToggleState()); };

    juce::Path cross;
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
    deleteButton.setShape (cross, false, true, false);
    deleteButton.onClick = [this] { parent.deleteFromButton(); };

    juce::Path knob;
    knob.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    parameterButton.setShape (knob, false, true, false);
    parameterButton.setClickingTogglesState (true);
    parameterButton.shouldUseOnColours (true);
    parameterButton.setOnColours (juce::Colour (selectionColour), juce::Colour (selectionColour), juce::Colour (selectionColour));
    parameterButton.onClick = [this] { parent.dataReference.setProperty ("ShowParameters", parameterButton.getToggleState(), nullptr); };

    addAndMakeVisible (powerButton);
    addAndMakeVisible (deleteButton);
    addChildComponent (parameterButton);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

void NodeComponent::Header::updateFromNode()
{
    auto tree = parent.dataReference;
    powerButton.setToggleState (! (bool) tree.getProperty ("Bypassed", false), juce::dontSendNotification);
    parameterButton.setToggleState ((bool) tree.getProperty ("ShowParameters", false), juce::dontSendNotification);

    // Only containers with a parameter list of their own can show or hide it.
    if (auto* container = dynamic_cast<NodeContainer*> (parent.getNode()))
        parameterButton.setVisible (! container->hasFixedParameters());
}

void NodeComponent::Header::resized()
{
    auto b = getLocalBounds();
    const auto h = getHeight();

    powerButton.setBounds (b.removeFromLeft (h).reduced (3));
    parameterButton.setBounds (b.removeFromLeft (h).reduced (3));
    deleteButton.setBounds (b.removeFromRight (h).reduced (3));

    const bool root = parent.isRoot();
    powerButton.setVisible (! root);
    deleteButton.setVisible (! root);
}

void NodeComponent::Header::paint (juce::Graphics& g)
{
    g.fillAll (parent.getOutlineColour());
    g.setColour (juce::Colour (0x2b000000));
    g.fillRect (getLocalBounds().withTrimmedLeft (1).withTrimmedRight (1).withTrimmedTop (1));

    if (bypassDropHighlighted)
    {
        g.setColour (juce::Colour (selectionColour));
        g.drawRoundedRectangle (powerButton.getBounds().toFloat().expanded (1.5f), 3.0f, 1.0f);
    }

    auto tree = parent.dataReference;
    auto name = tree["Name"].toString();

    if (name.isEmpty())
        name = tree["ID"].toString();

    if (renameEditor != nullptr)
        return;

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (juce::Colours::white.withAlpha ((bool) tree.getProperty ("Bypassed", false) ? 0.5f : 1.0f));
    const auto h = getHeight();
    const auto left = parameterButton.isVisible() ? 2 * h : h;
    const auto margin = juce::jmin (juce::jmax (left, h), getWidth() / 2);
    g.drawText (name, getLocalBounds().reduced (margin, 0), juce::Justification::centred, true);
}

void NodeComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    juce::ignoreUnused (e);
}

void NodeComponent::Header::mouseDrag (const juce::MouseEvent& e)
{
    auto* graph = parent.findGraph();

    if (! isDragging)
    {
        if (graph == nullptr || parent.isRoot() || e.getDistanceFromDragStart() <= dragThreshold)
            return;

        auto* target = dynamic_cast<NodeDropTarget*> (parent.getParentComponent());

        if (target == nullptr)
            return;

        isDragging = true;
        auto boundsInGraph = graph->getLocalArea (parent.getParentComponent(), parent.getBounds());
        parent.setAlwaysOnTop (true);

        // The container hands the component to the graph, which owns it while it moves.
        target->removeDraggedNode (&parent);
        graph->addAndMakeVisible (parent);
        parent.setBounds (boundsInGraph);
        dragger.startDraggingComponent (&parent, e.getEventRelativeTo (&parent));
        return;
    }

    // The mouse position in the graph is taken before the component follows it.
    auto positionInGraph = e.getEventRelativeTo (graph).getPosition();
    dragger.dragComponent (&parent, e.getEventRelativeTo (&parent), nullptr);
    graph->updateDragPosition (positionInGraph, e.mods.isAltDown());
}

void NodeComponent::Header::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    auto* graph = parent.findGraph();

    if (isDragging)
    {
        isDragging = false;

        if (graph != nullptr)
        {
            if (auto* target = graph->getCurrentDropTarget())
                target->insertDraggedNode (&parent, e.mods.isAltDown());

            // The rebuild deletes this very component: nothing may touch it afterwards.
            juce::Component::SafePointer<DspNetworkGraph> safeGraph (graph);
            graph->rebuildNodes();

            if (safeGraph != nullptr)
                safeGraph->clearDraggedComponent();
        }

        return;
    }

    if (auto* n = parent.getNode()->getRootNetwork())
    {
        int modifierFlags = 0;

        if (e.mods.isShiftDown())    modifierFlags |= DspNetwork::shiftModifier;
        if (e.mods.isCommandDown())  modifierFlags |= DspNetwork::commandModifier;
        if (e.mods.isAltDown())      modifierFlags |= DspNetwork::altModifier;

        n->addToSelection (parent.getNode(), modifierFlags);
    }
}

void NodeComponent::Header::mouseDoubleClick (const juce::MouseEvent&)
{
    auto tree = parent.dataReference;
    tree.setProperty ("Folded", ! (bool) tree.getProperty ("Folded", false), parent.getNode()->getUndoManager());
}

//==============================================================================
bool NodeComponent::Header::isInterestedInDragSource (const SourceDetails& details)
{
    return parent.getNode() != nullptr && (details.description.isString() || details.description.isObject());
}

void NodeComponent::Header::updateDragHighlight (juce::Point<int> position)
{
    bypassDropHighlighted = powerButton.getBounds().contains (position);
    repaint();
}

void NodeComponent::Header::itemDragExit (const SourceDetails&)
{
    bypassDropHighlighted = false;
    repaint();
}

void NodeComponent::Header::itemDropped (const SourceDetails& details)
{
    if (bypassDropHighlighted)
        if (auto* n = parent.getNode())
            n->connectToBypass (details.description);

    bypassDropHighlighted = false;
    repaint();
}

//==============================================================================
DeactivatedComponent::DeactivatedComponent (NodeBase* n)
    : NodeComponent (n)
{
    header.setEnabled (false);
    setOpaque (true);
}

void DeactivatedComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff888888));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace lattix
