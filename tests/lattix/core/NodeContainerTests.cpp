/*
 * Builds small networks from value trees and checks how containers take, refuse and give back
 * child nodes, which fixed parameters they list, and when they are polyphonic. Assignments are
 * checked from two sides, the stored value tree and the container's own list of live nodes, which
 * have to agree after a change and after an undo. The undo checks depend on an order: the rig
 * empties the history once the network is built, and the test opens a transaction before it
 * assigns. The nesting test repeats the same assign call 200 times, then prepares and processes
 * what came out.
 */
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
        // Building the network must not count as an undoable step: with an empty history, the one
        // undo() in a test reverts just what that test assigned.
        network->getUndoManager (true)->clearUndoHistory();
        container = dynamic_cast<NodeContainer*> (network->findNodeById ("c"));
    }

    // Reads the ids from the stored tree, in child order, not from the live nodes. The id has to
    // name a container, because the result of the cast is used directly.
    juce::StringArray childIds (const juce::String& containerId) const
    {
        juce::StringArray ids;

        for (auto child : dynamic_cast<NodeContainer*> (network->findNodeById (containerId))->getNodeTree())
            ids.add (child["ID"].toString());

        return ids;
    }

    // Asks the container's live list through its subscript. Where no node comes back the result is
    // an empty string, so a wrong list fails the comparison instead of dereferencing null.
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

    // The move takes "g" out of "net" and inserts it in "c". Both changes belong to this one
    // transaction, so a single undo() has to revert both.
    um->beginNewTransaction();
    rig.container->assign (1, juce::var (rig.network->findNodeById ("g")));

    // Index 1 is where "b" stood: "g" goes in before it and "b" moves on to index 2, so nothing is
    // replaced.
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

    // "c" is down to one child here, so index 5 is past its end.
    rig.container->assign (5, 0);
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "b" })) << "no child there: nothing changes";

    // Both assign calls share the transaction and the second changed nothing, so this one step
    // brings "a" back to index 0, before "b".
    um->undo();
    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (rig.childOfList (0), "a");
}

TEST (NodeContainer, NodesAssignedOneInsideTheOtherStopAtTheNestingLimit)
{
    // a script nesting containers through subscripts: the network stays as deep as a stored
    // one may be, so preparing and processing recurse no deeper than the limit
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate ("net");
    auto* inner = dynamic_cast<NodeContainer*> (n->getRootNode());
    ASSERT_NE (inner, nullptr);

    for (int i = 0; i < 200; ++i)
    {
        // A new chain starts under the root and is then moved into the innermost container reached
        // so far. In the first round that container is the root itself.
        auto child = n->createAndAdd ("container.chain", "", juce::var (n->getRootNode()));
        auto* node = dynamic_cast<NodeBase*> (child.getObject());
        ASSERT_NE (node, nullptr);

        inner->assign (0, child);

        // A chain becomes the next target only if it really arrived. After a refusal inner stays
        // as it is, and the next round tries the same container again.
        if (node->getParentNode() == inner->asNode())
            inner = dynamic_cast<NodeContainer*> (node);
    }

    EXPECT_LE (NodeBase::getNodeLevel (inner->asNode()->getValueTree()), DspNetwork::maxNestingDepth);

    // nor does a deep subtree go below another deep one
    auto top = n->getRootNode()->getValueTree().getChildWithName ("Nodes").getChild (0);
    auto* topNode = n->findNodeForTree (top, false);
    ASSERT_NE (topNode, nullptr);
    const auto depthBefore = DspNetwork::getTreeDepth (n->getValueTree());
    // A refusal passes as well: the check fails only if the whole tree became deeper than it was.
    inner->assign (0, juce::var (topNode));
    EXPECT_LE (DspNetwork::getTreeDepth (n->getValueTree()), depthBefore);

    n->setChannelCount (2);
    // Sends the nested chains through both recursive passes, with a buffer of the prepared size (2
    // channels, 64 samples). No output is compared; the calls just have to return.
    n->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    n->process (b, nullptr, 0);
}

TEST (NodeContainer, AContainerCantTakeItselfOrTheNodeThatHoldsIt)
{
    AssignRig rig;

    // Both calls aim at index 0, where "a" stands. A refused node must not be handled like a value
    // that is no node, which would remove "a". Taking the root would also close a loop, since the
    // root holds "c".
    rig.container->assign (0, juce::var (rig.network->findNodeById ("c")));
    rig.container->assign (0, juce::var (rig.network->getRootNode()));

    EXPECT_EQ (rig.childIds ("c"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (rig.childIds ("net"), juce::StringArray ({ "c", "g" }));
}

// The containers with a fixed set of parameters list it (with the setters bound to them) and
// their parameters are built from that list, value names included; the others list none.
TEST (NodeContainer, FixedParameterContainersListTheParametersTheyAreBuiltWith)
{
    struct Case { const char* path; juce::StringArray names; };
    const Case cases[] = {
        { "container.clone", { "NumClones", "SplitSignal" } },
        { "container.repitch", { "RepitchFactor", "Interpolation" } },
        { "container.dynamic_blocksize", { "BlockSize" } },
        { "container.branch", { "Index" } },
        { "container.oversample", { "Oversampling", "FilterType" } },
        { "container.oversample2x", { "FilterType" } },
        { "container.chain", {} },
    };

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode (c.path, "c") })));
        auto* node = network->findNodeById ("c");
        ASSERT_NE (node, nullptr) << c.path;

        const auto list = node->createFixedParameterList();
        juce::StringArray listed;

        for (const auto& info : list)
            listed.add (info.getId());

        EXPECT_EQ (listed, c.names) << c.path;
        EXPECT_EQ (dynamic_cast<NodeContainer*> (node)->hasFixedParameters(), ! c.names.isEmpty()) << c.path;

        if (! c.names.isEmpty())
        {
            // Stops the test on a wrong count, before the loop below reads parameters by index.
            ASSERT_EQ (node->getNumParameters(), c.names.size()) << c.path;

            for (int i = 0; i < list.size(); ++i)
            {
                EXPECT_EQ (node->getParameterFromIndex (i)->getId(), c.names[i]) << c.path;
                EXPECT_EQ (node->getParameterFromIndex (i)->valueNames, list[i].valueNames) << c.path;
            }
        }
    }

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("container.clone", "c") })));
    // The loop above compares the parameters' value names with the list they are built from, so
    // names wrong in both would pass. The literal names here rule that out for one parameter.
    EXPECT_EQ (network->findNodeById ("c")->getParameterFromName ("SplitSignal")->valueNames, juce::StringArray ({ "Serial", "Parallel", "Copy" }));
}

// A container answers as its parent container does, up to the network's own flag; through
// its container side as through its node side.
TEST (NodeContainer, AContainerIsPolyphonicWhereItsNetworkIs)
{
    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.split", "s", { makeNode ("container.chain", "inner") }) })));

        // Covers the root, its child and its grandchild, so the answer has to travel up two levels
        // from "inner".
        for (auto id : { "net", "s", "inner" })
        {
            auto* node = network->findNodeById (id);
            ASSERT_NE (node, nullptr) << id;
            EXPECT_EQ (node->isPolyphonic(), poly) << id;
            EXPECT_EQ (dynamic_cast<NodeContainer*> (node)->isPolyphonic(), poly) << id;
        }
    }
}
