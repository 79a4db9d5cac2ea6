/*
 * Connects the id property of a local cable node to a combo box, two buttons that share one place,
 * and a drag handle. The constructor only builds the children; the names arrive later from
 * timerCallback(), once the cable has a manager and the editor sits inside a NodeComponent. From
 * then on the combo box text drives the rest: empty text shows the "new" button, which writes an
 * id through setLocalId(), and any other text shows "debug", which selects the matching nodes. The
 * timer also picks up ids that were added or removed elsewhere.
 */
#include "lattix/editor/LocalCableEditor.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/ParameterSourceObject.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"

namespace lattix::routing
{

local_cable_base::editor::editor (local_cable_base* cable, orvo::PooledUIUpdater* updater)
    : LattixExtraComponent (cable, updater),
      newButton ("new", this, *this),
      debugButton ("debug", this, *this),
      dragger (updater)
{
    newButton.setTooltip ("Create new local variable slot");
    debugButton.setTooltip ("Show all connected local_cable nodes");

    addAndMakeVisible (comboBox);
    addChildComponent (newButton);
    addChildComponent (debugButton);
    addAndMakeVisible (dragger);
    setSize (128, 66);
}

local_cable_base::editor::~editor() = default;

void local_cable_base::editor::install()
{
    // the node hands over its mothernode part, the start of every local cable
    ExtraComponentFactory::setLocalCableEditorCreator ([] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        // The void pointer must first become the type it was handed over as. Only then can
        // dynamic_cast find the cable, adjusting the address if the bases require it, or give null
        // for another kind of node.
        return new editor (dynamic_cast<local_cable_base*> (static_cast<mothernode*> (object)), updater);
    });
}

juce::Path local_cable_base::editor::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "new")
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "debug")
    {
        p.addEllipse (0.0f, 0.0f, 7.0f, 7.0f);
        // Even-odd filling turns the inner ellipse into a hole, so the lens shows as a ring.
        p.setUsingNonZeroWinding (false);
        p.addEllipse (1.5f, 1.5f, 4.0f, 4.0f);
        p.addRectangle (6.0f, 6.0f, 4.0f, 1.5f);
    }

    return p;
}

bool local_cable_base::editor::buttonLayoutMatches() const
{
    const auto empty = comboBox.getText().isEmpty();
    // True while exactly the button that fits the text is visible. The timer polls this because a
    // changed text does not by itself run resized(), where the visibility is set.
    return newButton.isVisible() == empty && debugButton.isVisible() == ! empty;
}

void local_cable_base::editor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (28);
    const auto cell = juce::jmin (b.getWidth(), 28);
    const juce::Rectangle<int> buttonArea (row.getX() + 4, row.getY() + 4, cell - 8, 20);

    const auto empty = comboBox.getText().isEmpty();
    newButton.setVisible (empty);
    debugButton.setVisible (! empty);
    newButton.setBounds (buttonArea);
    debugButton.setBounds (buttonArea);

    row.removeFromLeft (cell);
    comboBox.setBounds (row);

    b.removeFromTop (10);
    dragger.setBounds (b);
}

void local_cable_base::editor::timerCallback()
{
    auto* cable = getCable();

    if (cable == nullptr || findParentComponentOfClass<NodeComponent>() == nullptr)
        return;

    auto* manager = cable->getManager();

    if (manager == nullptr)
        return;

    if (! namesGiven)
    {
        namesGiven = true;
        // The node must be in place before initModes(), which gets nodeTree as its link to the
        // node's value tree.
        nodeTree.node = cable->owner.get();
        comboBox.initModes (manager->getIds(), &nodeTree);
    }
    else if (++tickCounter > 10)
    {
        // Reached on every 11th tick, about every 330 ms at 30 ms a tick, so the id list is not
        // fetched on each one.
        tickCounter = 0;
        const auto ids = manager->getIds();

        if (ids.size() != comboBox.getNumItems())
        {
            // clear() also drops the shown text, so it is kept and put back. Without notifications
            // the refill does not look like a choice by the user.
            const auto text = comboBox.getText();
            comboBox.clear (juce::dontSendNotification);
            comboBox.addItemList (ids, 1);
            comboBox.setText (text, juce::dontSendNotification);
        }
    }

    if (! buttonLayoutMatches())
        resized();
}

void local_cable_base::editor::setLocalId (const juce::String& newId)
{
    auto* cable = getCable();
    auto* node = cable != nullptr ? cable->owner.get() : nullptr;

    if (node == nullptr || newId.isEmpty())
        return;

    // Both steps use the node's undo manager, so a newly created "Properties" child is undone
    // along with the id.
    auto* um = node->getUndoManager();
    node->getValueTree().getOrCreateChildWithName ("Properties", um)
        .getChildWithProperty ("ID", "LocalId")
        .setProperty ("Value", newId, um);
}

void local_cable_base::editor::showCablesOfCurrentId()
{
    auto* graph = findParentComponentOfClass<DspNetworkGraph>();
    auto* network = graph != nullptr ? graph->getNetwork() : nullptr;
    const auto id = comboBox.getText();

    if (network == nullptr || id.isEmpty())
        return;

    auto& selection = network->getSelection();
    selection.deselectAll();

    for (auto* n : network->nodes)
    {
        auto p = n->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "LocalId");

        // Nodes that the network still lists but that are no longer connected to its root are left
        // out.
        if (p.isValid() && p["Value"].toString() == id && network->isConnectedToRoot (n))
            selection.addToSelection (n);
    }

    graph->zoomToSelection();
}

void local_cable_base::editor::buttonClicked (juce::Button* b)
{
    if (b == &newButton)
        setLocalId (orvo::MessageWithIcon::getCustomName ("localVariableId", "Please enter the name of the local variable"));
    else if (b == &debugButton)
        showCablesOfCurrentId();
}

} // namespace lattix::routing
