#include "lattix/editor/ContainerComponent.h"

#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/BranchNode.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/ModulationChainNode.h"
#include "lattix/core/containers/MultiChannelNode.h"
#include "lattix/core/containers/SplitNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/ContainerParameterComponent.h"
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
#include "engine/main_controller/MainController.h"
#include "lattix/editor/SpecNodeComp.h"

namespace lattix
{

namespace
{
constexpr juce::uint32 arrowColour = 0xff888888;

/** The small arrow that marks where the signal enters and leaves, in a 10 x 10 square. */
void drawArrow (juce::Graphics& g, juce::Point<float> centre)
{
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    g.setColour (juce::Colour (arrowColour));
    g.fillPath (p, p.getTransformToScaleToFit (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre), true));
}

ContainerLayout::Metrics makeCanvasMetrics()
{
    ContainerLayout::Metrics m;
    m.toolbarWidth = [] (const NodeBase& n)
    {
        if (const auto builtIn = ContainerLayout::getBuiltInToolbarWidth (n); builtIn >= 0)
            return builtIn;

        // the header's own component, made to be measured and thrown away
        auto* node = const_cast<NodeBase*> (&n);

        if (dynamic_cast<const CloneNode*> (&n) != nullptr)
            return CloneOptionComponent (node).getWidth();

        return ContainerComponent::MacroToolbar (node).getWidth();
    };
    m.titleWidth = [] (const juce::String& text) { return juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (text); };
    return m;
}
} // namespace

ContainerComponent::ContainerComponent (NodeBase* containerNode)
    : NodeComponent (containerNode)
{
    parameters = std::make_unique<ParameterComponent> (*this);
    addChildComponent (*parameters);
    setOpaque (true);
    rebuildChildComponents();
}

ContainerComponent::~ContainerComponent()
{
    for (auto* c : childNodeComponents)
        if (auto* n = c->getNode())
            n->getHelpManager().removeHelpListener (this);
}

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

            if (clone != nullptr && (numHidden > 0 || (! (bool) tree.getProperty ("ShowClones", true) && tree.hasProperty ("DisplayedClones"))))
            {
                duplicateDisplay = std::make_unique<DuplicateComponent> (getNode(), numHidden);
                duplicateDisplay->setTooltip ("Click to edit range of displayed clones");
                addAndMakeVisible (*duplicateDisplay);
            }
        }
    }

    resized();
    repaint();
}

void ContainerComponent::helpChanged (float, float)
{
    if (auto* g = findGraph())
        g->resizeNodes();

    repaint();
}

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
    auto y = 58;

    if (parameters != nullptr && (bool) dataReference.getProperty ("ShowParameters", false))
        y += parameters->getHeight();

    return { 10, y };
}

juce::Rectangle<int> ContainerComponent::getChildBounds (const NodeBase& child, juce::Point<int> topLeft)
{
    auto b = ContainerLayout::getPositionInCanvas (child, topLeft, makeCanvasMetrics());

    if ((bool) child.getValueTree().getProperty ("Folded", false))
        b.setHeight (headerHeight);

    return b;
}

void ContainerComponent::findLassoItemsInArea (juce::Array<juce::WeakReference<NodeBase>>& items, const juce::Rectangle<int>& area)
{
    for (auto* c : childNodeComponents)
        if (c->getNode() != nullptr && c->getBounds().intersects (area))
            items.addIfNotAlreadyThere (juce::WeakReference<NodeBase> (c->getNode()));
}

juce::SelectedItemSet<juce::WeakReference<NodeBase>>& ContainerComponent::getLassoSelection()
{
    if (auto* n = getNode())
        if (auto* network = n->getRootNetwork())
            return network->getSelection();

    return noNetworkSelection;
}

float ContainerComponent::getSignalLineWidth (int childIndex, int channel, int side) const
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

    const auto peak = juce::jlimit (0.0f, 1.0f, n->getPeakMeterValue (side, channel));

    // A faint signal still shows a visible line; silence none.
    return peak >= 0.001f ? getLineWidth() * (0.25f + 0.75f * peak) : getLineWidth() * peak;
}

float ContainerComponent::getCableXOffset (int channelIndex, int factor) const
{
    const auto w = getWidth();
    const auto n = getNode()->getNumChannelsToProcess();
    return (float) (w / 2 + channelIndex * factor * 24 - ((n * 24 - 24) * factor) / 2) - (float) w * 0.5f;
}

juce::Colour ContainerComponent::getCableColour() const
{
    auto c = juce::Colour ((juce::uint32) (juce::int64) dataReference.getProperty ("NodeColour", 0));

    if (c.isTransparent())
        return juce::Colour (0xffaaaaaa);

    return c.withMultipliedBrightness (0.7f);
}

void ContainerComponent::resized()
{
    NodeComponent::resized();

    if (parameters == nullptr)
        return;

    parameters->setVisible ((bool) dataReference.getProperty ("ShowParameters", false));

    auto area = getLocalBounds();
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 20), area.getHeight());
    area.removeFromTop (headerHeight);
    parameters->setBounds (area.getX(), area.getY(), area.getWidth(), parameters->getHeight());
}

