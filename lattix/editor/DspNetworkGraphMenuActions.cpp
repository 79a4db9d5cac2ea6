/*
 * Carries out editor commands on a node graph: offering the wrap menu, passing its result on,
 * selecting the nodes with errors and revealing the selected node. The network's selection is what
 * links them. showWrapMenu builds the menu from the first selected node, while
 * dispatchWrapMenuResult looks for a component to handle the id only once the result has arrived.
 * selectNodesWithErrors replaces the selection, which gotoSelectedNode can then read.
 */
#include "lattix/editor/DspNetworkGraph.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

#include "ui/data_editors/PopupLookAndFeel.h"

namespace lattix
{

namespace
{
NodeBase* getFirstSelected (DspNetworkGraph& g)
{
    auto& selection = g.getNetwork()->getSelection();
    return selection.getNumSelected() > 0 ? selection.getSelectedItem (0).get() : nullptr;
}

bool isSelected (DspNetworkGraph& g, const NodeBase* n)
{
    for (auto& w : g.getNetwork()->getSelection())
        if (w.get() == n)
            return true;

    return false;
}

// Depth-first search that tests a component before its children, so with a selected container and
// a selected node inside it the container wins. The result follows component order, which need not
// be the order of selection.
NodeComponent* findSelectedShowingComponent (DspNetworkGraph& g, juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        // A hidden component hides everything inside it.
        if (! c->isVisible())
            continue;

        if (auto* nc = dynamic_cast<NodeComponent*> (c))
            if (nc->getNode() != nullptr && isSelected (g, nc->getNode()))
                return nc;

        if (auto* found = findSelectedShowingComponent (g, *c))
            return found;
    }

    return nullptr;
}

// The menu refers to its look-and-feel without owning it and is still open after showWrapMenu has
// returned, hence the static lifetime.
orvo::PopupLookAndFeel& getWrapMenuLookAndFeel()
{
    static orvo::PopupLookAndFeel laf;
    return laf;
}
} // namespace

int DspNetworkGraph::Actions::getExportKind (const NodeBase* node)
{
    if (node == nullptr)
        return 0;

    const auto path = node->getPath();

    if (path == "container::chain")
        return 1;

    // Without a "::" the whole path is tested. For "a::b_expr" the id is "b_expr", which gives 2.
    const auto id = path.fromLastOccurrenceOf ("::", false, false);

    if (id.contains ("kurn") || id.endsWith ("expr"))
        return 2;

    // a node that is compiled code only in its custom mode
    const auto typeName = node->getValueTree()["FactoryPath"].toString().fromFirstOccurrenceOf (".", false, false);

    // A FactoryPath without a dot leaves typeName empty, and the trait lookup is then skipped.
    if (typeName.isNotEmpty() && NodeTraitRegistry::hasTrait (typeName, "IsOptionalKurnNode")
        && node->getNodePropertyValue ("Mode").toString() == "Custom")
        return 2;

    return 0;
}

juce::PopupMenu DspNetworkGraph::Actions::createWrapMenu (NodeBase* first)
{
    juce::PopupMenu m;
    m.setLookAndFeel (&getWrapMenuLookAndFeel());

    // The ids are what handlePopupMenuResult receives, so entries can change places but not
    // numbers. Kinds 1 and 2 count alike here: both enable this entry.
    m.addItem (8, "Wrap into DSP Network", getExportKind (first) != 0);
    m.addItem (9, "Wrap into chain");
    m.addItem (12, "Wrap into frame processing container");
    m.addItem (11, "Wrap into multichannel container");
    m.addItem (10, "Wrap into split container");
    m.addItem (13, "Wrap into fix32 container");
    m.addItem (16, "Wrap into clone container");
    m.addItem (14, "Wrap into midichain container");
    m.addItem (15, "Wrap into nomidi container");
    m.addItem (17, "Wrap into soft bypass container");
    m.addItem (18, "Wrap into 4x oversample container");
    m.addItem (7, "Replace local cable connections");
    return m;
}

NodeComponent* DspNetworkGraph::Actions::dispatchWrapMenuResult (DspNetworkGraph& g, int result)
{
    // the first showing selected component handles the id, a dismissed menu's 0 included
    auto* target = findSelectedShowingComponent (g, g);

    if (target != nullptr)
        target->handlePopupMenuResult (result);

    return target;
}

bool DspNetworkGraph::Actions::showWrapMenu (DspNetworkGraph& g)
{
    auto m = createWrapMenu (getFirstSelected (g));
    juce::Component::SafePointer<DspNetworkGraph> safeGraph (&g);

    // Shown without a modal loop: the result arrives later, when the graph may be gone.
    m.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safeGraph] (int result)
    {
        if (auto* graph = safeGraph.getComponent())
            dispatchWrapMenuResult (*graph, result);
    });

    return true;
}

bool DspNetworkGraph::Actions::selectNodesWithErrors (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();
    auto* root = network->getRootNode();

    juce::Array<NodeBase*> inTree;

    if (root != nullptr)
    {
        const auto rootTree = root->getValueTree();

        // Keeps the root itself and the nodes at any depth below it. A missing root leaves inTree
        // empty, so the command then just clears the selection.
        for (auto* n : network->nodes)
            if (n != nullptr && (n == root || n->getValueTree().isAChildOf (rootTree)))
                inTree.addIfNotAlreadyThere (n);

        inTree.addIfNotAlreadyThere (root);
    }

    auto& selection = network->getSelection();
    selection.deselectAll();

    for (auto* n : inTree)
        if (network->getErrorHandler().getErrorForNode (n).code != 0)
            selection.addToSelection (n);

    return true;
}

bool DspNetworkGraph::Actions::gotoSelectedNode (DspNetworkGraph& g)
{
    auto* node = getFirstSelected (g);

    if (node == nullptr)
        return true;

    juce::Array<juce::ValueTree> nodeTrees;

    // Collects the node's own tree and those of its enclosing nodes, innermost first; trees of
    // other types on the way up are passed over.
    for (auto t = node->getValueTree(); t.isValid() && ! t.hasType ("Network"); t = t.getParent())
        if (t.hasType ("Node"))
            nodeTrees.add (t);

    bool hidden = false;

    for (auto& t : nodeTrees)
        hidden |= (bool) t.getProperty ("Folded", false);

    if (hidden)
    {
        auto* um = node->getUndoManager();

        for (auto& t : nodeTrees)
        {
            // Each level gets its own transaction. If a node and the container around it are both
            // folded, the container is unfolded last, so the first undo folds it again and the
            // second folds the node.
            if (um != nullptr)
                um->beginNewTransaction();

            t.setProperty ("Folded", false, um);
        }
    }

    g.selectAndShow (node);
    return true;
}

} // namespace lattix
