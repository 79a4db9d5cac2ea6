#include "lattix/editor/MacroParameterSlider.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/ParameterRange.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/Parameter.h"
#include "lattix/editor/DspNetworkGraph.h"

namespace lattix
{

namespace
{
/** The main display's scale; 1 without a display (headless). */
double getMainDisplayScale()
{
    auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return d != nullptr ? d->scale : 1.0;
}
} // namespace

namespace
{
constexpr juce::uint32 editColour = 0xff90ffb1;
} // namespace

//==============================================================================
MacroParameterSlider::Dragger::Dragger (MacroParameterSlider& owner)
    : parent (owner)
{
    icon = parent.createPath ("drag");
    setTooltip ("Drag to control other sliders");
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

juce::var MacroParameterSlider::Dragger::createDragDescription() const
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("Automated", false);

    if (auto* n = parent.slider.getNode())
        d->setProperty ("ID", n->getValueTree()["ID"]);

    d->setProperty ("ParameterId", parent.parameterTree["ID"]);
    return juce::var (d);
}

void MacroParameterSlider::Dragger::mouseDrag (const juce::MouseEvent& e)
{
    parent.repaintGraph();

    if (dragging)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    dragging = true;
    const auto n = juce::roundToInt (28.0 * getMainDisplayScale());
    juce::Image image (juce::Image::ARGB, juce::jmax (1, n), juce::jmax (1, n), true);
    container->startDragging (createDragDescription(), this, juce::ScaledImage (image, 1.0), false, nullptr, &e.source);
}

void MacroParameterSlider::Dragger::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    parent.repaintGraph();
}

void MacroParameterSlider::Dragger::paint (juce::Graphics& g)
{
    const auto down = isMouseButtonDown();
    auto alpha = (isMouseOver() || dragging) ? 0.5f : 0.3f;

    if (down)
        alpha += 0.5f;

    g.setColour ((down ? juce::Colour (editColour) : juce::Colours::white).withAlpha (juce::jmin (1.0f, alpha)));
    g.fillPath (icon);
}

void MacroParameterSlider::Dragger::resized()
{
    const auto side = juce::jmin (getHeight(), 16);
    orvo::PathFactory::scalePath (icon, getLocalBounds().withSizeKeepingCentre (side, side).withY (0).toFloat());
}

//==============================================================================
MacroParameterSlider::MacroParameterSlider (NodeBase* node, int parameterIndex)
    : slider (node, parameterIndex),
      parameterTree (slider.getParameterTree())
{
    warningButton.setTooltip ("Range mismatch. Click to resolve");
    deleteButton.setTooltip ("Remove this parameter");

    addAndMakeVisible (slider);
    addAndMakeVisible (dragger);
    addChildComponent (deleteButton);
    addChildComponent (warningButton);
    setWantsKeyboardFocus (true);

    deleteButton.onClick = [this] { removeParameterAsync(); };
    warningButton.onClick = [this]
    {
        copyFirstTargetRange();
        warningButton.setTooltip ("Source / Target range mismatch. Click to copy the first target range");
    };

    if (auto* network = node != nullptr ? node->getRootNetwork() : nullptr)
    {
        networkTree = network->getValueTree();
        networkTree.addListener (this);
    }

    checkAllTargets();
    setSize (100, 92);
}

MacroParameterSlider::~MacroParameterSlider()
{
    networkTree.removeListener (this);
}

