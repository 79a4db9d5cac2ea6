/*
 * Checks that a node whose hosted object takes runtime sources receives those of the main
 * controller's global routing manager and gives them back. One test passes a bare OpaqueNode to a
 * module's registerRuntimeTargets; the other lets an InterpretedNode find its processor through
 * the network it belongs to. Both put a two-source manager on the controller before connecting and
 * clear it at the end. The result is read from the counter numRuntimeSources, which the tests
 * share, so each notes its starting value and compares against that.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/OpaqueNode.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{
namespace
{
    // Both instances answer type 1, so only the hash, 10 or 11, tells them apart.
    struct NumberedSource  : public orvo::runtime_target::source_base
    {
        explicit NumberedSource (int number) : hash (number) {}

        int getRuntimeHash() const override     { return hash; }
        int getType() const override            { return 1; }

        int hash;
    };

    /** Stands in for the routing manager: two cables. */
    struct TwoCables  : public juce::ReferenceCountedObject,
                        public orvo::runtime_target::source_list
    {
        // Hands out references to the two members, so one walk over the list reaches two sources;
        // this is where the expected difference of 2 comes from. The references are valid only
        // while this object lives.
        void forEachRuntimeSource (const std::function<void (orvo::runtime_target::source_base&)>& f) override
        {
            f (first);
            f (second);
        }

        NumberedSource first { 10 }, second { 11 };
    };

    /** A module that is also a script processor holding networks. */
    class ProcessorNetworkHolder  : public orvo::testing::ProcessorTestModule,
                                   public nettest::TestNetworkHolder
    {
    public:
        explicit ProcessorNetworkHolder (orvo::MainController* mc) : ProcessorTestModule (mc, "host") {}
        // Networks held here and the module itself thus work with one controller, the one given to
        // the constructor.
        orvo::MainController* getMainControllerForScripts() override    { return ProcessorTestModule::getMainController(); }
    };
}

TEST (ProcessorRuntimeTargets, AModuleWithoutItsOwnRegistrationOffersANodeTheControllersSources)
{
    orvo::testing::TestMainController mc;
    juce::ReferenceCountedObjectPtr<TwoCables> cables (new TwoCables());
    mc.setGlobalRoutingManager (cables.get());
    orvo::testing::ProcessorTestModule module (&mc, "plain");

    OpaqueNode node;
    node.create<nettest::HostedGain<2, false>>();
    // Without the hook the counts below would say nothing about the node, so the test stops here.
    ASSERT_TRUE (node.hasRuntimeTargetHook());

    const auto before = nettest::NetworkLifetimes::numRuntimeSources().load();

    module.registerRuntimeTargets (&node, true);
    EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load() - before, 2);

    // Takes back what the call with true gave, so it needs the same node; the count must return
    // exactly to its start.
    module.registerRuntimeTargets (&node, false);
    EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load(), before);

    // Locals are destroyed in reverse order, cables before mc, so the controller lets go of the
    // manager while it is still alive.
    mc.setGlobalRoutingManager (nullptr);
}

// A node whose object takes runtime sources remembers the processor it was connected with and
// gives the sources back to it when disconnected or destroyed; in a network without a
// processor it connects with none.
TEST (ProcessorRuntimeTargets, ANodeKeepsTheProcessorItIsConnectedWithUntilItGoes)
{
    orvo::testing::TestMainController mc;
    juce::ReferenceCountedObjectPtr<TwoCables> cables (new TwoCables());
    mc.setGlobalRoutingManager (cables.get());
    const auto before = nettest::NetworkLifetimes::numRuntimeSources().load();

    {
        ProcessorNetworkHolder holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        ASSERT_NE (network, nullptr);

        // Declared after the holder, so the node is released before the holder of its network.
        NodeBase::Ptr node (InterpretedNode::createNode<nettest::HostedGain<2, false>> (network, nettest::makeNode ("test.hosted", "h")));
        auto* interpreted = dynamic_cast<InterpretedNode*> (node.get());
        ASSERT_NE (interpreted, nullptr);
        // Creating the node does not connect it; that takes the explicit call below.
        EXPECT_EQ (interpreted->getRuntimeTargetProcessor(), nullptr);

        interpreted->connectToRuntimeTargets (true);
        // The holder has several bases, so the cast picks its Processor part for the pointer
        // comparison.
        EXPECT_EQ (interpreted->getRuntimeTargetProcessor(), static_cast<orvo::Processor*> (&holder));
        EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load() - before, 2);

        interpreted->connectToRuntimeTargets (false);
        EXPECT_EQ (interpreted->getRuntimeTargetProcessor(), nullptr);
        EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load(), before);

        // Connects again so that the node is destroyed while it still has two sources to give
        // back.
        interpreted->connectToRuntimeTargets (true);
        EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load() - before, 2);
        // Relies on this being the last reference: the destruction itself must bring the count
        // down. From here on, interpreted points to a dead object.
        node = nullptr;
        EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load(), before);
    }

    {
        // This holder is no processor. The controller still has both cables, so an unchanged count
        // comes from the missing processor and not from a lack of sources.
        nettest::TestNetworkHolder plain;
        auto* network = plain.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        NodeBase::Ptr node (InterpretedNode::createNode<nettest::HostedGain<2, false>> (network, nettest::makeNode ("test.hosted", "h")));
        auto* interpreted = dynamic_cast<InterpretedNode*> (node.get());
        ASSERT_NE (interpreted, nullptr);
        interpreted->connectToRuntimeTargets (true);
        EXPECT_EQ (interpreted->getRuntimeTargetProcessor(), nullptr);
        EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load(), before);
    }

    mc.setGlobalRoutingManager (nullptr);
}

} // namespace lattix