//==============================================================================
void ContainerComponent::mouseMove (const juce::MouseEvent& e)
{
    addPosition = getInsertPosition (e.getPosition());
    repaint();
}

void ContainerComponent::mouseExit (const juce::MouseEvent&)
{
    addPosition = -1;
    repaint();
}

void ContainerComponent::setDropTarget (juce::Point<int> position)
{
    if (position == juce::Point<int>())
    {
        clearDropTarget();
        return;
    }

    auto newPosition = getInsertPosition (position);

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

    for (auto* c : childNodeComponents)
        if (auto* cc = dynamic_cast<ContainerComponent*> (c))
            cc->clearDropTarget();
}

void ContainerComponent::removeDraggedNode (NodeComponent* dragged)
{
    auto index = childNodeComponents.indexOf (dragged);

    if (index == -1)
        return;

    removeChildComponent (dragged);
    std::unique_ptr<NodeComponent> released (childNodeComponents.removeAndReturn (index));

    auto placeholder = std::make_unique<DeactivatedComponent> (dragged->getNode());
    addAndMakeVisible (*placeholder);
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
        if (dynamic_cast<DeactivatedComponent*> (childNodeComponents[i]) != nullptr)
        {
            // The dragged node's own slot is gone once it moves, so later slots shift by one.
            if (! copyNode && i < insertPosition)
                --insertPosition;

            childNodeComponents.remove (i);
            break;
        }
    }

    if (insertPosition == -1)
        return;

    auto* network = getNode()->getRootNetwork();

    if (network == nullptr)
        return;

    if (copyNode)
    {
        DspNetwork::IdChanges changes;
        auto copy = network->copyTreeWithNewIds (dragged->getNode()->getValueTree(), changes, true);

        // The network only takes trees whose nodes exist, so the copy's nodes are made first.
        if (network->createFromValueTree (network->isPolyphonic(), copy, true) == nullptr)
            return;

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
        c->setBounds (b.withX ((getWidth() - blockWidth) / 2));
        pos.y = b.getY() + blockHeight + 10;
    }

    if (duplicateDisplay != nullptr)
        duplicateDisplay->setBounds (getLocalBounds().withTrimmedBottom (24).removeFromBottom (128));
}

void SerialNodeComponent::paint (juce::Graphics& g)
{
    auto c = getOutlineColour();
    g.fillAll (juce::Colour (0xff232323));
    g.setColour (c);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    for (int y = 0; y < getHeight() + 10; y += 10)
    {
        g.setColour (c.withMultipliedAlpha (((float) y / (float) juce::jmax (1, getHeight()) + 0.5f) * 0.08f));
        g.fillRect (2, y, getWidth() - 2, 9);
    }

    for (int c = 0; c < getNode()->getNumChannelsToProcess(); ++c)
        paintSignalLine (g, c);

    drawHelpAreas (g);
    paintInsertMarks (g, 1.0f);
}

