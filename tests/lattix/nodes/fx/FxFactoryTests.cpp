/*
 * Creates the catalogue's "fx" and "analyse" nodes by path, apart from the specs view, inside a
 * small chain network and compares each node's description with its catalogue entry. A path the
 * factories cannot create stops the test with its name.
 */
#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (FxFactory, EveryEffectAndAnalyserIsCreatedWithItsCatalogueDescription)
{
    NodeLibrary::registerFactories();

    for (auto factoryId : { "fx", "analyse" })
    {
        for (const auto& path : NodeCatalogue::getModuleList (factoryId))
        {
            // the specs view is made by its own creator
            if (path == "analyse.specs")
                continue;

            // A fresh holder per path keeps the networks apart, so the id "n" can be reused.
            nettest::TestNetworkHolder holder (false);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (path, "n") })));
            ASSERT_NE (network, nullptr);
            auto* node = network->findNodeById ("n");
            ASSERT_NE (node, nullptr) << path;
            EXPECT_EQ (node->getNodeDescription(), NodeCatalogue::find (path)->description) << path;
        }
    }
}
