/*
 * Checks how edits show up in a network: clicks on nodes, copies with new IDs, replaced node
 * references, nodes taken out of the tree and nesting that would go too deep or round in a loop.
 * The fixture builds the same five nodes for each of its tests, and the plain tests build networks
 * of their own. Edits go through network or node methods, or straight into the value tree without
 * an undo manager, and the checks then read the tree or look the nodes up.
 */
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A root chain holding the container c (with the gains a and inner) and the gain g. */
struct EditedNetwork  : public ::testing::Test
{
    EditedNetwork()
    {
        // Later checks count on this layout: three gains in all, two of them inside c, and the ID
        // "a" taken while "b" is free.
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.chain", "c", { makeNode ("core.gain", "a"), makeNode ("core.gain", "inner") }),
            makeNode ("core.gain", "g") })));
    }

    NodeBase* node (const char* id) const   { return network->findNodeById (id); }

    // Gives the IDs in selection order, so a comparison checks the order too. Entries that no
    // longer lead to a node are skipped.
    juce::StringArray selectedIds() const
    {
        juce::StringArray ids;

        for (auto& w : network->getSelection())
            if (auto* n = w.get())
                ids.add (n->getId());

        return ids;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

TEST_F (EditedNetwork, ClicksWithAndWithoutModifiersChangeTheSelection)
{
    // Modifiers of 0 mean a plain click, and selectedAfter lists the IDs separated by spaces.
    struct Click { const char* node; int modifiers; const char* selectedAfter; };

    // a row's selection follows from the rows above it
    const Click clicks[] = {
        { "g", 0, "g" },
        { "g", 0, "" },                                     // the only selected node: cleared
        { "g", 0, "g" },
        { "c", DspNetwork::shiftModifier, "g c" },
        { "a", DspNetwork::commandModifier, "g c" },        // inside the selected container
        { "c", DspNetwork::commandModifier, "g" },          // toggled off
        { "a", DspNetwork::commandModifier, "g a" },
        { "a", 0, "a" },
    };

    // The selection isn't reset between rows. The command click on a changes nothing while c is
    // selected, but after c is toggled off the same click turns "g" into "g a".
    for (const auto& click : clicks)
    {
        network->addToSelection (node (click.node), click.modifiers);
        EXPECT_EQ (selectedIds().joinIntoString (" "), click.selectedAfter) << click.node << " " << click.modifiers;
    }

    network->deselect (node ("a"));
    EXPECT_TRUE (selectedIds().isEmpty());
}

TEST_F (EditedNetwork, ACopyGetsFreshIdsOnlyForNodesOfTheNetworkAndItsConnectionsFollow)
{
    // Only the inner ID clashes with the fixture's network, so b must keep its name and a must
    // become a1.
    auto tree = makeNode ("container.chain", "b", { makeNode ("core.gain", "a") });
    tree.setProperty ("Automated", true, nullptr);

    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "a", nullptr);
    // Puts the connection at the end of a chain of first children, which the walk further down
    // relies on to find it in the copy.
    tree.getChildWithName ("Nodes").getChild (0).getOrCreateChildWithName ("Parameters", nullptr)
        .getOrCreateChildWithName ("Parameter", nullptr).getOrCreateChildWithName ("Connections", nullptr)
        .addChild (connection, -1, nullptr);

    // Both passes expect a1, because the copy is never added to the network and so doesn't use up
    // the ID.
    for (bool replaceConnections : { false, true })
    {
        DspNetwork::IdChanges changes;
        const auto copy = network->copyTreeWithNewIds (tree, changes, replaceConnections);

        ASSERT_EQ (changes.size(), 1);
        EXPECT_EQ (changes[0].first, "a");
        EXPECT_EQ (changes[0].second, "a1");
        EXPECT_EQ (copy["ID"].toString(), "b");
        EXPECT_FALSE (copy.hasProperty ("Automated"));
        EXPECT_EQ (copy.getChildWithName ("Nodes").getChild (0)["ID"].toString(), "a1");

        juce::ValueTree copiedConnection;

        // Goes down through the first children until there are none; the last valid tree is the
        // innermost one.
        for (auto t = copy; t.isValid(); t = t.getNumChildren() > 0 ? t.getChild (0) : juce::ValueTree())
            copiedConnection = t;

        ASSERT_TRUE (copiedConnection.hasType ("Connection"));
        EXPECT_EQ (copiedConnection["NodeId"].toString(), replaceConnections ? "a1" : "a");
    }

    EXPECT_EQ (tree.getChildWithName ("Nodes").getChild (0)["ID"].toString(), "a") << "the original stays";
}

