/*
 * Creates containers and routing nodes and looks up which traits their types have in the shared
 * registry, then checks which containers turn parameter trees into real parameters. A node is
 * created before its type's trait is looked up, and each trait test holds the registry for its
 * whole length so that entries outlast the single nodes.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lattix;
using nettest::SingleContainerNetwork;

TEST (ContainerCreators, TypesWithTheirOwnParametersAreListedAsHavingFixedParameters)
{
    // the registry lives while someone holds it, as the main controller does
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    struct Case { const char* path; bool fixed; };

    const Case cases[] = { { "container.branch", true }, { "container.dynamic_blocksize", true }, { "container.repitch", true },
                           { "container.chain", false }, { "container.split", false }, { "container.multi", false },
                           { "container.modchain", false } };

    for (const auto& c : cases)
    {
        SingleContainerNetwork rig (c.path);
        ASSERT_NE (rig.node(), nullptr) << c.path;

        // Traits are stored under the type's id without the factory name: "container.branch" is
        // looked up as "branch".
        const auto id = juce::String (c.path).fromFirstOccurrenceOf (".", false, false);
        EXPECT_EQ (NodeTraitRegistry::hasTrait (id, "HasFixedParameters"), c.fixed) << c.path;
    }

    // a branch's own parameter is in its tree from creation on
    SingleContainerNetwork branch ("container.branch");
    EXPECT_TRUE (branch.node()->getParameterTree().getChildWithProperty ("ID", "Index").isValid());
}

TEST (ContainerCreators, EveryGlobalSendListsItsTypeAsUncompileableOnce)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    // Both sends are gone again when the list is read. The type stays listed, and the second send
    // must not add it a second time.
    for (int i = 0; i < 2; ++i)
    {
        SingleContainerNetwork rig ("routing.global_send");
        ASSERT_NE (rig.node(), nullptr);
    }

    const auto ids = NodeTraitRegistry::getNodeIds ("UncompileableNode");
    EXPECT_EQ (std::count (ids.begin(), ids.end(), juce::String ("global_send")), 1);
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("global_send", "UncompileableNode"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("global_receive", "UncompileableNode"));
}

TEST (ContainerCreators, AChainTakesStoredAndLaterParameterTreesAsMacrosWhileABranchKeepsOnlyItsOwn)
{
    // Adds a parameter to the tree before any network sees it, as if it came from a saved network.
    auto withExtraParameter = [] (const juce::String& path)
    {
        auto tree = nettest::makeNode (path, "c", { nettest::makeNode ("core.gain", "g1"), nettest::makeNode ("core.gain", "g2") });
        juce::ValueTree parameters ("Parameters"), extra ("Parameter");
        extra.setProperty ("ID", "Stored", nullptr);
        extra.setProperty ("MinValue", 0.0, nullptr);
        extra.setProperty ("MaxValue", 1.0, nullptr);
        parameters.addChild (extra, -1, nullptr);
        tree.addChild (parameters, -1, nullptr);
        return tree;
    };

    for (auto path : { "container.chain", "container.branch" })
    {
        const bool macros = juce::String (path) == "container.chain";
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { withExtraParameter (path) })));
        auto* c = network->findNodeById ("c");
        ASSERT_NE (c, nullptr) << path;

        EXPECT_EQ (c->getParameterFromName ("Stored") != nullptr, macros) << path;
        // The additional tree beside the nodes must not disturb the children: both gains are there
        // in either container.
        EXPECT_EQ (dynamic_cast<NodeContainer*> (c)->getNodeList().size(), 2) << path;

        // Added to a living container, this tree reaches it as a change and not through its
        // construction.
        juce::ValueTree later ("Parameter");
        later.setProperty ("ID", "Later", nullptr);
        c->getParameterTree().addChild (later, -1, nullptr);
        EXPECT_EQ (c->getParameterFromName ("Later") != nullptr, macros) << path;

        if (! macros)
        {
            // the branch's own parameter joined the stored one in its tree, once
            EXPECT_EQ (c->getParameterTree().getNumChildren(), 3);
            EXPECT_NE (c->getParameterFromName ("Index"), nullptr);
        }
    }
}
