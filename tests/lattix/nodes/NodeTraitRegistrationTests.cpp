/*
 * Builds one node of each kind under test, then asks the registry's static queries which traits
 * are listed under each node's id. The nodes live only in an inner scope while the registry is
 * held for the whole test, so the checks read lists that must outlast the objects that filled
 * them.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/nodes/envelope/ExtraModGateNode.h"
#include "lattix/nodes/envelope/GlobalModGateNode.h"
#include "lattix/nodes/routing/PublicMod.h"
#include "lattix/nodes/routing/SendReceive.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// The editor and the runtime-target query read these lists; constructing a node lists its type.
TEST (NodeTraitRegistration, ConstructedNodeTypesListTheirTraits)
{
    // the lists live while someone holds the registry, as the main controller does
    juce::SharedResourcePointer<NodeTraitRegistry> registry;

    {
        // These objects are never used again: constructing them is the whole point, and it has to
        // happen before the queries below.
        routing::send<1> s;
        routing::receive<256> r;
        routing::public_mod m;
        envelope::extra_mod_gate<1> e;
        envelope::global_mod_gate<256> g;

        nettest::TestNetworkHolder holder;
        auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("routing.global_cable", "cable") })));
        // A missing node and one of another type both give null here, and the test ends before the
        // "global_cable" row is checked.
        ASSERT_NE (dynamic_cast<routing::GlobalCableNode*> (n->findNodeById ("cable")), nullptr);
    }

    struct Case { const char* nodeId; const char* trait; bool listed; };

    // The false rows keep a lookup that answers true for everything from passing: "send" must have
    // IsPolyphonic but not IsFixRuntimeTarget.
    const Case cases[] = {
        { "send",            "IsRoutingNode",      true  },
        { "receive",         "IsRoutingNode",      true  },
        { "send",            "IsPolyphonic",       true  },
        { "public_mod",      "OutsideSignalPath",  true  },
        { "public_mod",      "IsPublicMod",        true  },
        { "public_mod",      "IsPolyphonic",       false },
        { "extra_mod_gate",  "IsPolyphonic",       true  },
        { "extra_mod_gate",  "IsFixRuntimeTarget", true  },
        { "global_mod_gate", "IsPolyphonic",       true  },
        { "global_mod_gate", "IsFixRuntimeTarget", true  },
        { "global_cable",    "IsFixRuntimeTarget", true  },
        { "send",            "IsFixRuntimeTarget", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (NodeTraitRegistry::hasTrait (c.nodeId, c.trait), c.listed) << c.nodeId << " " << c.trait;

    EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<envelope::extra_mod_gate<1>>());
    // Only global_mod_gate<256> was constructed above, so the answer must also hold for an
    // instantiation that never was.
    EXPECT_TRUE (NodeTraitRegistry::isRuntimeTarget<envelope::global_mod_gate<1>>());
    EXPECT_FALSE (NodeTraitRegistry::isRuntimeTarget<routing::send<1>>());
}