TEST_F (EditedNetwork, ReplacingANodeIdReachesEveryKindOfReference)
{
    juce::ValueTree tree ("Node");
    // The returned tree shares its data with the child added here, so the checks below see what
    // the replacement writes.
    auto add = [&tree] (const char* type, const char* property, const char* value)
    {
        juce::ValueTree t (type);
        t.setProperty (property, value, nullptr);
        tree.addChild (t, -1, nullptr);
        return t;
    };

    auto connection = add ("Connection", "NodeId", "x");
    auto modulation = add ("ModulationTarget", "NodeId", "x");
    auto switchTarget = add ("SwitchTarget", "NodeId", "x");
    auto other = add ("Connection", "NodeId", "y");
    // A Property keeps the node ID in its Value, and its own ID decides whether that counts as a
    // reference: "x" is replaced under "Connection" but stays plain text under "Comment".
    auto property = add ("Property", "ID", "Connection");
    property.setProperty ("Value", "x", nullptr);
    auto unrelated = add ("Property", "ID", "Comment");
    unrelated.setProperty ("Value", "x", nullptr);

    DspNetwork::replaceNodeIdInTree (tree, "x", "z", nullptr);

    EXPECT_EQ (connection["NodeId"].toString(), "z");
    EXPECT_EQ (modulation["NodeId"].toString(), "z");
    EXPECT_EQ (switchTarget["NodeId"].toString(), "z");
    EXPECT_EQ (other["NodeId"].toString(), "y");
    EXPECT_EQ (property["Value"].toString(), "z");
    EXPECT_EQ (unrelated["Value"].toString(), "x");
}

TEST_F (EditedNetwork, NodesTakenOutOfTheTreeAreUnusedButNotTheOnesInsideThem)
{
    EXPECT_TRUE (network->getUnusedNodes().isEmpty());
    EXPECT_EQ (network->getNodesOfPath ("core.gain", false).size(), 3);

    auto cTree = node ("c")->getValueTree();
    cTree.getParent().removeChild (cTree, nullptr);

    // The gains a and inner still have c as their parent, so only c itself is listed.
    EXPECT_EQ (network->getUnusedNodeIds(), juce::StringArray ({ "c" }));
    // Without the flag only g is left to count; with it the two gains inside the detached c count
    // as well, which makes three. The second call also shows that "::" works as the separator.
    EXPECT_EQ (network->getNodesOfPath ("core.gain", false).size(), 1);
    EXPECT_EQ (network->getNodesOfPath ("core::gain", true).size(), 3);
    EXPECT_TRUE (network->getFactoryIdsWithNodes().contains ("core"));
}

TEST (DspNetworkEditing, NodesAddedOneInsideTheOtherStopAtTheNestingLimit)
{
    // a script nesting containers in a loop: the network stays as deep as a stored one may be,
    // so preparing and processing recurse no deeper than a small audio thread stack allows
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    juce::var parent (n->getRootNode());

    for (int i = 0; i < 200; ++i)
    {
        auto child = n->createAndAdd ("container.chain", "", parent);

        // Go down only into a chain that really became part of the network. Once the limit turns
        // new ones away, parent stays at the deepest accepted chain and the remaining rounds keep
        // trying there.
        if (auto* node = dynamic_cast<NodeBase*> (child.getObject()); node != nullptr && node->isActive (true))
            parent = child;
    }

    EXPECT_LE (DspNetwork::getTreeDepth (n->getValueTree()), DspNetwork::maxTreeDepth);

    // moving the deepest chain below itself or below the deepest node adds no level either
    auto* deepest = dynamic_cast<NodeBase*> (parent.getObject());
    ASSERT_NE (deepest, nullptr);
    const auto depthBefore = DspNetwork::getTreeDepth (n->getValueTree());
    // The outermost chain below the root, which has the deepest one in its subtree, so moving it
    // there would close a loop.
    auto top = n->getRootNode()->getValueTree().getChildWithName ("Nodes").getChild (0);
    auto* topNode = n->findNodeForTree (top, false);
    ASSERT_NE (topNode, nullptr);
    topNode->setParent (parent, -1);
    EXPECT_LE (DspNetwork::getTreeDepth (n->getValueTree()), depthBefore);

    // No samples are compared: getting through preparation and one block at full depth is the
    // check.
    n->setChannelCount (2);
    n->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    n->process (b, nullptr, 0);
}

TEST (DspNetworkEditing, JsonThatHoldsItselfBuildsAFiniteTree)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");

    auto* obj = new juce::DynamicObject();
    juce::var json (obj);
    obj->setProperty ("FactoryPath", "container.chain");
    obj->setProperty ("ID", "loop");
    juce::Array<juce::var> children;
    // The array refers to obj and obj then holds the array, so following "Nodes" would never come
    // to an end by itself.
    children.add (json);
    obj->setProperty ("Nodes", children);

    n->createFromJSON (json, juce::var (n->getRootNode()));
    EXPECT_LE (DspNetwork::getTreeDepth (n->getValueTree()), DspNetwork::maxTreeDepth);

    // let the object go: it holds itself
    obj->removeProperty ("Nodes");
}

TEST (DspNetworkEditing, ANodeMovedIntoItselfOrItsSubtreeStaysWhereItIs)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.chain", "outer", { makeNode ("container.chain", "inner") }) })));
    auto* outer = n->findNodeById ("outer");
    // The XML text covers structure, order and properties, so a move that is only partly carried
    // out shows up as well.
    const auto before = n->getValueTree().toXmlString();

    for (auto target : { "outer", "inner" })
    {
        outer->setParent (juce::var (n->findNodeById (target)), -1);
        EXPECT_EQ (n->getValueTree().toXmlString(), before) << target;
        EXPECT_TRUE (outer->isActive (true)) << target;
    }
}
