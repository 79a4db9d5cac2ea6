/*
 * Creates a control.xy node inside a chain network and checks its list of two dynamic outputs.
 * Values enter through the node's X and Y parameters and are read back from the list with
 * getLastValue, while the NumParameters property in the node's tree sets how many outputs there
 * are. The second test goes through the undo manager instead, since creating the node also sets
 * that property. Both register the factories before they build a network.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/Xy.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (XyNode, SendsEachCoordinateToItsOutputOnlyWhenThatOutputExists)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nettest::makeNode ("control.xy", "xy"), true));

    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getNodeDescription(), "A XY-Controller for two parameters");
    auto* object = dynamic_cast<control::xy<parameter::dynamic_list>*> (static_cast<mothernode*> (node->getObjectPtr()));
    ASSERT_NE (object, nullptr) << "the node is the pad over the dynamic output list";
    auto& outputs = object->getOutputs();
    ASSERT_EQ (outputs.getNumOutputs(), 2);

    node->getParameterFromName ("X")->setValueSync (0.25);
    node->getParameterFromName ("Y")->setValueSync (-0.5);
    EXPECT_EQ (outputs.getLastValue (0), 0.25);
    EXPECT_EQ (outputs.getLastValue (1), -0.5);

    node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 1, nullptr);
    ASSERT_EQ (outputs.getNumOutputs(), 1);

    // Output 1 is gone by now, so its index reads 0.0 and not the -0.5 sent earlier.
    node->getParameterFromName ("Y")->setValueSync (0.75);
    EXPECT_EQ (outputs.getLastValue (1), 0.0) << "Y sends nothing without a second output";

    node->getParameterFromName ("X")->setValueSync (0.5);
    EXPECT_EQ (outputs.getLastValue (0), 0.5);
}

TEST (XyNode, ItsTwoOutputsAtCreationAreAStepTheUndoManagerCanTakeBack)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (false);
    ASSERT_NE (um, nullptr);
    // With an empty history, the undo below can only take back steps of the creation.
    um->clearUndoHistory();

    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nettest::makeNode ("control.xy", "xy"), true));
    ASSERT_NE (node, nullptr);

    // A ValueTree refers to shared data, so this handle still reads the property after the undo,
    // even if the node has left the network.
    auto numParameters = node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters");
    ASSERT_EQ ((int) numParameters[PropertyIds::Value], 2);

    um->beginNewTransaction();
    ASSERT_TRUE (um->undo());
    EXPECT_NE ((int) numParameters[PropertyIds::Value], 2);
}
