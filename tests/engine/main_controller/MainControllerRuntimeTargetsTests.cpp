#include "engine/main_controller/MainController.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{
struct NumberedSource  : public runtime_target::source_base
{
    NumberedSource (int kind, int number) : type (kind), hash (number) {}

    int getRuntimeHash() const override     { return hash; }
    int getType() const override            { return type; }

    int type, hash;
};

/** Stands in for the routing manager: two cables. */
struct TwoCables  : public juce::ReferenceCountedObject,
                    public runtime_target::source_list
{
    void forEachRuntimeSource (const std::function<void (runtime_target::source_base&)>& f) override
    {
        f (first);
        f (second);
    }

    NumberedSource first { 1, 10 }, second { 1, 11 };
};

/** Records what it is offered: (kind, hash, add). */
struct RecordingHook  : public runtime_target::hook
{
    struct Offer { int type, hash; bool add; };

    // Copies plain values out of the connection, so the records stay readable after the call
    // whatever becomes of the source.
    void connectToRuntimeTarget (bool add, const runtime_target::connection& c) override
    {
        offers.push_back ({ c.getType(), c.getRuntimeHash(), add });
    }

    std::vector<Offer> offers;
};
}

TEST (MainControllerRuntimeTargets, ATargetIsOfferedTheCablesThenTheNeuralNetworks)
{
    testing::TestMainController mc;
    juce::ReferenceCountedObjectPtr<TwoCables> cables (new TwoCables());
    mc.setGlobalRoutingManager (cables.get());
    mc.getNeuralNetworks().getOrCreate ("amp");

    RecordingHook hook;
    mc.connectToRuntimeTargets (hook, true);

    ASSERT_EQ (hook.offers.size(), 3u);
    EXPECT_EQ (hook.offers[0].hash, 10);
    EXPECT_EQ (hook.offers[1].hash, 11);
    EXPECT_EQ (hook.offers[2].type, NeuralNetwork::runtimeTargetType);
    EXPECT_EQ (hook.offers[2].hash, juce::String ("amp").hashCode());

    for (const auto& o : hook.offers)
        EXPECT_TRUE (o.add);

    // Disconnecting has to reach the same number of sources, now with add false, or a connection
    // would be left behind.
    hook.offers.clear();
    mc.connectToRuntimeTargets (hook, false);
    ASSERT_EQ (hook.offers.size(), 3u);
    EXPECT_FALSE (hook.offers[0].add);

    // The local pointer is declared after mc and goes first, so the controller is told to let go
    // of the cables before that.
    mc.setGlobalRoutingManager (nullptr);
}

TEST (MainControllerRuntimeTargets, AControllerBeingDeletedOffersNothing)
{
    testing::TestMainController mc;
    // Without a source the list would be empty anyway; with this network in place, an empty list
    // shows that the deletion flag stops the offers.
    mc.getNeuralNetworks().getOrCreate ("amp");
    mc.setBeingDeleted();

    RecordingHook hook;
    mc.connectToRuntimeTargets (hook, true);
    EXPECT_TRUE (hook.offers.empty());
}

TEST (MainControllerRuntimeTargets, TheNodeTraitsLastAsLongAsTheController)
{
    {
        testing::TestMainController mc;
        lattix::NodeTraitRegistry::addNodeToTrait ("controller_node", "TestControllerTrait");
        EXPECT_TRUE (lattix::NodeTraitRegistry::hasTrait ("controller_node", "TestControllerTrait"));
    }

    // The registry is queried through a static function, so it can still be asked after mc is
    // gone.
    EXPECT_FALSE (lattix::NodeTraitRegistry::hasTrait ("controller_node", "TestControllerTrait"));
}

} // namespace orvo
