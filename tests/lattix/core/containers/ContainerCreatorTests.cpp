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
