/*
 * Draws one row for a local cable id and acts on clicks on it. The constructor gathers the
 * matching nodes once, as weak references; getNodes() later filters out those that were deleted,
 * and painting, selecting and the menu all go through it. The value is read from the cable manager
 * while painting, so the dot shows what the id carried at the last repaint.
 */
#include "lattix/editor/LocalCableListItem.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/ParameterRange.h"
#include "lattix/core/WrapperNode.h"

namespace lattix::routing
{

namespace
{
local_cable_base* cableOf (NodeBase* n)
{
    auto* w = dynamic_cast<WrapperNode*> (n);

    // The prefix admits both cable types and the exact comparison below separates them. Any other
    // path with this prefix would be cast to local_cable_unscaled, so a new node type must not
    // share it without its own case here.
    if (w == nullptr || ! n->getPath().startsWith ("routing::local_cable"))
        return nullptr;

    // Both kinds keep the shared base first.
    if (n->getPath() == "routing::local_cable")
        return static_cast<local_cable*> (w->getObjectPtr());

    return static_cast<local_cable_unscaled*> (w->getObjectPtr());
}

juce::String localIdOf (NodeBase* n)
{
    return n->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "LocalId")["Value"].toString();
}
} // namespace

local_cable_base::ListItem::ListItem (DspNetwork* n, const juce::String& name)
    : network (n)
{
    setName (name);

    // A null network leaves the list empty, and the row then shows "(0x)".
    if (n != nullptr)
        for (auto* node : n->nodes)
            if (cableOf (node) != nullptr && localIdOf (node) == name && n->isConnectedToRoot (node))
                nodes.add (node);

    // Counted once: the number in the row stays the same when a cable is deleted later, while
    // getNodes() gets shorter.
    numConnections = nodes.size();
}

juce::Array<NodeBase*> local_cable_base::ListItem::getNodes() const
{
    juce::Array<NodeBase*> list;

    for (auto& w : nodes)
        if (auto* n = w.get())
            list.add (n);

    return list;
}

double local_cable_base::ListItem::getNormalisedValue() const
{
    const auto list = getNodes();

    if (list.isEmpty())
        return 0.0;

    auto* cable = cableOf (list.getFirst());
    auto* manager = cable != nullptr ? cable->getManager() : nullptr;

    if (manager == nullptr)
        return 0.0;

    // The manager holds the value by slot and in the units of the cable's parameter, so the first
    // cable's range brings it to 0 to 1. In a linear range from 0 to 20 a value of 5 gives 0.25,
    // and the limit holds values outside the range at the ends.
    const auto value = manager->getValue (cable->getSlotIndex());
    const auto parameterTree = list.getFirst()->getValueTree().getChildWithName ("Parameters").getChild (0);
    const auto range = ParameterRange::fromTree (parameterTree);
    return juce::jlimit (0.0, 1.0, range.convertTo0to1 (value));
}

void local_cable_base::ListItem::paint (juce::Graphics& g)
{
    const auto name = getName();
    const auto colour = name.isNotEmpty() ? getColourForId (name) : juce::Colours::transparentBlack;
    const auto b = getLocalBounds().toFloat();

    g.setColour (colour.withAlpha (0.1f));
    g.fillRoundedRectangle (b, 2.0f);

    bool anySelected = false;

    if (network != nullptr)
        for (auto* n : getNodes())
            anySelected |= network->getSelection().isSelected (n);

    if (anySelected)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRoundedRectangle (b.reduced (0.5f), 2.0f, 1.0f);
    }

    auto area = b;
    const auto circleArea = area.removeFromLeft (b.getHeight());

    g.setColour (colour);
    g.drawEllipse (circleArea.reduced (5.0f), 1.0f);
    // The normalised value becomes the opacity of the inner dot: at 0 only the ring is seen, at 1
    // the dot is solid.
    g.setColour (colour.withAlpha ((float) getNormalisedValue()));
    g.fillEllipse (circleArea.reduced (7.0f));

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.drawText (name + " (" + juce::String (numConnections) + "x)", area, juce::Justification::centredLeft);
}

juce::PopupMenu local_cable_base::ListItem::createContextMenu()
{
    juce::PopupMenu m;
    m.addItem (1, "Replace local cable with direct connections");
    return m;
}

void local_cable_base::ListItem::performMenuResult (int result)
{
    // A dismissed menu reports 0 and ends here.
    if (result != 1)
        return;

    // The nodes are fetched again because the menu is asynchronous and cables may have gone while
    // it was open.
    const auto list = getNodes();

    if (list.isEmpty())
        return;

    auto* first = list.getFirst();
    LocalCableConversion::replaceLocalCableWithConnections (first->getValueTree(), first->getUndoManager());
}

void local_cable_base::ListItem::mouseDown (const juce::MouseEvent& e)
{
    if (network == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        // The row can be deleted while the menu is open; the callback then finds a null pointer
        // and does nothing.
        juce::Component::SafePointer<ListItem> safeThis (this);

        createContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
        {
            if (safeThis != nullptr)
                safeThis->performMenuResult (result);
        });

        return;
    }

    // Shows the cables of this id: they become the selection.
    auto& selection = network->getSelection();
    selection.deselectAll();

    for (auto* n : getNodes())
        selection.addToSelection (n);

    repaint();
}

} // namespace lattix::routing
