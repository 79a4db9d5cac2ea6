/*
 * Connects one modulation source to two gains at different depths of a network and checks which
 * container the connection names as its update node.
 */
#include "lattix/core/ConnectionBase.h"
#include "tests/lattix/core/support/TestModulationNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;
using nettest::TestModSourceNode;

TEST (ConnectionBase, ItsUpdateNodeIsTheNodeWhereSourceAndTargetMeet)
{
    // The chain "net" holds "inner" and "far", and "inner" holds "near"; the source is added to
    // "inner" as well.
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.chain", "inner", { makeLinearGain ("near") }), makeLinearGain ("far") })));
    ASSERT_NE (network, nullptr);

    auto* inner = dynamic_cast<NodeContainer*> (network->findNodeById ("inner"));
    ASSERT_NE (inner, nullptr);
    auto* mod = nettest::addNode<TestModSourceNode> (*network, *inner, makeNode ("test.mod", "mod"));

    network->getRootNode()->setUpdateRate (7);
    network->findNodeById ("inner")->setUpdateRate (3);

    struct Case { const char* target; const char* updateNode; };

    for (auto c : { Case { "near", "inner" }, Case { "far", "net" } })
    {
        auto v = mod->addModulationConnection ({}, network->findNodeById (c.target)->getParameterFromName ("Gain"));
        // The var v holds a reference to the connection, so the raw pointer stays valid for the
        // round.
        auto* connection = dynamic_cast<ConnectionBase*> (v.getObject());
        ASSERT_NE (connection, nullptr) << c.target;

        EXPECT_EQ (connection->getSourceNode (false), mod) << c.target;
        EXPECT_EQ (connection->getSourceNode (true), mod) << "a node that is not a cable is its own signal source";
        ASSERT_NE (connection->getUpdateNode(), nullptr) << c.target;
        // "near" shares "inner" with the source, while "far" lies outside it, so the innermost
        // container holding both ends is "net".
        EXPECT_EQ (connection->getUpdateNode()->getId(), juce::String (c.updateNode)) << c.target;
    }
}
