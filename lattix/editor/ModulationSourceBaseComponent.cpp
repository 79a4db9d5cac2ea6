/*
 * Draws the drag handle of a modulation source and turns mouse input on it into cable drags or a
 * list of targets. The mouse handlers first resolve the source node through the enclosing
 * NodeComponent, and without one they do nothing. A drag runs in the container that
 * findDragContainer picks, carries the description from createDragDescription, and keeps the graph
 * repainting until the button is released. The plotter variant lays a ModPlotter over the handle
 * and takes its path colour from the node component once it has been added to one.
 */
#include "lattix/editor/ModulationSourceBaseComponent.h"

#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/MacroPropertyEditor.h"
#include "script_editor/ZoomableViewport.h"
#include "lattix/editor/NodeComponent.h"

namespace lattix
{

namespace
{
/** The main display's scale; 1 without a display (headless). */
double getHandleDisplayScale()
{
    // Read afresh on each call, so a changed display scale counts from the next drag on.
    auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return d != nullptr ? d->scale : 1.0;
}
} // namespace

ModulationSourceBaseComponent::ModulationSourceBaseComponent (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater, updater != nullptr)
{
    // A drag handle: three horizontal bars; the range icon: a double arrow.
    for (int i = 0; i < 3; ++i)
        dragIcon.addRoundedRectangle (0.0f, (float) i * 4.0f, 12.0f, 2.0f, 1.0f);

    // Two arrows along the same line in opposite directions give a head at both ends.
    rangeIcon.addArrow ({ 0.0f, 5.0f, 12.0f, 5.0f }, 1.5f, 4.0f, 3.0f);
    rangeIcon.addArrow ({ 12.0f, 5.0f, 0.0f, 5.0f }, 1.5f, 4.0f, 3.0f);

    // paint brightens the handle on hover and on press, so mouse activity has to trigger a
    // repaint.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setSize (256, 28);
}

ModulationSourceBaseComponent::~ModulationSourceBaseComponent() = default;

NodeBase* ModulationSourceBaseComponent::getSourceNodeFromParent() const
{
    // The reference is weak: once the kept node is deleted it reads null, and the search below
    // runs again.
    if (auto* n = sourceNode.get())
        return n;

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
    {
        auto* n = nc->getNode();

        if (auto* container = dynamic_cast<NodeContainer*> (n))
        {
            // The container is not a source itself, so its first child with a matching path stands
            // in for it. Without a match sourceNode stays null and a later call searches again.
            for (auto& child : container->getNodeList())
                if (child != nullptr && child->getValueTree()["FactoryPath"].toString().replace (".", "::").contains ("locked_mod"))
                    return (sourceNode = child.get()).get();
        }
        else if (dynamic_cast<ModulationSourceNode*> (n) != nullptr)
        {
            sourceNode = n;
        }
    }

    return sourceNode.get();
}

void ModulationSourceBaseComponent::drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, juce::String text)
{
    // The inset leaves room for the one-pixel outline. Limiting it to half the size keeps a tiny
    // area from turning negative: a width of 1 shrinks by 0.5 on both sides to 0.
    area = area.reduced (juce::jmin (1.0f, area.getWidth() * 0.5f), juce::jmin (1.0f, area.getHeight() * 0.5f));
    g.setColour (c);
    g.drawRoundedRectangle (area, area.getHeight() * 0.5f, 1.0f);

    const auto font = juce::Font (14.0f, juce::Font::bold);
    g.setFont (font);
    g.fillPath (dragIcon);

    // The double arrow marks a source whose output is not in the normalised range. Both icons were
    // placed by resized() and ignore the area passed in.
    if (auto* mod = dynamic_cast<ModulationSourceNode*> (getSourceNodeFromParent()))
        if (! mod->isUsingNormalisedRange())
            g.fillPath (rangeIcon);

    if (text.isEmpty())
        text = "Drag to modulation target";

    // Text that would fill 80 percent of the width or more is left out rather than squeezed: a 256
    // pixel handle has an area of 254, so the limit is about 203 pixels.
    if (font.getStringWidthFloat (text) < area.getWidth() * 0.8f)
        g.drawText (text, area, juce::Justification::centred);
}

void ModulationSourceBaseComponent::paint (juce::Graphics& g)
{
    auto c = juce::Colour (0xff717171);

    if (isMouseOver (true))
        c = c.brighter (1.4f);

    // A press comes on top of the hover, so a held handle is brightened twice.
    if (isMouseButtonDown())
        c = c.brighter (1.4f);

    drawDragArea (g, getLocalBounds().toFloat(), c, {});
}

