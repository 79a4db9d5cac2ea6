#include "lattix/core/OpaqueNode.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/lattix/core/support/TestNetworkFactory.h"

#include <gtest/gtest.h>

namespace lattix
{
namespace
{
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
        void forEachRuntimeSource (const std::function<void (orvo::runtime_target::source_base&)>& f) override
        {
            f (first);
            f (second);
        }

        NumberedSource first { 10 }, second { 11 };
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
    ASSERT_TRUE (node.hasRuntimeTargetHook());

    const auto before = nettest::NetworkLifetimes::numRuntimeSources().load();

    module.registerRuntimeTargets (&node, true);
    EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load() - before, 2);

    module.registerRuntimeTargets (&node, false);
    EXPECT_EQ (nettest::NetworkLifetimes::numRuntimeSources().load(), before);

    mc.setGlobalRoutingManager (nullptr);
}

} // namespace lattix