void MacroParameterSlider::setEditEnabled (bool shouldBeEnabled)
{
    slider.setEnabled (! shouldBeEnabled);
    editEnabled = shouldBeEnabled;
    deleteButton.setVisible (shouldBeEnabled);

    // in edit mode a click on the knob reaches this component, which ignores it
    if (shouldBeEnabled)
        slider.addMouseListener (this, true);
    else
        slider.removeMouseListener (this);

    slider.setMouseCursor (shouldBeEnabled ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MacroParameterSlider::removeParameterAsync()
{
    juce::WeakReference<MacroParameterSlider> safeThis (this);
    auto tree = parameterTree;
    juce::UndoManager* um = slider.getNode() != nullptr ? slider.getNode()->getUndoManager() : nullptr;

    juce::MessageManager::callAsync ([tree, um]() mutable
    {
        auto parent = tree.getParent();

        if (parent.isValid())
            parent.removeChild (tree, um);
    });
}

void MacroParameterSlider::copyFirstTargetRange()
{
    auto* n = slider.getNode();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    const auto first = getConnections().getChild (0);

    if (network == nullptr || ! first.isValid())
        return;

    auto* targetNode = network->findNodeById (first["NodeId"].toString());
    auto* target = targetNode != nullptr ? targetNode->getParameterFromName (first["ParameterId"].toString()) : nullptr;

    if (target == nullptr)
        return;

    auto targetTree = target->getTreeData();
    const auto targetRange = ParameterRange::fromValueTree (targetTree);

    juce::String message;
    message << "Do you want to copy the range of the first target to this parameter?  \n> ";
    message << "Parameter Range: `" << ParameterRange::toDisplayString (ParameterRange::fromValueTree (parameterTree)) << "`  ";
    message << "First target Range: `" << ParameterRange::toDisplayString (targetRange) << "`  ";

    if (! orvo::MessageWithIcon::showYesNoWindow ("Range mismatch", message, orvo::MessageWithIcon::Question))
        return;

    ParameterRange::storeToValueTree (parameterTree, targetRange, n->getUndoManager());
    parameterTree.setProperty ("TextToValueConverter", targetTree["TextToValueConverter"], n->getUndoManager());
}

void MacroParameterSlider::checkRange (const juce::ValueTree& targetTree)
{
    const auto macroRange = ParameterRange::fromValueTree (parameterTree);
    bool matched = false;
    bool differs = false;

    for (auto c : getConnections())
    {
        if (c["ParameterId"].toString() == targetTree["ID"].toString()
            && c["NodeId"].toString() == targetTree.getParent().getParent()["ID"].toString())
        {
            matched = true;
            differs = differs || ! (ParameterRange::fromValueTree (targetTree) == macroRange);
        }
    }

    if (matched)
        warningButton.setVisible (differs);
}

void MacroParameterSlider::checkAllTargets()
{
    if (getConnections().getNumChildren() == 0)
    {
        warningButton.setVisible (false);
        return;
    }

    const auto nodes = parameterTree.getParent().getParent().getChildWithName ("Nodes");

    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t)
    {
        if (t.getType().toString() == "Parameter")
            checkRange (t);

        for (auto c : t)
            walk (c);
    };

    walk (nodes);
}

void MacroParameterSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! ParameterRange::isRangeId (id))
        return;

    if (tree == parameterTree)
        checkAllTargets();
    else if (tree.getType().toString() == "Parameter")
        checkRange (tree);
}

void MacroParameterSlider::connectionsChanged (const juce::ValueTree& parentTree)
{
    if (parentTree == getConnections())
        checkAllTargets();
}

juce::Path MacroParameterSlider::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "warning")
    {
        p.addTriangle (8.0f, 0.0f, 16.0f, 14.0f, 0.0f, 14.0f);
        p.addRectangle (7.0f, 4.0f, 2.0f, 6.0f);
        p.addRectangle (7.0f, 11.0f, 2.0f, 2.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "drag")
    {
        p.addEllipse (0.0f, 0.0f, 6.0f, 6.0f);
        p.addEllipse (2.0f, 2.0f, 2.0f, 2.0f);
        p.addRectangle (2.5f, 6.0f, 1.0f, 6.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "delete")
    {
        juce::Path c;
        c.startNewSubPath (0.0f, 0.0f);
        c.lineTo (10.0f, 10.0f);
        c.startNewSubPath (10.0f, 0.0f);
        c.lineTo (0.0f, 10.0f);
        juce::PathStrokeType (1.5f).createStrokedPath (p, c);
    }

    return p;
}

void MacroParameterSlider::resized()
{
    getProperties().set ("circleOffsetY", 12);

    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 20)));
    slider.setBounds (b);

    auto right = b.removeFromRight (juce::jmin (b.getWidth(), 18));
    warningButton.setBounds (right.removeFromTop (juce::jmin (right.getHeight(), 18)));

    auto left = b.removeFromLeft (juce::jmin (b.getWidth(), 18));
    deleteButton.setBounds (left.removeFromTop (juce::jmin (left.getHeight(), 18)));
}

void MacroParameterSlider::paintOverChildren (juce::Graphics& g)
{
    if (! editEnabled)
        return;

    auto b = getLocalBounds().toFloat();
    b = b.withSizeKeepingCentre (juce::jmax (0.0f, b.getWidth() - 4.0f), juce::jmax (0.0f, b.getHeight() - 4.0f));
    g.setColour (juce::Colour (editColour).withAlpha (0.05f));
    g.fillRoundedRectangle (b, 3.0f);

    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (editColour));
        g.drawRoundedRectangle (b, 3.0f, 1.0f);
    }
}

bool MacroParameterSlider::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::F11Key)
    {
        if (auto* network = slider.getNode() != nullptr ? slider.getNode()->getRootNetwork() : nullptr)
        {
            network->getSelection().deselectAll();

            for (auto c : getConnections())
                if (auto* target = network->findNodeById (c["NodeId"].toString()))
                    network->addToSelection (target, DspNetwork::commandModifier);
        }

        return true;
    }

    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        removeParameterAsync();
        return true;
    }

    return false;
}

void MacroParameterSlider::repaintGraph()
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

} // namespace lattix
