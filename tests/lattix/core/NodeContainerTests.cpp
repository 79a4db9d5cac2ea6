#include "lattix/core/NodeContainer.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** "net" holding the chain "c" (gains "a" and "b") and the gain "g" after it, with undo. */
struct AssignRig
{
    AssignRig()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.chain", "c", { makeNode ("core.gain", "a"), makeNode ("core.gain", "b") }),
            makeNode ("core.gain", "g") })));
        network->setUndoEnabled (true);
        network->getUndoManager (true)->clearUndoHistory();
        container = dynamic_cast<NodeContainer*> (network->findNodeById ("c"));
    }

    juce::StringArray childIds (const juce::String& containerId) const
    {
        juce::StringArray ids;

        for (auto child : dynamic_cast<NodeContainer*> (network->findNodeById (containerId))->getNodeTree())
            ids.add (child["ID"].toString());

        return ids;
    }

    juce::String childOfList (int index) const
    {
        auto v = container->getAssignedValue (index);
        auto* n = dynamic_cast<NodeBase*> (v.getObject());
        return n != nullptr ? n->getId() : juce::String();
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeContainer* container = nullptr;
};
} // namespace

TEST (NodeContainer, AssigningANodeMovesItThereAndUndoPutsItBack)
{
    AssignRig rig;
    ASSERT_NE (rig.container, nullptr);
    auto* um = rig.network->getUndoManager();

    um->beginNewTransaction();
    rig.container->assign (1, juce::var (rig.network->findNodeById ("g")));

    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "g", "b" }));
    EXPECT_EQ (rig.childIds ("net"), juce::StringArray ({ "c" }));
    EXPECT_EQ (rig.childOfList (1), "g") << "the child list follows the tree";
    EXPECT_EQ (rig.network->findNodeById ("g")->getParentNode(), rig.network->findNodeById ("c"));

    um->undo();
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (rig.childIds ("net"), juce::StringArray ({ "c", "g" }));
    EXPECT_EQ (rig.childOfList (1), "b");
}

TEST (NodeContainer, AssigningAnythingButANodeRemovesTheChildAtTheIndex)
{
    AssignRig rig;
    auto* um = rig.network->getUndoManager();

    um->beginNewTransaction();
    rig.container->assign (0, 0);
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "b" }));
    EXPECT_EQ (rig.childOfList (0), "b");

    rig.container->assign (5, 0);
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "b" })) << "no child there: nothing changes";

    um->undo();
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (rig.childOfList (0), "a");
}

TEST (NodeContainer, AContainerCantTakeItselfOrTheNodeThatHoldsIt)
{
    AssignRig rig;

    rig.container->assign (0, juce::var (rig.network->findNodeById ("c")));
    rig.container->assign (0, juce::var (rig.network->getRootNode()));

    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (rig.childIds ("net"), juce::StringArray ({ "c", "g" }));
}