void SerialNodeComponent::paintSignalLine (juce::Graphics& g, int channel)
{
    const auto offset = getCableXOffset (channel);
    const auto x = (float) (getWidth() / 2) + offset;
    const auto yIn = 36.0f;
    const auto yOut = (float) (getHeight() - 10);
    const bool isModChain = dynamic_cast<ModulationChainNode*> (getNode()) != nullptr;

    drawArrow (g, { x, yIn });

    if (! isModChain)
        drawArrow (g, { x, yOut });

    juce::Path p;
    p.startNewSubPath (x, yIn);

    if (childNodeComponents.isEmpty())
    {
        p.lineTo (x, yIn + 22.0f);
        p.startNewSubPath (x, (float) (getHeight() - 34));
    }
    else
    {
        for (int i = 0; i < childNodeComponents.size(); ++i)
        {
            auto b = childNodeComponents[i]->getBounds().toFloat();

            p.lineTo (b.getCentreX() + offset, b.getY());

            p.startNewSubPath (b.getCentreX() + offset, b.getBottom());
        }
    }

    if (! isModChain)
        p.lineTo (x, yOut);

    g.setColour (juce::Colour (0xff262626));
    g.strokePath (p, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    g.setColour (getCableColour());
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
int ParallelNodeComponent::getInsertPosition (juce::Point<int> p) const
{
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
        pos.x = b.getRight() + 10 + (n->isHelpBelow() ? 0 : n->getHelpExtent().getWidth());
    }

    if (duplicateDisplay != nullptr)
    {
        const auto parameterHeight = getStartPosition().y - 58;
        auto area = getLocalBounds();
        area.removeFromTop (juce::jmin (getHeight(), 48 + parameterHeight));
        area.removeFromTop (24);
        duplicateDisplay->setBounds (area.removeFromRight (128));
    }
}

void ParallelNodeComponent::paint (juce::Graphics& g)
{
    auto c = getOutlineColour();
    g.fillAll (juce::Colour (0xff232323));
    g.setColour (c);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    auto half = juce::jmax (1.0f, (float) getWidth() * 0.5f);

    for (int x = 2; x < getWidth() + 10; x += 10)
    {
        g.setColour (c.withMultipliedAlpha ((std::abs ((float) x - half) / half + 0.5f) * 0.07f));
        g.fillRect (x, 2, 9, getHeight() - 2);
    }

    const auto w = (float) (getWidth() / 2);
    const auto yIn = 41.0f;
    const auto yOut = (float) (getHeight() - 17);
    juce::Path lines;

    for (int c = 0; c < getNode()->getNumChannelsToProcess(); ++c)
    {
        drawArrow (g, { w + getCableXOffset (c), yIn });
        drawArrow (g, { w + getCableXOffset (c), yOut });
        addSignalLines (lines, c);
    }

    if (! getNode()->isBypassed())
    {
        g.setColour (getCableColour());
        g.fillPath (lines);
    }

    drawHelpAreas (g);
    paintInsertMarks (g, 0.8f);
}

void ParallelNodeComponent::addSignalLines (juce::Path& p, int channel) const
{
    const auto offset = getCableXOffset (channel);
    const auto x = (float) (getWidth() / 2) + offset;
    const juce::Point<float> in (x, 41.0f), out (x, (float) (getHeight() - 17));
    auto* n = getNode();

    auto segment = [&p] (juce::Point<float> a, juce::Point<float> b) { p.addLineSegment ({ a, b }, 2.0f); };
    auto connect = [&] (int i, float childOffset)
    {
        auto b = childNodeComponents[i]->getBounds().toFloat();
        segment (in, { b.getX() + b.getWidth() * 0.5f + childOffset, b.getY() });
        segment ({ b.getX() + b.getWidth() * 0.5f + childOffset, b.getBottom() }, out);
    };

    if (childNodeComponents.isEmpty())
        return;

    if (dynamic_cast<SplitNode*> (n) != nullptr)
    {
        if (childNodeComponents.size() < 8)
        {
            for (int i = 0; i < childNodeComponents.size(); ++i)
                connect (i, offset);
        }
        else
        {
            // Many branches: only the outer two, and one line for the rest.
            connect (0, offset);
            connect (childNodeComponents.size() - 1, offset);
            segment (in, out);
        }
    }
    else if (auto* branch = dynamic_cast<BranchNode*> (n))
    {
        auto index = branch->getCurrentIndex();

        if (juce::isPositiveAndBelow (index, childNodeComponents.size()))
            connect (index, offset);
    }
    else if (dynamic_cast<SerialNode*> (n) != nullptr)
    {
        auto first = childNodeComponents.getFirst()->getBounds().toFloat();
        segment (in, { first.getCentreX() + offset, first.getY() });

        for (int i = 1; i < childNodeComponents.size(); ++i)
        {
            auto a = childNodeComponents[i - 1]->getBounds().toFloat();
            auto b = childNodeComponents[i]->getBounds().toFloat();
            segment ({ a.getRight(), a.getCentreY() }, b.getCentre());
        }

        auto last = childNodeComponents.getLast()->getBounds().toFloat();
        segment ({ last.getCentreX() + offset, last.getBottom() }, out);
    }
    else if (dynamic_cast<MultiChannelNode*> (n) != nullptr)
    {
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
                    segment (in, { b.getCentreX() + childOffset, b.getY() });
                    segment ({ b.getCentreX() + childOffset, b.getBottom() }, out);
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
/** The interface updater of the processor that runs the node's network, or null. */
orvo::PooledUIUpdater* findUpdater (NodeBase* node)
{
    if (auto* n = node->getRootNetwork())
        if (auto* owner = n->getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                return mc->getGlobalUIUpdater();

    return nullptr;
}

/** The editor shown below the node's header: the one registered for a wrapped node's type,
    or the editor of a node that is a class of its own (global routing, neural); null for none.
*/
juce::Component* createNodeEditor (NodeBase* node)
{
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
        LattixExtraComponentBase::setOutputHandleCreator ([] (parameter::dynamic_list* list, int outputIndex, const juce::String& label) -> juce::Component*
        {
            auto* handle = new parameter::ui::dynamic_list_editor::DragComponent (list, outputIndex);
            handle->setName (label);
            handle->textFunction = [label] (int) { return label; };
            return handle;
        });
        return true;
    }();

    juce::ignoreUnused (installed);
}
} // namespace

std::unique_ptr<NodeComponent> createComponentForNode (NodeBase* node)
{
    installDragSources();

    if (dynamic_cast<NodeContainer*> (node) == nullptr)
    {
        if (auto* specs = dynamic_cast<analyse::SpecNode*> (node))
            return std::make_unique<analyse::SpecNode::Comp> (specs, findUpdater (node));

        if (auto* editor = createNodeEditor (node))
        {
            auto c = std::make_unique<DefaultParameterNodeComponent> (node);
            c->setExtraComponent (editor);
            return c;
        }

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

    if (dynamic_cast<SerialNode*> (node) != nullptr && ContainerLayout::isVertical (*node))
        return std::make_unique<SerialNodeComponent> (node);

    return std::make_unique<ParallelNodeComponent> (node);
}

} // namespace lattix