void ModulationSourceBaseComponent::resized()
{
    auto b = getLocalBounds();
    // The smaller side gives a square for the icon, even when the handle is taller than wide.
    const auto side = juce::jmin (b.getWidth(), b.getHeight());
    const auto left = b.removeFromLeft (side).reduced (4).toFloat();
    dragIcon.scaleToFit (left.getX(), left.getY(), left.getWidth(), left.getHeight(), true);

    const auto right = b.removeFromRight (juce::jmin (b.getWidth(), getHeight())).reduced (4).toFloat();
    rangeIcon.scaleToFit (right.getX(), right.getY(), right.getWidth(), right.getHeight(), true);

    const auto iconWidth = juce::jmax (0, side - 8);
    // Puts the cable's start at the centre of the drag icon, measured from the middle of the
    // handle. At 256 by 28 the icon is 20 wide and starts at 4, so x is 10 + 4 - 128 = -114, and y
    // is -14 - 3 = -17.
    getProperties().set ("circleOffsetX", (double) iconWidth * 0.5 + (getLocalBounds().getX() + 4) - getWidth() / 2);
    getProperties().set ("circleOffsetY", (double) getHeight() * -0.5 - 3.0);
}

juce::var ModulationSourceBaseComponent::createDragDescription (const NodeBase& source)
{
    // The var takes a reference to the new object and deletes it with the last one.
    auto* d = new juce::DynamicObject();
    d->setProperty ("ID", source.getValueTree()["ID"]);
    d->setProperty ("Automated", true);
    return juce::var (d);
}

juce::DragAndDropContainer* ModulationSourceBaseComponent::findDragContainer() const
{
    auto* graph = findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr)
        return nullptr;

    auto* shownRoot = graph->getCurrentRootNode();
    // While a sub-root is shown the graph itself must run the drag; for the network's own root the
    // root component does.
    const auto showsSubRoot = shownRoot != nullptr && graph->getNetwork() != nullptr
                              && shownRoot != graph->getNetwork()->getRootNode();

    if (showsSubRoot)
        return dynamic_cast<juce::DragAndDropContainer*> (graph);

    return dynamic_cast<juce::DragAndDropContainer*> (graph->getRootComponent());
}

void ModulationSourceBaseComponent::mouseDown (const juce::MouseEvent& e)
{
    // Left clicks are left to mouseDrag.
    if (! e.mods.isPopupMenu())
        return;

    auto* source = getSourceNodeFromParent();
    auto* viewport = findParentComponentOfClass<orvo::ZoomableViewport>();

    if (source == nullptr || viewport == nullptr)
        return;

    auto* editor = new MacroPropertyEditor (source, source->getValueTree(), "ModulationTargets");
    editor->setName ("Edit Modulation Targets");
    viewport->setCurrentModalWindow (editor, viewport->getLocalArea (this, getLocalBounds()));
}

void ModulationSourceBaseComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* source = getSourceNodeFromParent();

    if (source == nullptr)
        return;

    auto* container = findDragContainer();

    if (container == nullptr)
        return;

    // mouseDrag arrives for every move, but the drag may be started once.
    if (! container->isDragAndDropActive())
    {
        // the cable the graph draws is the drag image; the picture itself stays invisible
        const auto n = juce::roundToInt (28.0 * getHandleDisplayScale());
        // At a display scale of 2 the image is 56 pixels square. The lower limit of 1 keeps the
        // image valid for very small scales.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, n), juce::jmax (1, n), true);
        container->startDragging (createDragDescription (*source), this, juce::ScaledImage (image, 1.0), false, nullptr, &e.source);

        // everything but the knobs fades darker while a cable is dragged
        if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
            graph->dragOverlay.setEnabled (container->isDragAndDropActive());
    }

    orvo::ZoomableViewport::checkDragScroll (e, false);

    // Repainting on each move lets the cable follow the mouse.
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void ModulationSourceBaseComponent::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);

    // Switched off without asking whether a drag ran, so the overlay cannot outlast the mouse
    // button.
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->dragOverlay.setEnabled (false);

    repaint();
}

//==============================================================================
ModulationSourcePlotter::ModulationSourcePlotter (orvo::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater)
{
    // The plotter does not own its look-and-feel, so the destructor detaches it before the members
    // go.
    plotter.setLookAndFeel (&laf);
    setOpaque (true);
    setSize (256, 60);
    addAndMakeVisible (plotter);
}

ModulationSourcePlotter::~ModulationSourcePlotter()
{
    plotter.setLookAndFeel (nullptr);
}

void ModulationSourcePlotter::timerCallback()
{
    // The constructor has no parent yet, so the colour is fetched here; the timer keeps running
    // until a node component is found.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
    {
        plotter.setColour (orvo::ModPlotter::pathColour, nc->getOutlineColour());
        stop();
    }
}

void ModulationSourcePlotter::resized()
{
    // The base call is still needed under the plotter, because it sets the cable offsets.
    ModulationSourceBaseComponent::resized();
    plotter.setBounds (getLocalBounds());
}

} // namespace lattix
